// The progress of one run as its listener and the list of running transfers see it: the first event of
// every pass at once, then at most one per PROGRESS_INTERVAL, and the pass's last block. Every block
// first asks whether the run was asked to stop. Internal to sftp/transfer/.
#pragma once

#include <sftp/transfer/running_transfers.h>
#include <sftp/transfer/streams.h>
#include <sftp/transfer/transfer_run.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

namespace vellart {

inline constexpr std::chrono::milliseconds PROGRESS_INTERVAL { 150 };

// Safe from two threads (an upload's source is hashed beside the session's setup).
class ProgressReporter
{
public:
    ProgressReporter(ProgressListener const& listener, RunningTransfers::Registration& registration,
        std::string const& transfer_id);

    void set_total(std::uint64_t total, std::uint64_t resumed);

    // Starts a pass over `pass_total` bytes of the file while `bytes` of it are staged.
    void begin(TransferPhase phase, std::uint64_t bytes, std::uint64_t pass_total);

    // After a block of the current pass: `pass_bytes` of it done, `bytes` of the file staged. Fails with
    // TRANSFER_STOPPED_MESSAGE once the run was asked to stop.
    Result<void> advance(std::uint64_t bytes, std::uint64_t pass_bytes);

    // The observer of a pass during which the staged bytes stay `bytes`.
    PassObserver observer(std::uint64_t bytes)
    {
        return [this, bytes](std::uint64_t done) { return advance(bytes, done); };
    }

    bool stop_requested() const { return m_registration.stop_requested(); }

private:
    void send();

    ProgressListener const& m_listener;
    RunningTransfers::Registration& m_registration;
    std::mutex m_mutex;
    TransferProgress m_current;
    std::chrono::steady_clock::time_point m_last_sent;
};

} // namespace vellart
