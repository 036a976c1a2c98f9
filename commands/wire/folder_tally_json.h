// The wire form of what counting or deleting an item found: {"files", "folders", "links", "bytes"}.
#pragma once

#include <listing/folder_tally.h>

#include <nlohmann/json.hpp>

namespace vellart {

nlohmann::ordered_json to_json(FolderTally const& tally);

} // namespace vellart
