// Many transfers over one verified session: the body of "transfer_batch". Each item is exactly one
// `run_transfer` (its own transfer ID, checkpoint lock, journal, staging file, verification,
// no-replace publishing, progress events and outcome), so an item's failure never stops or changes
// the others, a killed batch resumes item by item, and each item is discarded on its own. What the
// items share is the session: the pinned host key is checked once, before any credential, and every
// item after the first is spared the connection, the sign-in and the channels a session opens. Small
// files go several at once over that session (concurrent_transfers.h); every other item, and every
// item that path leaves to the ordinary run, runs after them one at a time, in order.
#pragma once

#include <sftp/profile.h>
#include <sftp/transfer/transfer_run.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vellart {

struct BatchRequest
{
    Direction direction { Direction::Upload };
    // Folders to create on the destination side (the server for an upload, this computer for a
    // download) before any file, empty ones included; an existing folder is merged into.
    std::vector<std::string> folders;
    // Each of `direction` and with a transfer ID.
    std::vector<TransferRequest> items;
};

struct BatchItemOutcome
{
    std::string transfer_id; // as the item gave it
    std::optional<TransferOutcome> outcome; // the item published (or found its file published)
    std::optional<std::string> message; // otherwise: why not, exactly as a single transfer says it
};

struct BatchFolderFailure
{
    std::string path;
    std::string message;
};

struct BatchOutcome
{
    std::string host_fingerprint;
    std::vector<BatchFolderFailure> folder_failures;
    std::vector<BatchItemOutcome> items; // in the request's order
};

// Told about each item as soon as it ended, on the batch's worker thread.
using BatchItemListener = std::function<void(BatchItemOutcome const&)>;

// Runs the batch on the calling worker thread. Fails as a whole only when the first session cannot be
// opened (a wrong pin, a refused sign-in, no server): then no item has run. An item that stops half
// way through an exchange with the server (a connection lost) fails alone; the next item leases a new
// verified session (checked against the same pin) and the batch goes on. When that fails too, every
// remaining item fails with its message. When an item is stopped (running_transfers.h), the items after
// it end with the same message without starting; those before it stay finished.
// `sessions` is where the batch leases its one session (a lasting connection's, or one of its own).
Result<BatchOutcome> run_transfer_batch(std::string const& checkpoint_folder, SftpProfile const& profile,
    BatchRequest const& batch, ProgressListener const& progress, BatchItemListener const& item_ended,
    SessionSource& sessions = own_sessions());

} // namespace vellart
