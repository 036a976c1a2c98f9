// Where an SFTP operation gets its signed-in session. The operation asks a source for a lease on the
// profile it was given and uses the lease's session alone, on its own thread, until the lease ends.
// `own_sessions()` opens a session for every lease and closes it when the lease ends: what a command
// does without a lasting connection. A lasting connection (commands/lasting_sessions.h) lends one of
// the sessions it keeps open and takes it back when the lease ends.
#pragma once

#include <platform/result.h>
#include <sftp/profile.h>
#include <sftp/session.h>

#include <functional>

namespace vellart {

class SessionLease
{
public:
    // Receives a lent session when its lease ends; `reusable` is false when the operation asked for it
    // to be closed rather than used again.
    using GiveBack = std::function<void(VerifiedSession&& session, bool reusable)>;

    // A session of the operation's own: closed when the lease ends.
    explicit SessionLease(VerifiedSession own);
    // A lent session: handed to `give_back` when the lease ends.
    SessionLease(VerifiedSession lent, GiveBack give_back);
    SessionLease(SessionLease&& other) noexcept;
    SessionLease& operator=(SessionLease&&) = delete;
    SessionLease(SessionLease const&) = delete;
    SessionLease& operator=(SessionLease const&) = delete;
    ~SessionLease();

    VerifiedSession& session() { return m_session; }
    VerifiedSession* operator->() { return &m_session; }

    // An operation that may stop half way through an exchange with the server (a transfer) marks its
    // lease not reusable when it starts and reusable again once it finished: a lent session that saw
    // the operation fail is then closed, and the next operation gets a fresh one.
    void set_reusable(bool reusable) { m_reusable = reusable; }

private:
    VerifiedSession m_session;
    GiveBack m_give_back;
    bool m_reusable { true };
};

class SessionSource
{
public:
    virtual ~SessionSource() = default;
    // Blocks while a session is opened (or, for a lasting connection, until one is free). Fails with
    // `open_verified_session`'s messages, unchanged.
    virtual Result<SessionLease> lease(SftpProfile const& profile) = 0;
};

// Opens a verified session for every lease; never keeps one. Any thread.
SessionSource& own_sessions();

} // namespace vellart
