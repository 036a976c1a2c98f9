// One upload or download, verified and resumable: the body of "upload_file" and "download_file". The
// destination name either keeps what it had or receives exactly the source's bytes, checked by SHA-256
// after they were flushed; an interrupted run with a transfer ID resumes from its checkpoint.
#pragma once

#include <sftp/profile.h>
#include <sftp/session_source.h>
#include <sftp/transfer/journal.h>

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

enum class TransferPhase
{
    Preparing,
    Checking,
    Transferring,
    Verifying,
};

struct TransferProgress
{
    std::string transfer_id; // canonical
    std::uint64_t bytes;
    std::uint64_t total;
    std::uint64_t resumed_bytes;
    TransferPhase phase;
};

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
// a session from `sessions` (by default one of its own).
Result<TransferOutcome> run_transfer(std::string const& checkpoint_folder, SftpProfile const& profile,
    TransferRequest const& request, ProgressListener const& progress,
    SessionSource& sessions = own_sessions());

} // namespace vellart
