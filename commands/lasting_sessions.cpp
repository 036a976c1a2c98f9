/*
 * Keeps signed-in SFTP sessions open between commands and lends them out, one pool per connected
 * profile. A lease takes an idle session, opens another below the pool's limit, or waits; dropping
 * the lease parks the session again or closes it. A background thread closes sessions that stay
 * idle too long, while the pool itself remains until it is disconnected or replaced. One mutex
 * guards the list of pools and each pool has its own; the two are never held together, and
 * sessions are opened and closed outside both.
 */
#include <commands/lasting_sessions.h>

#include <algorithm>
#include <optional>
#include <utility>

namespace vellart {

namespace {

    using Clock = std::chrono::steady_clock;

    // The connection a command belongs to is the one made with its very profile.
    bool same_profile(SftpProfile const& a, SftpProfile const& b)
    {
        // A missing key path differs from a blank one: no value against an empty view. " /keys/a "
        // and "/keys/a" are equal.
        auto trimmed = [](std::optional<std::string> const& text) -> std::optional<std::string_view> {
            if (!text)
                return std::nullopt;
            return trim_white_space(*text);
        };
        // Secrets are compared exactly, since spaces may belong to a password or passphrase. Any
        // other difference, even in the pinned fingerprint, makes it another connection.
        return trim_white_space(a.host) == trim_white_space(b.host) && a.port == b.port
            && trim_white_space(a.username) == trim_white_space(b.username)
            && trim_white_space(a.expected_fingerprint) == trim_white_space(b.expected_fingerprint)
            && a.password == b.password && trimmed(a.private_key_path) == trimmed(b.private_key_path)
            && a.key_passphrase == b.key_passphrase;
    }

    Result<VerifiedSession> open_started_session(SftpProfile const& profile, SignInPrompter const* prompter)
    {
        // Both steps must succeed before a session is lent or counted as usable; if the second
        // fails, the session is destroyed on return.
        auto session = TRY(open_verified_session(profile, prompter));
        TRY(session.start_sftp());
        return session;
    }

    // How often the idle watch looks: a session is closed at most this much after its idle limit.
    std::chrono::milliseconds idle_check_interval(std::chrono::milliseconds idle_limit)
    {
        // A tenth of the limit, kept between 10 ms and 30 s: 60 s gives 6 s, 50 ms gives 10 ms,
        // and one hour gives 30 s.
        return std::clamp(idle_limit / 10, std::chrono::milliseconds(10), std::chrono::milliseconds(30'000));
    }

} // namespace

// Shared by the list and by every lease, so a lease may outlive both a disconnect and the
// LastingSessions object.
struct LastingSessions::Connection
{
    struct IdleSession
    {
        VerifiedSession session;
        Clock::time_point since;
    };

    Connection(SftpProfile profile, std::size_t limit)
        : profile(std::move(profile))
        , limit(limit)
    {
    }

    SftpProfile const profile;
    // Upper bound for `open`; fixed at sign-in.
    std::size_t const limit;
    std::mutex mutex;
    std::condition_variable given_back;
    std::vector<IdleSession> idle;
    // Also counts a session still being opened, whose slot is reserved beforehand.
    std::size_t open { 0 }; // idle and leased
    // Set once and never cleared; from then on returned sessions are closed instead of parked.
    bool ended { false };
};

// The session must already be counted in `open`; the callback either keeps that count by parking
// it or takes it off.
SessionLease LastingSessions::lend(std::shared_ptr<Connection> const& connection, VerifiedSession session)
{
    return SessionLease(std::move(session), [connection](VerifiedSession&& returned, bool reusable) {
        std::optional<VerifiedSession> closing;
        {
            std::lock_guard lock(connection->mutex);
            if (connection->ended || !reusable || !returned.can_be_reused()) {
                --connection->open;
                closing.emplace(std::move(returned));
            } else {
                connection->idle.push_back({ std::move(returned), Clock::now() });
            }
        }
        // Either outcome helps one waiter: there is an idle session to take, or a free slot to
        // open one in.
        connection->given_back.notify_one();
        // `closing` says goodbye to the server here, outside the lock.
    });
}

void LastingSessions::end_connection(Connection& connection)
{
    std::vector<Connection::IdleSession> closing;
    {
        std::lock_guard lock(connection.mutex);
        connection.ended = true;
        // Emptied under the same lock that sets `ended`, so no session can be parked afterwards.
        // Leased ones stay counted until they come back.
        closing = std::exchange(connection.idle, {});
        connection.open -= closing.size();
    }
    // Everyone must wake, because each waiter now has to fall back to a session of its own.
    connection.given_back.notify_all();
}

// The watch thread may run before the constructor ends, so every member it uses must be declared
// before `m_idle_watch`.
LastingSessions::LastingSessions(Limits limits, ReconnectListener on_reconnect)
    : m_limits(limits)
    , m_on_reconnect(std::move(on_reconnect))
    , m_idle_watch([this] { watch_idle_sessions(); })
{
}

LastingSessions::~LastingSessions()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    // The join comes before the list is emptied, because the watch thread reads it.
    m_idle_watch.join();
    for (auto const& connection : std::exchange(m_connections, {}))
        end_connection(*connection);
}

Result<SessionLease> LastingSessions::connect(SftpProfile const& profile, SignInPrompter const* prompter)
{
    // The old connection goes first, so a failed sign-in leaves the profile disconnected.
    disconnect(profile);
    bool asked_a_person = false;
    SignInPrompter asking = [&](SignInQuestions const& questions) {
        asked_a_person = true;
        return (*prompter)(questions);
    };
    auto session = TRY(open_started_session(profile, prompter != nullptr ? &asking : nullptr));
    // If a person had to answer, further sessions could not be opened silently, so the pool is
    // limited to one. Otherwise the configured number applies, with 0 raised to 1 so that a lease
    // can be served.
    auto connection = std::make_shared<Connection>(
        profile, asked_a_person ? 1 : std::max<std::size_t>(m_limits.sessions_per_connection, 1));
    // No lock is needed yet: no other thread can see the connection.
    connection->open = 1;
    std::vector<std::shared_ptr<Connection>> replaced;
    {
        std::lock_guard lock(m_mutex);
        // Another connect of the same profile may have finished meanwhile: the later one wins.
        auto kept = std::ranges::partition(
            m_connections, [&](auto const& other) { return !same_profile(other->profile, profile); });
        replaced.assign(kept.begin(), kept.end());
        m_connections.erase(kept.begin(), kept.end());
        m_connections.push_back(connection);
    }
    for (auto const& other : replaced)
        end_connection(*other);
    return lend(connection, std::move(session));
}

void LastingSessions::disconnect(SftpProfile const& profile)
{
    std::vector<std::shared_ptr<Connection>> removed;
    {
        std::lock_guard lock(m_mutex);
        auto gone = std::ranges::partition(m_connections,
            [&](auto const& connection) { return !same_profile(connection->profile, profile); });
        removed.assign(gone.begin(), gone.end());
        m_connections.erase(gone.begin(), gone.end());
    }
    for (auto const& connection : removed)
        end_connection(*connection);
}

// Without a kept connection the caller gets a separate session that is not pooled. Otherwise this
// may block until another lease ends, so a thread that holds the only session must not ask for a
// second one.
Result<SessionLease> LastingSessions::lease(SftpProfile const& profile)
{
    auto connection = find(profile);
    if (!connection)
        return own_sessions().lease(profile);
    std::unique_lock lock(connection->mutex);
    for (;;) {
        if (connection->ended) {
            lock.unlock();
            return own_sessions().lease(profile);
        }
        // Taken from the back, where returned sessions are added.
        if (!connection->idle.empty()) {
            auto session = std::move(connection->idle.back().session);
            connection->idle.pop_back();
            if (session.can_be_reused())
                return lend(connection, std::move(session));
            // Dropped while idle: closed outside the lock, and another one taken or opened.
            --connection->open;
            lock.unlock();
            {
                auto closing = std::move(session);
            }
            lock.lock();
            continue;
        }
        if (connection->open < connection->limit) {
            // Zero means every session was closed or lost. With a limit of 3, opening at 0 is
            // announced; opening at 1 or 2 is only growth.
            bool const reconnecting = connection->open == 0;
            // Reserves the slot before unlocking, so that threads opening at the same time cannot
            // exceed the limit.
            ++connection->open;
            lock.unlock();
            if (reconnecting && m_on_reconnect)
                m_on_reconnect(connection->profile);
            // No prompter is passed: a command in progress cannot put sign-in questions to anyone.
            auto opened = open_started_session(connection->profile, nullptr);
            if (!opened) {
                {
                    std::lock_guard relock(connection->mutex);
                    // Gives the reserved slot back, or the pool would shrink with every failed
                    // attempt.
                    --connection->open;
                }
                connection->given_back.notify_one();
                return fail(std::move(opened).error());
            }
            return lend(connection, std::move(*opened));
        }
        // The loop checks everything again after waking, so an early wake or a slot taken by
        // someone else does no harm.
        connection->given_back.wait(lock);
    }
}

std::size_t LastingSessions::open_sessions(SftpProfile const& profile) const
{
    auto connection = find(profile);
    if (!connection)
        return 0;
    std::lock_guard lock(connection->mutex);
    return connection->open;
}

std::shared_ptr<LastingSessions::Connection> LastingSessions::find(SftpProfile const& profile) const
{
    std::lock_guard lock(m_mutex);
    for (auto const& connection : m_connections)
        if (same_profile(connection->profile, profile))
            return connection;
    return nullptr;
}

void LastingSessions::close_idle_sessions()
{
    std::vector<std::shared_ptr<Connection>> connections;
    {
        std::lock_guard lock(m_mutex);
        connections = m_connections;
    }
    // Read once, before the pools are locked; a session parked later has a negative age and is
    // kept.
    auto const now = Clock::now();
    for (auto const& connection : connections) {
        std::vector<Connection::IdleSession> closing;
        {
            std::lock_guard lock(connection->mutex);
            // Moves the sessions still within the limit to the front; the rest are taken out.
            auto stale = std::ranges::partition(
                connection->idle, [&](auto const& idle) { return now - idle.since < m_limits.idle_limit; });
            closing.assign(std::make_move_iterator(stale.begin()), std::make_move_iterator(stale.end()));
            connection->idle.erase(stale.begin(), stale.end());
            // When this reaches 0 the connection stays listed, and the next lease opens it again.
            connection->open -= closing.size();
        }
        // `closing` says goodbye to the server here, outside the lock.
    }
}

void LastingSessions::watch_idle_sessions()
{
    auto const interval = idle_check_interval(m_limits.idle_limit);
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        // Ends early when the destructor notifies; a stray wake only brings a sweep forward.
        m_wake.wait_for(lock, interval);
        if (m_stopping)
            break;
        // Must be released, because close_idle_sessions locks the same mutex.
        lock.unlock();
        close_idle_sessions();
        lock.lock();
    }
}

} // namespace vellart
