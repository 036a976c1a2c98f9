// TCP client connections with time limits: name resolution, one connect attempt per address, and the
// read/write limits of a connected socket. Every call blocks the calling thread.
#pragma once

#include <platform/result.h>
#include <platform/unique_fd.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vellart {

// One resolved socket address, opaque outside the platform layer.
struct SocketAddress
{
    std::array<std::byte, 128> storage {};
    std::uint32_t length { 0 };
};

// Resolves `host` (a literal address is used directly, a name goes to the system resolver) for
// `port`, in the order the resolver returns. Fails with the resolver's own description. A host
// written in brackets ("[::1]") is taken without them.
Result<std::vector<SocketAddress>> resolve_tcp_addresses(std::string const& host, std::uint16_t port);

// One connect attempt that gives up after `limit`; fails with the system's description (ETIMEDOUT's
// when the limit expires). The returned socket is in blocking mode and closed on exec.
Result<UniqueFd> connect_tcp(SocketAddress const& address, std::chrono::milliseconds limit);

// Waits until `socket` is ready in one of the asked directions, or `limit` passed (not an error).
Result<void> wait_for_socket(int socket, bool for_reading, bool for_writing, std::chrono::milliseconds limit);

// Makes every blocking read and write on `socket` fail once it has waited `limit`.
Result<void> set_socket_io_limits(int socket, std::chrono::milliseconds limit);

} // namespace vellart
