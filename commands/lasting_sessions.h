// Lasting connections: the verified sessions the window keeps open for the servers it is connected
// to, so that browsing, queries and transfers skip the connect, key exchange and sign-in of each
// command. One per connected profile, made by the connection test (`connect`): the offered host key is
// checked against the pin before any credential is sent, exactly as for a session of a command's own.
//
// Every later SFTP command of that connection leases a session through `lease` (the SessionSource
// interface, sftp/session_source.h) with the very profile the connection was made with: the same host,
// port, user name, pinned fingerprint and secrets. A profile that matches no connection gets a session
// of its own, opened and closed, as without a store. A connection keeps a small pool: commands of one
// connection may run at once, each on its own session (a libssh2 session is used by one thread at a
// time); when all are busy the next command waits for one. A connection whose sign-in needed a
// person's answers (a one-time code) keeps one session, which its commands take in turn: the answers
// cannot be given again.
//
// A session that the server dropped is noticed when it is next leased (something arrived on its socket
// while it was idle, or the last command saw the connection fail) and opened again with the same pin
// check: a changed key fails with the HOST KEY MISMATCH message and nothing is sent. Sessions idle for
// `idle_limit` are closed (the connection stays, and its next command opens one again); `disconnect`
// and the store's end close them all. Nothing outlives the store; it keeps the profile the page sent
// for the connection and nothing more (never a person's answers).
//
// Every function may be called from any thread; `connect` and `lease` block on the network.
#pragma once

#include <platform/result.h>
#include <sftp/profile.h>
#include <sftp/session_source.h>
#include <sftp/sign_in_prompt.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vellart {

struct LastingSessionLimits
{
    std::size_t sessions_per_connection { 3 };
    std::chrono::milliseconds idle_limit { std::chrono::minutes(10) };
};

class LastingSessions final : public SessionSource
{
public:
    using Limits = LastingSessionLimits;
    // Told (on the leasing thread, before it blocks) that a connection's sessions were all gone and
    // one is being opened again.
    using ReconnectListener = std::function<void(SftpProfile const&)>;

    explicit LastingSessions(Limits limits = {}, ReconnectListener on_reconnect = {});
    // Closes every idle session; a session still leased is closed when its lease ends.
    ~LastingSessions() override;
    LastingSessions(LastingSessions const&) = delete;
    LastingSessions& operator=(LastingSessions const&) = delete;

    // The connection test: opens and verifies the connection's first session (keyboard-interactive
    // questions other than a password prompt go to `prompter`), starts its SFTP channel, and keeps the
    // connection for later commands of `profile`. A connection of the same profile made earlier is
    // ended first. On failure nothing is kept. The lease holds that first session.
    Result<SessionLease> connect(SftpProfile const& profile, SignInPrompter const* prompter);

    // Ends the connection of `profile` (nothing when there is none): idle sessions are closed now, leased
    // ones when their leases end; later commands of the profile get sessions of their own.
    void disconnect(SftpProfile const& profile);

    // A session of `profile`'s connection, started for SFTP; or, without a connection, one of its own.
    Result<SessionLease> lease(SftpProfile const& profile) override;

    // Sessions open for `profile`'s connection, idle or leased; 0 when it has none.
    std::size_t open_sessions(SftpProfile const& profile) const;

private:
    struct Connection;

    static SessionLease lend(std::shared_ptr<Connection> const& connection, VerifiedSession session);
    static void end_connection(Connection& connection);
    std::shared_ptr<Connection> find(SftpProfile const& profile) const;
    void close_idle_sessions();
    void watch_idle_sessions();

    Limits m_limits;
    ReconnectListener m_on_reconnect;
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<Connection>> m_connections;
    std::condition_variable m_wake;
    bool m_stopping { false };
    // Last member: the idle watch is joined before what it reads goes away.
    std::jthread m_idle_watch;
};

} // namespace vellart
