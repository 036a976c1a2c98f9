/*
 * Opens SSH connections, checks the server's host key and runs SFTP on the result.
 * open_verified_session connects, shakes hands, compares the key's fingerprint with the pinned one
 * and only then signs in. SshConnection owns the socket and the libssh2 session; VerifiedSession
 * adds the SFTP channel and an optional second raw channel, both of which live on that session and
 * must be closed before it. SFTP starts separately through start_sftp, which turns blocking off
 * for a while and on again, and can_be_reused later tells whether the session can serve another
 * caller.
 */
#include <platform/network.h>
#include <platform/sha256.h>
#include <sftp/authentication.h>
#include <sftp/library_error.h>
#include <sftp/raw_sftp_channel.h>
#include <sftp/session.h>

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>
#include <optional>
#include <utility>

namespace vellart {

namespace {

    constexpr char const* HOST_KEY_PREFERENCE
        = "ssh-ed25519,ecdsa-sha2-nistp256,ecdsa-sha2-nistp384,"
          "ecdsa-sha2-nistp521,rsa-sha2-512,rsa-sha2-256,ssh-rsa,ssh-dss";

    // A server answers the SFTP greeting at once; one that has not after this long may have closed the
    // channel instead.
    constexpr std::chrono::milliseconds SFTP_GREETING_GRACE { 1000 };
    constexpr std::string_view SFTP_REFUSED_MESSAGE
        = "The server refused the file-transfer session. It may limit how many sessions a user can have.";
    // What libssh2 records when the server refuses the "sftp" subsystem of an open channel: SSH works
    // there, SFTP is not enabled.
    constexpr std::string_view SUBSYSTEM_REFUSED_TEXT = "Unable to request SFTP subsystem";
    constexpr std::string_view NO_SFTP_MESSAGE
        = "The server accepts SSH sign-in but offers no SFTP subsystem, so files cannot be listed or moved "
          "there. Ask its administrator to enable SFTP. ";

    // libssh2_init is not thread-safe; commands open sessions on several workers at once.
    void initialise_library()
    {
        static std::once_flag once;
        std::call_once(once, [] { libssh2_init(0); });
    }

    // For a 32-byte digest the buffer is 4 * ((32 + 2) / 3) + 1 = 45 bytes: 44 characters and the
    // NUL that EVP_EncodeBlock appends. One of the 44 is "=" padding, so 43 remain.
    std::string unpadded_base64(Sha256Digest const& digest)
    {
        std::array<unsigned char, 4 * ((sizeof(Sha256Digest) + 2) / 3) + 1> encoded {};
        int length = EVP_EncodeBlock(encoded.data(), digest.data(), static_cast<int>(digest.size()));
        std::string text(reinterpret_cast<char const*>(encoded.data()), static_cast<std::size_t>(length));
        while (text.ends_with('='))
            text.pop_back();
        return text;
    }

} // namespace

SshConnection::SshConnection(Socket socket, LIBSSH2_SESSION* session)
    : m_socket(std::move(socket))
    , m_session(session)
{
}

// Emptying the source's session pointer keeps its destructor from freeing the session a second
// time.
SshConnection::SshConnection(SshConnection&& other) noexcept
    : m_socket(std::move(other.m_socket))
    , m_session(std::exchange(other.m_session, nullptr))
    , m_handshaken(std::exchange(other.m_handshaken, false))
{
}

SshConnection& SshConnection::operator=(SshConnection&& other) noexcept
{
    if (this != &other) {
        // What this object held has to be closed first, or overwriting the pointer would leak the
        // old session.
        close();
        m_socket = std::move(other.m_socket);
        m_session = std::exchange(other.m_session, nullptr);
        m_handshaken = std::exchange(other.m_handshaken, false);
    }
    return *this;
}

SshConnection::~SshConnection()
{
    close();
}

void SshConnection::close()
{
    // The session goes before the socket it writes its goodbye to.
    if (m_session != nullptr) {
        // The disconnect message is sent only over a completed handshake; a session that failed
        // earlier is just freed. The pointer and flag are cleared, so a second close does not
        // touch the session again.
        if (m_handshaken)
            libssh2_session_disconnect(m_session, "closing");
        libssh2_session_free(std::exchange(m_session, nullptr));
    }
    m_handshaken = false;
    m_socket.reset();
}

VerifiedSession::VerifiedSession(SshConnection connection, std::string fingerprint)
    : m_connection(std::move(connection))
    , m_fingerprint(std::move(fingerprint))
{
}

// The SFTP pointer and the raw channel stay valid across the move, because the libssh2 session
// they belong to changes owner but not address.
VerifiedSession::VerifiedSession(VerifiedSession&& other) noexcept
    : m_connection(std::move(other.m_connection))
    , m_fingerprint(std::move(other.m_fingerprint))
    , m_sftp(std::exchange(other.m_sftp, nullptr))
    , m_extension_channel(std::move(other.m_extension_channel))
    , m_extension_channel_asked(std::exchange(other.m_extension_channel_asked, false))
{
}

VerifiedSession& VerifiedSession::operator=(VerifiedSession&& other) noexcept
{
    if (this != &other) {
        // Assigning m_connection frees the old session, so the channels on it have to be closed
        // before that line.
        close_sftp();
        m_connection = std::move(other.m_connection);
        m_fingerprint = std::move(other.m_fingerprint);
        m_sftp = std::exchange(other.m_sftp, nullptr);
        m_extension_channel = std::move(other.m_extension_channel);
        m_extension_channel_asked = std::exchange(other.m_extension_channel_asked, false);
    }
    return *this;
}

VerifiedSession::~VerifiedSession()
{
    // The body runs before the members are destroyed, so m_connection still holds a live session
    // here.
    close_sftp();
}

void VerifiedSession::close_sftp()
{
    // Channels go before the session that carries them.
    m_extension_channel.reset();
    m_extension_channel_asked = false;
    if (m_sftp != nullptr)
        libssh2_sftp_shutdown(std::exchange(m_sftp, nullptr));
}

// Opens the second channel on first use and answers the same one afterwards. Null means there is
// none and the caller has to manage without it. If opening fails outright, this call returns the
// error, but later calls return null, since the flag is set before the attempt.
Result<RawSftpChannel const*> VerifiedSession::extension_channel() const
{
    if (!m_extension_channel_asked) {
        // A server that failed the greeting once (or let it run out of time) would fail it again:
        // asking every time would make each operation wait for it.
        m_extension_channel_asked = true;
        auto opened = TRY(RawSftpChannel::open(session()));
        if (opened)
            m_extension_channel = std::make_unique<RawSftpChannel>(std::move(*opened));
    }
    return m_extension_channel.get();
}

void VerifiedSession::discard_extension_channel() const
{
    m_extension_channel.reset();
    // Clearing the flag sets this apart from a refusal: the next extension_channel call tries to
    // open a new channel instead of answering null.
    m_extension_channel_asked = false;
}

// Returns the running SFTP channel if there is one, so it can be called on each lease of a lasting
// session. The waiting is in a separate method so that blocking mode is restored here whichever of
// its returns is taken.
Result<LIBSSH2_SFTP*> VerifiedSession::start_sftp()
{
    if (m_sftp != nullptr)
        return m_sftp;
    // libssh2 would wait for the server's SFTP greeting for the whole time limit even after the server
    // closed the channel (as servers that limit the sessions per user do). Waiting here without
    // blocking lets a second channel find out, after a moment, whether the server answers at all.
    libssh2_session_set_blocking(session(), 0);
    auto started = start_sftp_without_blocking();
    libssh2_session_set_blocking(session(), 1);
    return started;
}

// Expects the session in non-blocking mode. Each round calls libssh2_sftp_init again, which
// resumes where it stopped on EAGAIN, then sleeps on the socket until there is something to do.
// After the grace period it opens a second channel once, as a probe; the deadline still counts
// from the start.
Result<LIBSSH2_SFTP*> VerifiedSession::start_sftp_without_blocking()
{
    auto const started = std::chrono::steady_clock::now();
    auto const deadline = started + LIBRARY_BLOCKING_TIME_LIMIT;
    bool asked = false;
    for (;;) {
        m_sftp = libssh2_sftp_init(session());
        if (m_sftp != nullptr)
            return m_sftp;
        // EAGAIN only means the greeting is not complete yet; any other code is final.
        if (libssh2_session_last_errno(session()) != LIBSSH2_ERROR_EAGAIN) {
            auto error = last_session_error(session());
            if (error.code == LIBSSH2_ERROR_CHANNEL_FAILURE && error.message == SUBSYSTEM_REFUSED_TEXT)
                return fail(std::string(NO_SFTP_MESSAGE) + error.rendered());
            return fail(error.to_error());
        }
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return fail(LibraryError {
                LibraryError::Kind::Session, LIBSSH2_ERROR_TIMEOUT, "Timed out waiting on socket" }
                    .to_error());
        if (!asked && now - started >= SFTP_GREETING_GRACE) {
            asked = true;
            // The probe runs in blocking mode, and the loop's non-blocking mode must be back
            // before libssh2_sftp_init is called again.
            libssh2_session_set_blocking(session(), 1);
            auto answered = RawSftpChannel::open(session());
            libssh2_session_set_blocking(session(), 0);
            // Only a probe that opened without error but got no SFTP greeting counts as a refusal.
            // If the probe does get an answer, the loop also goes on waiting for the first
            // channel.
            if (answered && !*answered)
                return fail(std::string(SFTP_REFUSED_MESSAGE));
            // A failure of the second channel itself says nothing about the first: keep waiting.
            continue;
        }
        // Before the probe the sleep ends at the grace period, afterwards at the deadline. The
        // cast cuts off fractions: with 0.4 ms left it gives 0, and the added millisecond keeps
        // the loop from spinning without a wait.
        auto until = asked ? deadline : std::min(deadline, started + SFTP_GREETING_GRACE);
        int directions = libssh2_session_block_directions(session());
        TRY(wait_for_socket(m_connection.socket().native(), (directions & LIBSSH2_SESSION_BLOCK_INBOUND) != 0,
            (directions & LIBSSH2_SESSION_BLOCK_OUTBOUND) != 0,
            std::chrono::duration_cast<std::chrono::milliseconds>(until - now)
                + std::chrono::milliseconds(1)));
    }
}

// A session left in non-blocking mode is refused, since the other calls expect libssh2 to block.
bool VerifiedSession::can_be_reused() const
{
    if (m_sftp == nullptr || libssh2_session_get_blocking(session()) == 0)
        return false;
    // libssh2 keeps the last error it recorded, so this looks back at earlier calls. The codes
    // listed concern the connection, its encryption or a channel, or a timeout after which an
    // answer may still arrive. Others, such as an SFTP status for a missing file, leave the
    // session usable if the peer has not closed the socket.
    switch (libssh2_session_last_errno(session())) {
    case LIBSSH2_ERROR_SOCKET_NONE:
    case LIBSSH2_ERROR_BANNER_RECV:
    case LIBSSH2_ERROR_BANNER_SEND:
    case LIBSSH2_ERROR_INVALID_MAC:
    case LIBSSH2_ERROR_KEX_FAILURE:
    case LIBSSH2_ERROR_SOCKET_SEND:
    case LIBSSH2_ERROR_KEY_EXCHANGE_FAILURE:
    case LIBSSH2_ERROR_TIMEOUT:
    case LIBSSH2_ERROR_DECRYPT:
    case LIBSSH2_ERROR_SOCKET_DISCONNECT:
    case LIBSSH2_ERROR_PROTO:
    case LIBSSH2_ERROR_CHANNEL_CLOSED:
    case LIBSSH2_ERROR_CHANNEL_EOF_SENT:
    case LIBSSH2_ERROR_SOCKET_TIMEOUT:
    case LIBSSH2_ERROR_SOCKET_RECV:
    case LIBSSH2_ERROR_ENCRYPT:
    case LIBSSH2_ERROR_BAD_SOCKET:
        return false;
    default:
        return !socket_closed_by_peer(m_connection.socket().native());
    }
}

std::string_view trim_white_space(std::string_view text)
{
    constexpr std::string_view WHITE_SPACE = " \t\n\r\f\v";
    auto first = text.find_first_not_of(WHITE_SPACE);
    if (first == std::string_view::npos)
        return {};
    auto last = text.find_last_not_of(WHITE_SPACE);
    // For " ab " first is 1 and last is 2, giving a length of 2 - 1 + 1 = 2.
    return text.substr(first, last - first + 1);
}

// Connects and shakes hands, but neither checks the host key nor signs in; the caller has to do
// both, in that order.
Result<SshConnection> connect_transport(SftpProfile const& profile)
{
    std::string host(trim_white_space(profile.host));
    if (host.empty())
        return fail("host is required");
    if (profile.port == 0)
        return fail("port must be between 1 and 65535");
    auto address_text = host + ":" + std::to_string(profile.port);

    auto addresses = resolve_tcp_addresses(host, profile.port);
    if (!addresses)
        return fail("could not resolve host: " + addresses.error().message());
    Socket socket;
    std::optional<Error> last_failure;
    // Addresses are tried in the resolver's order until one connects. Each attempt gets the full
    // time limit, so three dead addresses can take three times as long. Only the last failure is
    // reported.
    for (auto const& address : *addresses) {
        auto attempt = connect_tcp(address, CONNECT_TIME_LIMIT);
        if (attempt) {
            socket = std::move(*attempt);
            break;
        }
        last_failure = std::move(attempt).error();
    }
    if (!socket.valid())
        return fail("could not connect to " + address_text + ": "
            + (last_failure ? last_failure->message() : std::string("no address returned")));
    TRY(set_socket_io_limits(socket, SOCKET_IO_TIME_LIMIT));

    initialise_library();
    LIBSSH2_SESSION* session = libssh2_session_init();
    if (session == nullptr)
        return fail(session_error(nullptr, LIBSSH2_ERROR_ALLOC).to_error());
    // From here the connection object owns socket and session, so a failed handshake releases both
    // on return, without a disconnect message because it is not yet marked as handshaken.
    SshConnection connection(std::move(socket), session);
    if (int code = handshake_as_client(session, connection.socket().native()); code != 0)
        return fail("SSH handshake failed: " + session_error(session, code).rendered());
    connection.mark_handshaken();
    return connection;
}

// Returns 0 or the libssh2 error code, leaving the caller to word the failure. The session stays
// in blocking mode with the time limit set, which later calls on it rely on.
int handshake_as_client(LIBSSH2_SESSION* session, NativeSocket socket)
{
    // OpenSSH's client order (Ed25519 first), so that the key offered, shown and pinned is the one
    // administrators publish and `ssh` itself records; libssh2's own order puts ECDSA first. The same
    // order for probing and for every session keeps the pinned key and the offered key of one type.
    if (int code = libssh2_session_method_pref(session, LIBSSH2_METHOD_HOSTKEY, HOST_KEY_PREFERENCE);
        code != 0)
        return code;
    libssh2_session_set_blocking(session, 1);
    libssh2_session_set_timeout(session, LIBRARY_BLOCKING_TIME_LIMIT.count());
    return libssh2_session_handshake(session, socket);
}

// Needs a completed handshake, as libssh2 has no key to give before it. The hash covers the raw
// key blob, and the result is "SHA256:" plus 43 characters, 50 in all.
Result<std::string> host_key_fingerprint(SshConnection const& connection)
{
    std::size_t length = 0;
    int type = 0;
    char const* key = libssh2_session_hostkey(connection.session(), &length, &type);
    if (key == nullptr || length == 0)
        return fail("server did not provide an SSH host key");
    Sha256 digest;
    digest.update(std::string_view(key, length));
    return "SHA256:" + unpadded_base64(digest.finish());
}

// Missing user names and pins are refused before any network traffic.
Result<VerifiedSession> open_verified_session(SftpProfile const& profile, SignInPrompter const* prompter)
{
    std::string user(trim_white_space(profile.username));
    if (user.empty())
        return fail("username is required");
    std::string pin(trim_white_space(profile.expected_fingerprint));
    if (pin.empty())
        return fail("pin the server host key before authentication");

    auto connection = TRY(connect_transport(profile));
    auto offered = TRY(host_key_fingerprint(connection));
    // The comparison is exact text, so a pin must carry the "SHA256:" prefix and no "=" padding.
    // It has to stay ahead of authenticate: on a mismatch the function returns, the connection
    // closes and no credential has been sent.
    if (pin != offered)
        return fail("HOST KEY MISMATCH. Expected " + pin + ", server offered " + offered
            + ". Connection stopped; re-pin from the profile after verifying the new key out of band.");

    TRY(authenticate(connection.session(), user, profile, prompter));
    return VerifiedSession(std::move(connection), std::move(offered));
}

} // namespace vellart
