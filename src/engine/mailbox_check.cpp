/*
 * Opens a file, compares its first four bytes with the mailbox signature and closes it again;
 * errno carries the reason for a failure to the caller, and the second function turns such a value
 * into words.
 */
#include "engine/mailbox_check.h"

#include "engine/dbx_format.h"

#include <cerrno>
#include <cstring>

namespace vantrel {

MailboxCheck CheckMailbox(FileApi& files, const std::string& path)
{
    uint64_t size = 0;
    FileHandle file = files.OpenInput(path, &size);
    if (file == kInvalidHandle) {
        return MailboxCheck::CannotOpen;
    }
    unsigned char signature[4] = {};
    uint32_t got = 0;
    bool read = files.ReadAt(file, 0, signature, sizeof signature, &got);
    // Saved before Close, which may overwrite errno, and put back below for the caller.
    int error = errno;
    files.Close(file);
    if (!read) {
        errno = error;
        return MailboxCheck::CannotOpen;
    }
    // A read that succeeds but yields, say, three bytes gives NotMailbox: the fourth would be only
    // the initializer's zero.
    return got == sizeof signature && LoadLe32(signature) == kMailboxSignature ? MailboxCheck::Usable
                                                                                : MailboxCheck::NotMailbox;
}

std::string OpenFailureReason(int error)
{
    switch (error) {
    case ENOENT:
        return "no such file";
    case EISDIR:
        return "is a folder, not a file";
    case EWOULDBLOCK:
        return "in use by another program";
    case EACCES:
    case EPERM:
        return "permission denied";
    case EINVAL:
        return "not a regular file";
    default:
        return std::strerror(error);
    }
}

} // namespace vantrel
