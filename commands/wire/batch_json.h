// The wire forms of many-file transfers. The plan: {"files", "folders", "skipped", "totalBytes"}, each
// file {"source", "destination", "size", "modified", "existing", "alternative"}, with "existing" null
// or {"kind", "size", "modified"} and "alternative" null or the next free destination name. The
// batch's answer: {"hostFingerprint", "folderFailures", "items"}, each item {"transferId", "outcome"
// (a TransferOutcome or null), "message" (text or null)}, also the body of the event an item's end sends.
#pragma once

#include <sftp/transfer/transfer_batch.h>
#include <sftp/transfer/transfer_plan.h>

#include <nlohmann/json.hpp>
#include <string_view>

namespace vellart {

inline constexpr std::string_view TRANSFER_ENDED_EVENT = "vellart-transfer-ended";

// "file", "directory", "symlink", "other": the kinds of listing rows, and "other" for the rest.
std::string_view wire_text(EntryKind kind);

nlohmann::ordered_json to_json(TransferPlan const& plan);
nlohmann::ordered_json to_json(BatchItemOutcome const& item);
nlohmann::ordered_json to_json(BatchOutcome const& outcome);

} // namespace vellart
