// The rule for a name the user types for a new folder or a rename: one plain component of its folder.
#pragma once

#include <platform/result.h>

#include <string>
#include <string_view>

namespace vellart {

// Succeeds for a name that names one item inside a folder. Fails with the message the user reads for
// an empty name, "." or "..", a name with a slash (or, where the system reads one as a separator, a
// backslash) and a name with a NUL.
Result<void> check_new_name(std::string_view name);

// The folder part of `path` and its last component, from the text alone: "/a/b/" gives "/a" and "b",
// "/a" gives "/" and "a", "a" gives "" and "a". `separators` are the characters that end a component.
struct PathSplit
{
    std::string folder;
    std::string name;
};
PathSplit split_last_component(std::string_view path, std::string_view separators = "/");

// `folder` and `name` joined with "/" (no second slash after a folder ending in one; just `name` for an
// empty folder).
std::string join_folder_and_name(std::string const& folder, std::string const& name);

} // namespace vellart
