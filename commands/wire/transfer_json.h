// The wire forms of a transfer: the "transfer-progress" event's body {"transferId", "bytes", "total",
// "resumedBytes", "phase", "passBytes", "passTotal"} (also an entry of "running_transfers") and the outcome
// {"direction", "source", "destination", "bytes", "hostFingerprint", "remoteFsync" (only when known),
// "resumedBytes"}.
#pragma once

#include <sftp/transfer/transfer_run.h>

#include <nlohmann/json.hpp>
#include <string_view>

namespace vellart {

// "preparing", "checking", "transferring", "verifying".
std::string_view wire_text(TransferPhase phase);

nlohmann::ordered_json to_json(TransferProgress const& progress);
nlohmann::ordered_json to_json(TransferOutcome const& outcome);

} // namespace vellart
