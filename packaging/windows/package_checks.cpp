// The Windows Installer package's custom actions (vantrel.wxs): it neither installs beside an
// install of the setup program nor installs or uninstalls while a Vantrel program runs.
#include "front/program_mark.h"

#include <string>

#include <windows.h>

#include <msi.h>
#include <msiquery.h>

namespace {

constexpr const wchar_t* kSetupEntry = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vantrel";

// The text in the log and, with a user interface, in a message; then the action fails.
UINT Stop(MSIHANDLE install, const std::wstring& text)
{
    MSIHANDLE record = MsiCreateRecord(0);
    MsiRecordSetStringW(record, 0, text.c_str());
    MsiProcessMessage(install, INSTALLMESSAGE_INFO, record);
    MsiProcessMessage(install, INSTALLMESSAGE(INSTALLMESSAGE_ERROR | MB_OK | MB_ICONERROR), record);
    MsiCloseHandle(record);
    return ERROR_INSTALL_FAILURE;
}

std::wstring Property(MSIHANDLE install, const wchar_t* name)
{
    wchar_t value[1024] = L"";
    DWORD size = 1024;
    return MsiGetPropertyW(install, name, value, &size) == ERROR_SUCCESS ? std::wstring(value) : std::wstring();
}

bool SetupInstalled()
{
    for (HKEY root : { HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER }) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(root, kSetupEntry, 0, KEY_READ | KEY_WOW64_64KEY, &key) == ERROR_SUCCESS) {
            RegCloseKey(key);
            return true;
        }
    }
    return false;
}

} // namespace

// Stops a new install while the setup program's uninstall entry is there, with the launch
// condition's own text (SETUPSTOP), which Wine's Windows Installer does not log.
extern "C" __declspec(dllexport) UINT __stdcall StopBesideSetup(MSIHANDLE install)
{
    if (MsiEvaluateConditionW(install, L"Installed") == MSICONDITION_TRUE || !SetupInstalled()) {
        return ERROR_SUCCESS;
    }
    return Stop(install, Property(install, L"SETUPSTOP"));
}

// Says which program runs, and fails.
extern "C" __declspec(dllexport) UINT __stdcall StopWhileRunning(MSIHANDLE install)
{
    std::string running = vantrel::RunningProgram();
    if (running.empty()) {
        return ERROR_SUCCESS;
    }
    return Stop(install,
        L"Vantrel (" + std::wstring(running.begin(), running.end()) + L") is running. Close it, then try again.");
}
