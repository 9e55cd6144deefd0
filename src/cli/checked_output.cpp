/*
 * Hands every write straight to a C FILE and remembers why the first failure happened. Characters
 * arrive through overflow, blocks through xsputn and flushes through sync; all three report to
 * Note. Finish, called last, turns what Note kept into the exit code.
 */
#include "cli/checked_output.h"

#include "cli/cli_options.h"
#include "cli/console.h"

#include <cerrno>
#include <ostream>
#include <string>
#include <system_error>

namespace vantrel {

bool CheckedOutput::Note(bool ok)
{
    // The callers clear errno first, so 0 here means the library gave no reason; EIO stands in,
    // because an error_ of 0 reads as success.
    if (!ok && error_ == 0) {
        error_ = errno != 0 ? errno : EIO;
        readerGone_ = ReaderWentAway(error_);
    }
    return ok;
}

CheckedOutput::int_type CheckedOutput::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof())) {
        return traits_type::not_eof(c);
    }
    errno = 0;
    return Note(std::fputc(c, file_) != EOF) ? c : traits_type::eof();
}

std::streamsize CheckedOutput::xsputn(const char* data, std::streamsize count)
{
    errno = 0;
    size_t written = std::fwrite(data, 1, static_cast<size_t>(count), file_);
    Note(written == static_cast<size_t>(count));
    return static_cast<std::streamsize>(written);
}

int CheckedOutput::sync()
{
    errno = 0;
    return Note(std::fflush(file_) == 0) ? 0 : -1;
}

int CheckedOutput::Finish(int code, std::ostream& err)
{
    // Bytes may still wait in the FILE's buffer, so a full disk can show only now.
    sync();
    // A reader that went away (`vantrel-cli ... | head -1`) wanted no more: no failure.
    if (error_ == 0 || readerGone_) {
        return code;
    }
    std::string reason = error_ == ENOSPC ? "the disk is full" : std::generic_category().message(error_);
    err << "vantrel-cli: standard output could not be written: " << reason << '\n' << std::flush;
    return code == kExitOk ? kExitFailed : code;
}

} // namespace vantrel
