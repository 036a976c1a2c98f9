/*
 * Keeps the process's running transfers in one map guarded by one mutex. Entering a transfer
 * returns a Registration, through which the run posts progress and polls its stop flag, and whose
 * destructor erases the entry. Other threads set that flag or copy the progress under the same
 * mutex.
 */
#include <sftp/transfer/running_transfers.h>

#include <utility>

namespace vellart {

RunningTransfers::Registration::Registration(RunningTransfers& owner, std::string transfer_id)
    : m_owner(&owner)
    , m_transfer_id(std::move(transfer_id))
{
}

// Takes over the duty to erase. Without the exchange, destroying the temporary that enter()
// returned would remove the entry of a run still going.
RunningTransfers::Registration::Registration(Registration&& other) noexcept
    : m_owner(other.m_owner)
    , m_transfer_id(std::move(other.m_transfer_id))
    , m_active(std::exchange(other.m_active, false))
{
}

RunningTransfers::Registration::~Registration()
{
    if (!m_active)
        return;
    std::scoped_lock lock(m_owner->m_mutex);
    m_owner->m_entries.erase(m_transfer_id);
}

void RunningTransfers::Registration::update(TransferProgress const& progress)
{
    std::scoped_lock lock(m_owner->m_mutex);
    // Replaces the progress alone, so a stop requested meanwhile survives the update.
    if (auto found = m_owner->m_entries.find(m_transfer_id); found != m_owner->m_entries.end())
        found->second.latest = progress;
}

bool RunningTransfers::Registration::stop_requested() const
{
    std::scoped_lock lock(m_owner->m_mutex);
    auto found = m_owner->m_entries.find(m_transfer_id);
    return found != m_owner->m_entries.end() && found->second.stop_requested;
}

RunningTransfers::Registration RunningTransfers::enter(std::string const& transfer_id)
{
    std::scoped_lock lock(m_mutex);
    // An entry already under this ID is replaced whole, which also resets its stop flag.
    m_entries.insert_or_assign(transfer_id,
        Entry { TransferProgress { transfer_id, 0, 0, 0, TransferPhase::Preparing, 0, 0 }, false });
    // Built directly in the caller's object, so no Registration destructor runs here and tries to
    // lock the mutex already held.
    return Registration(*this, transfer_id);
}

bool RunningTransfers::request_stop(std::string_view transfer_id)
{
    std::scoped_lock lock(m_mutex);
    auto found = m_entries.find(transfer_id);
    if (found == m_entries.end())
        return false;
    found->second.stop_requested = true;
    return true;
}

std::vector<TransferProgress> RunningTransfers::snapshot() const
{
    std::scoped_lock lock(m_mutex);
    std::vector<TransferProgress> running;
    running.reserve(m_entries.size());
    for (auto const& [id, entry] : m_entries)
        running.push_back(entry.latest);
    return running;
}

RunningTransfers& running_transfers()
{
    static RunningTransfers list;
    return list;
}

} // namespace vellart
