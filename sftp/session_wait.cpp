#include <sftp/library_error.h>
#include <sftp/session_wait.h>

#include <algorithm>

namespace vellart {

namespace {

    // With no direction marked, libssh2 has nothing to wait for that it knows of; a short wait for
    // input keeps a retry from spinning without holding up one that can proceed.
    constexpr std::chrono::milliseconds UNMARKED_WAIT { 10 };
    // One wait at most this long (a session without a time limit waits again after it).
    constexpr std::chrono::milliseconds LONGEST_WAIT { 60'000 };

} // namespace

SessionWait::SessionWait(LIBSSH2_SESSION* session, NativeSocket socket)
    : m_session(session)
    , m_socket(socket)
{
    libssh2_session_set_blocking(m_session, 0);
}

SessionWait::~SessionWait()
{
    libssh2_session_set_blocking(m_session, 1);
}

Result<void> SessionWait::wait()
{
    auto const now = std::chrono::steady_clock::now();
    if (!m_deadline) {
        // libssh2's time limit in milliseconds; 0 is none.
        auto limit = std::chrono::milliseconds(libssh2_session_get_timeout(m_session));
        m_deadline = limit.count() > 0 ? now + limit : std::chrono::steady_clock::time_point::max();
    }
    if (now >= *m_deadline)
        return fail(
            LibraryError { LibraryError::Kind::Session, LIBSSH2_ERROR_TIMEOUT, "Timed out waiting on socket" }
                .to_error());
    auto remaining = std::min(std::chrono::ceil<std::chrono::milliseconds>(*m_deadline - now), LONGEST_WAIT);
    int directions = libssh2_session_block_directions(m_session);
    if ((directions & LIBSSH2_SESSION_BLOCK_OUTBOUND) != 0)
        return wait_for_socket(m_socket, false, true, remaining);
    if ((directions & LIBSSH2_SESSION_BLOCK_INBOUND) != 0)
        return wait_for_socket(m_socket, true, false, remaining);
    return wait_for_socket(m_socket, true, false, std::min(remaining, UNMARKED_WAIT));
}

} // namespace vellart
