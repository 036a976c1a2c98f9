// Signed-in SFTP sessions. A command opens its own session through `open_verified_session` and drops it
// when it ends, unless a lasting connection lends it one (sftp/session_source.h).
// A session is never authenticated unless the server's host key matches the fingerprint pinned in
// the profile. All functions block the calling thread (network I/O within the limits below).
#pragma once

#include <platform/network.h>
#include <platform/result.h>
#include <sftp/profile.h>
#include <sftp/sign_in_prompt.h>

#include <libssh2.h>
#include <libssh2_sftp.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace vellart {

class RawSftpChannel;
class VerifiedSession;

// The network time limits: one TCP connect attempt per resolved address, every blocking read and
// write on the socket, and every blocking libssh2 call.
inline constexpr std::chrono::milliseconds CONNECT_TIME_LIMIT { 10'000 };
inline constexpr std::chrono::milliseconds SOCKET_IO_TIME_LIMIT { 20'000 };
inline constexpr std::chrono::milliseconds LIBRARY_BLOCKING_TIME_LIMIT { 20'000 };

// A TCP connection with a handshaken SSH session on it, not signed in. Dropping it ends the session
// and closes the socket.
class SshConnection
{
public:
    SshConnection(Socket socket, LIBSSH2_SESSION* session);
    SshConnection(SshConnection&& other) noexcept;
    SshConnection& operator=(SshConnection&& other) noexcept;
    SshConnection(SshConnection const&) = delete;
    SshConnection& operator=(SshConnection const&) = delete;
    ~SshConnection();

    LIBSSH2_SESSION* session() const { return m_session; }
    Socket const& socket() const { return m_socket; }
    // The handshake finished: closing says goodbye to the server first.
    void mark_handshaken() { m_handshaken = true; }

private:
    void close();

    Socket m_socket;
    LIBSSH2_SESSION* m_session { nullptr };
    bool m_handshaken { false };
};

// The handles every SFTP call needs: the channel, and its session for rendering session-level
// failures; and the session's socket, for code that runs libssh2 without blocking and waits itself.
// A view; the VerifiedSession owns all three, and is reachable through it for what it keeps for its
// whole life (the extension channel).
struct SftpChannel
{
    LIBSSH2_SESSION* session { nullptr };
    LIBSSH2_SFTP* sftp { nullptr };
    NativeSocket socket { NO_NATIVE_SOCKET };
    VerifiedSession const* owner { nullptr };
};

// A signed-in session, the fingerprint its server offered, and (once started) its SFTP channel.
// Dropping it closes the SFTP channel, then the session, then the socket. Used by one thread at a time.
class VerifiedSession
{
public:
    VerifiedSession(SshConnection connection, std::string fingerprint);
    VerifiedSession(VerifiedSession&& other) noexcept;
    VerifiedSession& operator=(VerifiedSession&& other) noexcept;
    VerifiedSession(VerifiedSession const&) = delete;
    VerifiedSession& operator=(VerifiedSession const&) = delete;
    ~VerifiedSession();

    LIBSSH2_SESSION* session() const { return m_connection.session(); }
    // "SHA256:" + unpadded Base64, as `host_key_fingerprint` gives it.
    std::string const& fingerprint() const { return m_fingerprint; }

    // Starts the SFTP subsystem (once; later calls return the same channel). Fails with the rendered
    // library error, without prefix, or, when the server closes the channel instead of greeting,
    // with a message that says the server refused the file-transfer session.
    Result<LIBSSH2_SFTP*> start_sftp();
    // The SFTP channel, or nullptr before `start_sftp` succeeded.
    LIBSSH2_SFTP* sftp() const { return m_sftp; }
    // Both handles; only after `start_sftp` succeeded.
    SftpChannel channel() const { return { session(), m_sftp, m_connection.socket().native(), this }; }

    // A second SFTP channel for the requests libssh2 cannot send (raw_sftp_channel.h), opened the first
    // time one is needed and kept while the session lives, so that a session that publishes many files
    // opens it once. nullptr when the server refused it or failed to greet on it (that failure is
    // returned the first time); it is then not asked again.
    Result<RawSftpChannel const*> extension_channel() const;
    // Closes the extension channel after an exchange on it stopped half way (answers may still arrive
    // on it); the next `extension_channel` opens a fresh one.
    void discard_extension_channel() const;

    // Whether the session, kept open between operations, can serve another: its SFTP channel is
    // started, it is blocking as operations expect, it recorded no failure of the connection itself,
    // and the server has not closed the connection while it was idle. Never blocks.
    bool can_be_reused() const;

private:
    void close_sftp();
    Result<LIBSSH2_SFTP*> start_sftp_without_blocking();

    SshConnection m_connection;
    std::string m_fingerprint;
    LIBSSH2_SFTP* m_sftp { nullptr };
    mutable std::unique_ptr<RawSftpChannel> m_extension_channel;
    mutable bool m_extension_channel_asked { false };
};

// Surrounding white space removed, as host, user name and pinned fingerprint are everywhere they are
// used or compared.
std::string_view trim_white_space(std::string_view text);

// Validates host and port, connects (each resolved address in turn), sets the time limits and
// performs the SSH handshake. Never authenticates and never sends the user name.
Result<SshConnection> connect_transport(SftpProfile const& profile);

// The client's side of the SSH handshake on a connected socket, as every session does it (OpenSSH's
// host key order, blocking within the library's time limit); libssh2's code. Also what the handshake
// fuzz target drives with a server's bytes.
int handshake_as_client(LIBSSH2_SESSION* session, NativeSocket socket);

// "SHA256:" followed by the unpadded standard Base64 of the SHA-256 of the host key blob the server
// sent: always 50 characters.
Result<std::string> host_key_fingerprint(SshConnection const& connection);

// Validates user name and pin, connects, stops with the HOST KEY MISMATCH message unless the offered
// key matches the pin exactly, then signs in with the key file, the agent's first identity and the
// password, in that order; then keyboard-interactive, where the password answers a password prompt and
// `prompter` (when given) every other question, so that a person can answer a one-time code.
Result<VerifiedSession> open_verified_session(
    SftpProfile const& profile, SignInPrompter const* prompter = nullptr);

} // namespace vellart
