/*
 * Waits on one socket with WSAPoll, whose positive result also covers errors and hang-ups, so
 * Ready does not promise that data is there.
 */
#include "imap/socket_wait.h"

#include <winsock2.h>

namespace vantrel {

SocketWait WaitForSocket(uint64_t socket, bool orWritable, int timeoutMilliseconds)
{
    WSAPOLLFD entry {};
    entry.fd = static_cast<SOCKET>(socket);
    entry.events = static_cast<short>(POLLRDNORM | (orWritable ? POLLWRNORM : 0));
    const int ready = WSAPoll(&entry, 1, timeoutMilliseconds);
    if (ready > 0)
        return SocketWait::Ready;
    return ready == 0 ? SocketWait::Timeout : SocketWait::Failed;
}

} // namespace vantrel
