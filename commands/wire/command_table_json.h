// The wire form of the command table, as `vellart-cmd --commands` prints it for the page's contract
// test: [{"name", "thread": "main" | "worker", "arguments": {key: "required" | "optional"}}], in the
// table's order.
#pragma once

#include <commands/commands.h>

#include <nlohmann/json.hpp>
#include <span>

namespace vellart {

nlohmann::ordered_json to_json(std::span<CommandSpec const> table);

} // namespace vellart
