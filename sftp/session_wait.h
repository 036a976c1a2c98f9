// libssh2 calls that run without blocking, with the waiting done here. libssh2's own blocking mode
// waits for every direction the session has marked, and a send that would block leaves the session
// marked for both: while the network holds the send back, answers that arrive meanwhile make the
// socket readable, every wait ends at once and the send is retried at once, a busy loop that burns a
// core for as long as the network is the limit. Waiting here for what the call is actually stuck on
// (the rest of a half-sent packet goes before anything else; otherwise what comes in) keeps the
// thread asleep until the socket can move it. A call that made no progress because the channel's
// window is closed (libssh2 returns 0 for that) waits the same way, for the window's adjustment.
#pragma once

#include <platform/network.h>
#include <platform/result.h>

#include <libssh2.h>

#include <chrono>
#include <optional>

namespace vellart {

// Puts `session` (in blocking mode, as everywhere else) into non-blocking mode for the guard's life
// and waits on its socket between attempts. Used by the one thread that uses the session; every
// libssh2 call made within its scope must be retried with the same arguments until it moves (libssh2
// keeps a half-sent packet for it).
class SessionWait
{
public:
    SessionWait(LIBSSH2_SESSION* session, NativeSocket socket);
    ~SessionWait();
    SessionWait(SessionWait const&) = delete;
    SessionWait& operator=(SessionWait const&) = delete;

    // Blocks until the socket is ready for what the session waits on. Fails, as libssh2's blocking
    // calls do, once the session's time limit passed since the last progress.
    Result<void> wait();
    // The last call moved bytes: the time limit starts again.
    void progressed() { m_deadline.reset(); }

private:
    LIBSSH2_SESSION* m_session;
    NativeSocket m_socket;
    std::optional<std::chrono::steady_clock::time_point> m_deadline;
};

} // namespace vellart
