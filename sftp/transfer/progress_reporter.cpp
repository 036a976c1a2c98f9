/*
 * Holds the progress figures of one run and passes them on, under one mutex because two threads
 * may report. The registration is updated on each block that advance() accepts, while the listener
 * hears only the events that go through send().
 */
#include <sftp/transfer/progress_reporter.h>

#include <algorithm>

namespace vellart {

ProgressReporter::ProgressReporter(ProgressListener const& listener,
    RunningTransfers::Registration& registration, std::string const& transfer_id)
    : m_listener(listener)
    , m_registration(registration)
    , m_current { transfer_id, 0, 0, 0, TransferPhase::Preparing, 0, 0 }
{
}

void ProgressReporter::set_total(std::uint64_t total, std::uint64_t resumed)
{
    std::scoped_lock lock(m_mutex);
    m_current.total = total;
    m_current.resumed_bytes = resumed;
}

void ProgressReporter::begin(TransferPhase phase, std::uint64_t bytes, std::uint64_t pass_total)
{
    std::scoped_lock lock(m_mutex);
    m_current.phase = phase;
    m_current.bytes = bytes;
    m_current.pass_bytes = 0;
    m_current.pass_total = pass_total;
    if (m_registration.stop_requested())
        return; // the pass's first block ends the run
    send();
}

Result<void> ProgressReporter::advance(std::uint64_t bytes, std::uint64_t pass_bytes)
{
    if (m_registration.stop_requested())
        return fail(std::string(TRANSFER_STOPPED_MESSAGE));
    std::scoped_lock lock(m_mutex);
    m_current.bytes = bytes;
    m_current.pass_bytes = pass_bytes;
    // A source that turns out longer than its size said before the pass began.
    m_current.pass_total = std::max(m_current.pass_total, pass_bytes);
    // A pass that outgrows its announced total sends on each further block: with 100 announced and
    // 120 done, the line above raises the total to 120, so both match.
    if (pass_bytes == m_current.pass_total
        || std::chrono::steady_clock::now() - m_last_sent >= PROGRESS_INTERVAL)
        send();
    else
        m_registration.update(m_current);
    return {};
}

// The caller holds m_mutex. The listener runs under it too, so it must not call back into
// set_total(), begin() or advance().
void ProgressReporter::send()
{
    m_last_sent = std::chrono::steady_clock::now();
    m_registration.update(m_current);
    if (m_listener)
        m_listener(m_current);
}

} // namespace vellart
