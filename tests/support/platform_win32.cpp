/*
 * Meets the same needs with Win32 calls, and with fixed answers where Windows has no counterpart.
 * Missing gives the reason a test prints when it skips; the functions behind such a feature, like
 * MakeFifo or KilledInChild, just return their failure value. The file queries each open a
 * short-lived handle or read attributes by path, and turn failure into zeros or -1. No state is
 * kept between calls.
 */
#include "support/platform.h"

#include <windows.h>

namespace vantrel::testing {
namespace {

    // The tests send Ctrl+C to a child on a pseudo console of its own (Windows 10 and later).
    std::string PseudoConsoleMissing()
    {
        // The function is looked up at run time, since linking to it directly would stop the test
        // program from loading on a Windows that lacks it.
        if (GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CreatePseudoConsole") == nullptr) {
            return "Ctrl+C reaches only the programs of one console, and this Windows has no pseudo console to give "
                   "the program one of its own";
        }
        return {};
    }

} // namespace

std::string Missing(Feature feature)
{
    switch (feature) {
    case Feature::Fifo:
        return "Windows has no FIFOs or devices among a folder's files";
    case Feature::Links:
        return "this Windows does not let this user create symbolic links";
    case Feature::ByteNames:
        return "Windows names files in UTF-16: a name that is not text cannot exist";
    case Feature::LockedFolder:
        return "Windows ignores the read-only mark of a folder, and Wine enforces no access lists";
    case Feature::AddressLimit:
        return "Windows has no fork and no address-space limit for one child process";
    case Feature::Terminal:
        return "the test reads the bar through a POSIX pseudo-terminal; reading a Windows console's screen is "
               "not written yet";
    case Feature::Interrupt:
        // The one answer that depends on the running system; the other cases are fixed text.
        return PseudoConsoleMissing();
    case Feature::Terminate:
        return "Windows asks a console program to terminate only by closing its console, and Wine 8 ends the "
               "programs of a closed pseudo console without sending them the close event";
    case Feature::NamelessFiles:
        return "on Windows a temporary file keeps its name until it is closed, and goes then";
    case Feature::KilledChild:
        return "Windows has no fork to run part of a test in a child process";
    case Feature::TmpdirVariable:
        return "Windows names its temporary folder by TMP and TEMP, and the test runner sets no variables there";
    case Feature::ColonNames:
        return "Windows file names cannot hold ':', which every Maildir message name has";
    case Feature::FullDevice:
        return "Windows has no device that is always full, as /dev/full is";
    // Only None gets here. A new Feature without a case would count as present, and its tests
    // would run.
    default:
        return {};
    }
}

bool MakeFifo(const std::filesystem::path& /*path*/)
{
    return false;
}

bool MakeLink(const std::filesystem::path& target, const std::filesystem::path& link)
{
    std::error_code error;
    std::filesystem::create_symlink(target, link, error);
    // The link is looked at again after creation, so success means that a symbolic link really
    // stands at `link`.
    return !error && std::filesystem::is_symlink(link, error);
}

bool LockFolder(const std::filesystem::path& /*folder*/)
{
    return false;
}

// GetProcessHandleCount says 0 under Wine; asking each small handle value works everywhere.
size_t OpenHandles()
{
    constexpr uintptr_t kHighestProbed = 1 << 12; // far above what a test process holds
    size_t count = 0;
    DWORD flags = 0;
    // Handle values are multiples of 4, so the loop asks 4, 8, ... 4092, which is 1023 probes. A
    // handle of 4096 or above would not be counted.
    for (uintptr_t value = 4; value < kHighestProbed; value += 4) {
        count += GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) != 0 ? 1 : 0;
    }
    return count;
}

intptr_t OpenPlain(const std::filesystem::path& path)
{
    // Without FILE_SHARE_DELETE, other programs cannot delete or rename the file while this handle
    // is open.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL, nullptr);
    return file == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<intptr_t>(file);
}

bool IsOpen(intptr_t handle)
{
    DWORD flags = 0;
    return GetHandleInformation(reinterpret_cast<HANDLE>(handle), &flags) != 0;
}

void ClosePlain(intptr_t handle)
{
    CloseHandle(reinterpret_cast<HANDLE>(handle));
}

FileMeta MetaOf(const std::filesystem::path& file)
{
    // Asking for attributes only means that the file's data is not read, so looking at a file does
    // not disturb what is measured.
    HANDLE handle = CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return {};
    }
    FILE_BASIC_INFO info {};
    BOOL ok = GetFileInformationByHandleEx(handle, FileBasicInfo, &info, sizeof info);
    // Closed before the result is tested, so that neither way out leaks a handle into the count of
    // OpenHandles.
    CloseHandle(handle);
    if (!ok) {
        return {};
    }
    // Both times are in 100 ns steps, not the nanoseconds of the POSIX version, so they serve for
    // comparing two FileMeta and not as a clock.
    return FileMeta { info.LastWriteTime.QuadPart, info.ChangeTime.QuadPart, info.FileAttributes };
}

FileNumbers NumbersOf(const std::filesystem::path& path)
{
    // Access 0 is enough to query a file. FILE_FLAG_BACKUP_SEMANTICS is needed to open a folder,
    // and FILE_FLAG_OPEN_REPARSE_POINT opens a link itself instead of its target.
    HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return {};
    }
    BY_HANDLE_FILE_INFORMATION info {};
    BOOL ok = GetFileInformationByHandle(handle, &info);
    CloseHandle(handle);
    if (!ok) {
        return {};
    }
    // The high half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined. High 1 and low 2 give 4'294'967'298.
    return { info.dwVolumeSerialNumber, (uint64_t { info.nFileIndexHigh } << 32) | info.nFileIndexLow };
}

int CreateEngineWithLittleAddressSpace()
{
    return -1;
}

bool KilledInChild(const std::function<void()>& /*work*/)
{
    return false;
}

void KillThisProcess()
{
    TerminateProcess(GetCurrentProcess(), 137);
    // TerminateProcess is not declared as never returning; the loop keeps the promise of
    // [[noreturn]].
    for (;;) {
        Sleep(INFINITE);
    }
}

int64_t ModifiedSeconds(const std::filesystem::path& file)
{
    WIN32_FILE_ATTRIBUTE_DATA data {};
    if (GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data) == 0) {
        return -1;
    }
    uint64_t ticks = (uint64_t { data.ftLastWriteTime.dwHighDateTime } << 32) | data.ftLastWriteTime.dwLowDateTime;
    // 116'444'736'000'000'000 steps are 11'644'473'600 s, the start of 1970, and give 0. The cast
    // comes before the subtraction so that an earlier time turns negative instead of wrapping
    // round.
    return static_cast<int64_t>(ticks / 10'000'000u) - 11'644'473'600; // 100 ns steps since 1601
}

// The stack is one reservation: the regions that share its allocation base, end to end.
size_t ThisThreadStackSize()
{
    MEMORY_BASIC_INFORMATION region {};
    // Any local variable lies on the calling thread's stack, so its address leads to the stack's
    // reservation.
    const int here = 0;
    if (VirtualQuery(&here, &region, sizeof region) == 0) {
        return 0;
    }
    auto* const base = static_cast<char*>(region.AllocationBase);
    char* end = base;
    // VirtualQuery describes one run of pages with the same state, and a stack has reserved, guard
    // and committed runs. Their sizes are added from the lowest address up until a region belongs
    // to another allocation.
    while (VirtualQuery(end, &region, sizeof region) != 0 && region.AllocationBase == base) {
        end += region.RegionSize;
    }
    return static_cast<size_t>(end - base);
}

} // namespace vantrel::testing
