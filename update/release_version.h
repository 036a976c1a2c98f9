// Release versions as the update endpoint writes them: semantic versions
// (MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD]) compared by semantic-version precedence.
#pragma once

#include <optional>
#include <string_view>

namespace vellart {

// True when `candidate` is newer than `current`; nothing when either is not a semantic version.
std::optional<bool> is_newer_version(std::string_view candidate, std::string_view current);

} // namespace vellart
