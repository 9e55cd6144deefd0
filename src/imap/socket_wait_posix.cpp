/*
 * Waits on one socket with poll; errors and hang-ups count as Ready too, so the read or write that
 * follows has to handle them.
 */
#include "imap/socket_wait.h"

#include <cerrno>
#include <poll.h>

namespace vantrel {

SocketWait WaitForSocket(uint64_t socket, bool orWritable, int timeoutMilliseconds)
{
    pollfd entry {};
    entry.fd = static_cast<int>(socket);
    entry.events = static_cast<short>(POLLIN | (orWritable ? POLLOUT : 0));
    for (;;) {
        const int ready = poll(&entry, 1, timeoutMilliseconds);
        if (ready > 0)
            return SocketWait::Ready;
        if (ready == 0)
            return SocketWait::Timeout;
        // A signal only interrupts the wait, which then starts again.
        if (errno != EINTR)
            return SocketWait::Failed;
    }
}

} // namespace vantrel
