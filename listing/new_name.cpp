/*
 * Handles names and paths purely as text, without asking the file system: it checks a typed name,
 * splits a path at its last component and joins a folder with a name.
 */
#include <listing/new_name.h>
#include <platform/paths.h>

namespace vellart {

Result<void> check_new_name(std::string_view name)
{
    if (name.empty())
        return fail("A name cannot be empty.");
    if (name == "." || name == "..")
        return fail(name == "." ? "\".\" cannot be used as a name." : "\"..\" cannot be used as a name.");
    // The comparison catches separators other than "/" that final_component knows.
    if (name.find('/') != std::string_view::npos || final_component(name) != name)
        return fail("A name cannot contain a slash.");
    if (name.find('\0') != std::string_view::npos)
        return fail("A name cannot contain a NUL character.");
    return {};
}

PathSplit split_last_component(std::string_view path, std::string_view separators)
{
    auto end = path.find_last_not_of(separators);
    // Nothing but separators: "//" gives "/" and "", an empty path two empty strings.
    if (end == std::string_view::npos)
        return { std::string(path.substr(0, path.empty() ? 0 : 1)), "" };
    auto trimmed = path.substr(0, end + 1);
    auto slash = trimmed.find_last_of(separators);
    if (slash == std::string_view::npos)
        return { "", std::string(trimmed) };
    // Skips repeated separators: in "/a//b" slash is 3 and folder_end 1, giving "/a". In "/a"
    // nothing precedes the slash, so "/" is kept.
    auto folder_end = trimmed.find_last_not_of(separators, slash);
    auto folder
        = folder_end == std::string_view::npos ? trimmed.substr(0, 1) : trimmed.substr(0, folder_end + 1);
    return { std::string(folder), std::string(trimmed.substr(slash + 1)) };
}

std::string join_folder_and_name(std::string const& folder, std::string const& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

} // namespace vellart
