// Network: TCP client connections with time limits: name resolution, one connect attempt per address,
// and the read/write limits of a connected socket. Every call blocks the calling thread.
#pragma once

#include <platform/result.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vellart {

// What the system calls a socket: a descriptor, or on Windows a SOCKET (INVALID_SOCKET when there is
// none). Libraries that talk over the socket take this.
#ifdef _WIN32
using NativeSocket = std::uintptr_t;
inline constexpr NativeSocket NO_NATIVE_SOCKET = ~std::uintptr_t { 0 };
#else
using NativeSocket = int;
inline constexpr NativeSocket NO_NATIVE_SOCKET = -1;
#endif

// Owns one socket and closes it when dropped.
class Socket
{
public:
    Socket() = default;
    explicit Socket(NativeSocket native)
        : m_native(native)
    {
    }
    Socket(Socket&& other) noexcept
        : m_native(std::exchange(other.m_native, NO_NATIVE_SOCKET))
    {
    }
    Socket& operator=(Socket&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_native = std::exchange(other.m_native, NO_NATIVE_SOCKET);
        }
        return *this;
    }
    Socket(Socket const&) = delete;
    Socket& operator=(Socket const&) = delete;
    ~Socket() { reset(); }

    NativeSocket native() const { return m_native; }
    bool valid() const { return m_native != NO_NATIVE_SOCKET; }
    // Closes the socket (if any); the object is empty afterwards.
    void reset();

private:
    NativeSocket m_native { NO_NATIVE_SOCKET };
};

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
Result<Socket> connect_tcp(SocketAddress const& address, std::chrono::milliseconds limit);

// Waits until `socket` is ready in one of the asked directions, or `limit` passed (not an error). Takes
// the native socket so that a library's view of a connection (which holds no `Socket`) can wait on it.
Result<void> wait_for_socket(
    NativeSocket socket, bool for_reading, bool for_writing, std::chrono::milliseconds limit);

// Whether the peer has closed (or reset) the connection: its end of stream has arrived, even behind
// data not yet read, or the socket holds an error. Data waiting alone is not a close. Never blocks. A
// connection kept open between uses checks this before it is used again.
bool socket_closed_by_peer(NativeSocket socket);

// Makes every blocking read and write on `socket` fail once it has waited `limit`.
Result<void> set_socket_io_limits(Socket const& socket, std::chrono::milliseconds limit);

} // namespace vellart
