/*
 * Judges one archive entry by its name and type, and derives the key under which two names count
 * as the same output. entry_findings makes a copy of the name with forward slashes and runs its
 * checks in a fixed order; they append to one list, and none stops the next. Checks that care
 * which separator was used read the raw name, while component checks read the copy. output_key
 * walks the same split_components pieces, so both agree on what a component is.
 */
#include <archive/entry_rules.h>
#include <platform/text.h>
#include <platform/utf8.h>

#include <algorithm>
#include <array>

namespace vellart {

namespace {

    constexpr auto EXECUTABLE_EXTENSIONS = std::to_array<std::string_view>(
        { "sh", "exe", "com", "bat", "cmd", "ps1", "msi", "scr", "appimage" });

    // Windows device names, compared after ASCII lower-casing; the superscript digits are UTF-8.
    constexpr auto RESERVED_NAMES = std::to_array<std::string_view>(
        { "con", "prn", "aux", "nul", "conin$", "conout$", "com1", "com2", "com3", "com4", "com5", "com6",
            "com7", "com8", "com9", "lpt1", "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9",
            "com\u00B9", "com\u00B2", "com\u00B3", "lpt\u00B9", "lpt\u00B2", "lpt\u00B3" });

    // Bytes outside A to Z stay as they are, whatever the locale, so multi-byte UTF-8 sequences
    // such as the superscript digits in RESERVED_NAMES survive and still match.
    std::string ascii_lower(std::string_view text)
    {
        std::string lower(text);
        for (auto& c : lower)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return lower;
    }

    std::string with_forward_slashes(std::string_view name)
    {
        std::string result(name);
        std::ranges::replace(result, '\\', '/');
        return result;
    }

    // The pieces are views into path, so the string behind it must outlive them. Empty pieces are
    // skipped: "a//b/" gives "a" and "b", and the last round, with start equal to the size, adds
    // nothing.
    std::vector<std::string_view> split_components(std::string_view path)
    {
        std::vector<std::string_view> pieces;
        for (std::size_t start = 0; start <= path.size();) {
            auto slash = path.find('/', start);
            auto end = slash == std::string_view::npos ? path.size() : slash;
            if (end > start)
                pieces.push_back(path.substr(start, end - start));
            start = end + 1;
        }
        return pieces;
    }

    bool is_ascii_letter(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }

    Finding danger(std::string_view code, std::string message)
    {
        return { Severity::Danger, std::string(code), std::move(message) };
    }

    Finding warning(std::string_view code, std::string message)
    {
        return { Severity::Warning, std::string(code), std::move(message) };
    }

    // Judged by the name the file is written under: the last component of the output path (empty and
    // "." pieces dropped), so that "evil.sh/" and "evil.sh/." are the file "evil.sh". `path` has forward
    // slashes only.
    bool is_executable_name(std::string_view path)
    {
        std::string_view last;
        // Works from the end: for "evil.sh/." the piece "." is cut off, then the slash, and
        // "evil.sh" becomes last. Each round shortens rest, so the loop ends; a path such as "./"
        // runs out and is not executable.
        for (auto rest = path; last.empty();) {
            while (rest.ends_with('/'))
                rest.remove_suffix(1);
            if (rest.empty())
                return false;
            auto slash = rest.rfind('/');
            auto piece = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
            if (piece != ".")
                last = piece;
            rest = rest.substr(0, rest.size() - piece.size());
        }
        auto lower = ascii_lower(last);
        // Just the last extension counts: "a.sh.txt" gives "txt" and does not match, ".sh" does,
        // and a bare "sh" has no dot.
        auto dot = lower.rfind('.');
        if (dot == std::string::npos)
            return false;
        auto extension = std::string_view(lower).substr(dot + 1);
        return std::ranges::find(EXECUTABLE_EXTENSIONS, extension) != EXECUTABLE_EXTENSIONS.end();
    }

    bool is_absolute(std::string_view name)
    {
        if (!name.empty() && (name[0] == '/' || name[0] == '\\'))
            return true;
        return name.size() >= 3 && is_ascii_letter(name[0]) && name[1] == ':'
            && (name[2] == '/' || name[2] == '\\');
    }

    // Reads `path` (forward slashes only) as Windows would: a drive prefix ("C:") or a UNC prefix
    // ("//server/share") is set apart, and the rest is split into components.
    bool has_parent_component(std::string_view path)
    {
        // Without this step "C:../x" would split into "C:.." and "x", and the ".." would go
        // unnoticed.
        if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':') {
            path.remove_prefix(2);
        } else if (path.starts_with("//")) {
            auto server_end = path.find('/', 2);
            // For "//server/share/../x" server_end is 8 and share_end is 14, which leaves "/../x"
            // to be searched.
            auto share_end
                = server_end == std::string_view::npos ? server_end : path.find('/', server_end + 1);
            path = share_end == std::string_view::npos ? std::string_view() : path.substr(share_end);
        }
        auto pieces = split_components(path);
        // One ".." anywhere is enough: depth is not counted, so "a/../b" matches too.
        return std::ranges::find(pieces, std::string_view("..")) != pieces.end();
    }

    bool is_display_control(char32_t c)
    {
        return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E)
            || (c >= 0x2066 && c <= 0x2069);
    }

    bool has_display_control(std::string_view name)
    {
        // The loop has no step of its own: next_code_point must advance offset, on malformed bytes
        // as well, or the loop would not end.
        for (std::size_t offset = 0; offset < name.size();) {
            auto c = next_code_point(name, offset);
            if (c && is_display_control(*c))
                return true;
        }
        return false;
    }

    bool is_reserved_component(std::string_view component)
    {
        // For "NUL .tar.gz" the stem up to the first dot is "NUL ", which loses its space and
        // matches "nul". A name of dots and spaces, or one starting with a dot, leaves an empty
        // stem and is not reserved.
        auto trimmed = component;
        while (!trimmed.empty() && (trimmed.back() == '.' || trimmed.back() == ' '))
            trimmed.remove_suffix(1);
        auto stem = trimmed.substr(0, trimmed.find('.'));
        while (!stem.empty() && stem.back() == ' ')
            stem.remove_suffix(1);
        if (stem.empty())
            return false;
        return std::ranges::find(RESERVED_NAMES, ascii_lower(stem)) != RESERVED_NAMES.end();
    }

    bool has_forbidden_character(std::string_view component)
    {
        // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and
        // count as below 0x20.
        return std::ranges::any_of(component, [](char c) {
            return static_cast<unsigned char>(c) < 0x20
                || std::string_view("\"*<>?|").find(c) != std::string_view::npos;
        });
    }

    // At most one finding: the first check that fires for the first offending component. The pieces
    // "." and ".." name nothing: ".." has its traversal finding, and "." is dropped from the output path
    // as from the collision key.
    std::optional<Finding> component_finding(std::string_view path)
    {
        for (auto component : split_components(path)) {
            if (component == "." || component == "..")
                continue;
            // The order decides which code is reported: "con." is reserved-name rather than
            // ambiguous-name, and "a?:" is invalid-name rather than colon-name.
            if (is_reserved_component(component))
                return danger("reserved-name", "Reserved Windows name: " + std::string(component));
            if (has_forbidden_character(component))
                return danger("invalid-name",
                    "Name contains a character that consumer Windows filesystems cannot store");
            // back() needs a non-empty component, which split_components guarantees.
            if (component.back() == '.' || component.back() == ' ')
                return danger("ambiguous-name", "Name ends with a dot or space");
            if (component.find(':') != std::string_view::npos)
                return danger("colon-name", "Colon in a path component");
        }
        return std::nullopt;
    }

} // namespace

// The findings add up: a file named "C:\..\x" gets absolute-path, path-traversal, backslash and
// colon-name, in that order.
std::vector<Finding> entry_findings(std::string_view name, EntryType entry_type)
{
    std::vector<Finding> findings;
    auto path = with_forward_slashes(name);

    if (entry_type == EntryType::Special)
        findings.push_back(danger("special-entry", "Special filesystem entry cannot be extracted"));
    else if (entry_type == EntryType::File && is_executable_name(path))
        findings.push_back(warning("executable", "Executable or script; review before opening"));

    if (is_absolute(name))
        findings.push_back(danger("absolute-path", "Absolute, drive or UNC path"));
    if (has_parent_component(path))
        findings.push_back(danger("path-traversal", "Path escapes the extraction folder"));
    if (entry_type == EntryType::Symlink)
        findings.push_back(danger("link-entry", "symlink entry is not extracted"));
    if (entry_type == EntryType::Hardlink)
        findings.push_back(danger("link-entry", "hardlink entry is not extracted"));
    if (has_display_control(name))
        findings.push_back(warning("display-control", "Control or bidirectional display characters"));
    if (name.find('\\') != std::string_view::npos)
        findings.push_back(warning("backslash", "Backslash path separators"));
    if (auto finding = component_finding(path))
        findings.push_back(std::move(*finding));
    if (name.find('\0') != std::string_view::npos)
        findings.push_back(danger("null-byte", "Null byte in entry name"));
    return findings;
}

// A ".." piece is kept, not resolved against the piece before it. Names such as "/" and "./" yield
// an empty key, which finish_report marks as empty-path. "a/" and "a" share a key, so a folder and
// a file of one name collide.
std::string output_key(std::string_view name)
{
    auto path = with_forward_slashes(name);
    std::string key;
    for (auto piece : split_components(path)) {
        if (piece == ".")
            continue;
        if (!key.empty())
            key += '/';
        key += piece;
    }
    return to_lower_full(to_valid_utf8(key));
}

} // namespace vellart
