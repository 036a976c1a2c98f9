// One upload or download, verified and resumable: the body of "upload_file" and "download_file". The
// destination name either keeps what it had or receives exactly the source's bytes, checked by SHA-256
// after they were flushed; an interrupted run with a transfer ID resumes from its checkpoint.
#pragma once

#include <sftp/profile.h>
#include <sftp/session_source.h>
#include <sftp/transfer/journal.h>
#include <sftp/transfer/running_transfers.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vellart {

struct TransferRequest
{
    Direction direction { Direction::Upload };
    std::string local_path;
    std::string remote_path;
    Overwrite overwrite { Overwrite::No };
    std::optional<std::string> reviewed_sha256; // uploads only
    std::optional<std::string> transfer_id; // present: the run is resumable
    // The published file takes its source's modification time (and access time); otherwise it keeps
    // the time it was written. Its permissions are the source's either way.
    bool keep_modification_time { true };
};

// How a run that was asked to stop ends (running_transfers.h); its journal and staging file stay for a
// resume when the request carried a transfer ID.
inline constexpr std::string_view TRANSFER_STOPPED_MESSAGE
    = "Transfer stopped. Resume it to continue from the part already saved.";

// Receives progress from the transfer's worker thread; must not fail or block for long.
using ProgressListener = std::function<void(TransferProgress const&)>;

struct TransferOutcome
{
    Direction direction;
    std::string source;
    std::string destination;
    std::uint64_t bytes;
    std::string host_fingerprint;
    std::optional<bool> remote_fsync; // uploads that staged bytes in this run only
    std::uint64_t resumed_bytes;
    // The server left the staging file of this run readable to its other accounts (uploads only).
    bool staged_readable_by_others { false };
};

// Runs one transfer on the calling worker thread, holding the transfer's checkpoint lock throughout, on
// a session from `sessions` (by default one of its own). The run is listed in `running_transfers()` while
// it holds the lock and stops at the next block of any pass when asked to. A run with a transfer ID whose
// destination name is taken, where no journal is left, reports it finished when the destination already
// holds exactly the source's bytes (an earlier run of that ID published it and nobody heard its answer).
Result<TransferOutcome> run_transfer(std::string const& checkpoint_folder, SftpProfile const& profile,
    TransferRequest const& request, ProgressListener const& progress,
    SessionSource& sessions = own_sessions());

} // namespace vellart
