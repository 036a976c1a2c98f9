// The client's SSH handshake (handshake_as_client, as every session runs it) on arbitrary bytes as
// what a server sends: its banner, its KEXINIT, key-exchange replies and the first encrypted packets.
// The bytes wait in one end of a socket pair whose sending side is then shut, so the client reads
// exactly them and then the end of the stream; what the client sends goes unread. Whatever the bytes,
// the handshake must end with a code (here it can never succeed: no reply carries a valid signature
// for the client's fresh key), without a crash, a leak or a read out of bounds.
#include <sftp/session.h>

#include <libssh2.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Everything the server end holds before the client reads: far below a socket pair's buffer, so the
// write never waits, and far above a banner, a KEXINIT and a key-exchange reply.
constexpr std::size_t INPUT_LIMIT = 32 * 1024;

void write_all(int socket, std::uint8_t const* data, std::size_t size)
{
    while (size > 0) {
        auto written = write(socket, data, size);
        if (written <= 0)
            std::abort();
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    static bool const initialised = libssh2_init(0) == 0;
    if (!initialised)
        std::abort();
    if (size > INPUT_LIMIT)
        return -1;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
        std::abort();
    write_all(ends[1], data, size);
    shutdown(ends[1], SHUT_WR);
    LIBSSH2_SESSION* session = libssh2_session_init();
    if (session == nullptr)
        std::abort();
    if (vellart::handshake_as_client(session, ends[0]) == 0)
        std::abort(); // no input holds a host key signature over this run's exchange
    libssh2_session_free(session);
    close(ends[0]);
    close(ends[1]);
    return 0;
}
