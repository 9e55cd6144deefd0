#include "viewer_win32/viewer_settings.h"

namespace vantrel {
namespace {

    const wchar_t* const kKey = L"Software\\Vantrel\\Viewer";

    bool ReadBytes(HKEY key, const wchar_t* name, void* into, DWORD size)
    {
        DWORD type = 0;
        DWORD got = size;
        return RegQueryValueExW(key, name, nullptr, &type, static_cast<BYTE*>(into), &got) == ERROR_SUCCESS
            && type == REG_BINARY && got == size;
    }

    int ReadNumber(HKEY key, const wchar_t* name)
    {
        DWORD type = 0;
        DWORD value = 0;
        DWORD size = sizeof value;
        bool read = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS
            && type == REG_DWORD;
        return read ? static_cast<int>(value) : 0;
    }

    void WriteNumber(HKEY key, const wchar_t* name, int value)
    {
        auto number = static_cast<DWORD>(value);
        RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
    }

} // namespace

void ViewerSettings::Load()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return;
    }
    WINDOWPLACEMENT saved {};
    if (ReadBytes(key, L"Placement", &saved, sizeof saved) && saved.length == sizeof saved) {
        placement = saved;
    }
    std::array<int, kColumnCount> widths {};
    if (ReadBytes(key, L"Columns", widths.data(), sizeof widths)) {
        for (size_t i = 0; i < widths.size(); ++i) {
            if (widths[i] > 0 && widths[i] < 4000) {
                columns[i] = widths[i];
            }
        }
    }
    mailboxWidth = ReadNumber(key, L"MailboxWidth");
    listShare = ReadNumber(key, L"ListShare");
    RegCloseKey(key);
}

void ViewerSettings::Save() const
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return;
    }
    if (placement) {
        RegSetValueExW(key, L"Placement", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&*placement), sizeof *placement);
    }
    RegSetValueExW(key, L"Columns", 0, REG_BINARY, reinterpret_cast<const BYTE*>(columns.data()), sizeof columns);
    WriteNumber(key, L"MailboxWidth", mailboxWidth);
    WriteNumber(key, L"ListShare", listShare);
    RegCloseKey(key);
}

} // namespace vantrel
