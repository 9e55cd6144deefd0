#pragma once

#include <cstdint>

namespace vantrel {

enum class SocketWait { Ready, Timeout, Failed };

// Waits until the socket can be read, or written too when `orWritable`.
SocketWait WaitForSocket(uint64_t socket, bool orWritable, int timeoutMilliseconds);

} // namespace vantrel
