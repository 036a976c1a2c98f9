// Binding of one command call's JSON arguments by their camelCase keys. Every accessor fails with the
// message the page shows for an unbindable argument: it names the key and the command and describes
// what the decoder expected and found. Keys nobody asks for are ignored.
//
// Bound for a command of the table, the arguments know the keys its row declares: a binder that reads
// a key the row does not declare, or reads a required key as optional or the other way round, is a bug
// that aborts, so the table (which `vellart-cmd --commands` prints for the page's contract test) always
// says what the binders read.
#pragma once

#include <platform/result.h>
#include <sftp/profile.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vellart {

enum class Presence
{
    // Read with the plain accessors: missing or null fails.
    Required,
    // Read with the optional_ accessors: missing or null binds as none.
    Optional
};

// One argument a command's row declares.
struct ArgumentKey
{
    std::string_view name;
    Presence presence;
};

using ArgumentKeys = std::span<ArgumentKey const>;

class Arguments
{
public:
    // `object` must outlive this view. A null or missing argument object counts as an empty one.
    // Without declared keys any key may be read (the decoders' own tests).
    Arguments(std::string_view command, nlohmann::json const& object);
    Arguments(std::string_view command, ArgumentKeys declared, nlohmann::json const& object);

    // Fails unless the arguments are a JSON object (or null).
    Result<void> check_is_object() const;

    Result<std::string> text(std::string_view key) const;
    Result<std::optional<std::string>> optional_text(std::string_view key) const;
    Result<bool> boolean(std::string_view key) const;
    // Missing or null: `absent`.
    Result<bool> optional_boolean(std::string_view key, bool absent) const;
    Result<std::vector<std::string>> text_list(std::string_view key) const;
    Result<std::optional<std::vector<std::string>>> optional_text_list(std::string_view key) const;
    Result<std::optional<std::vector<std::uint64_t>>> optional_index_list(std::string_view key) const;
    // An array of objects, each bound by the Arguments it gives (any key may be read from an item):
    // their messages name the item too ("... in item 2 of \"items\" for command ...").
    Result<std::vector<Arguments>> object_list(std::string_view key) const;
    Result<SftpProfile> profile(std::string_view key) const;
    Result<std::optional<SftpProfile>> optional_profile(std::string_view key) const;

private:
    // The value under `key`, or nullptr when the key is missing or null. Aborts when the command's row
    // does not declare `key` with this presence.
    nlohmann::json const* find(std::string_view key, Presence presence) const;
    Error missing(std::string_view key) const;
    Error invalid(std::string_view key, std::string const& description) const;
    Result<std::string> decode_text(std::string_view key, nlohmann::json const& value) const;
    Result<std::vector<std::string>> decode_text_list(
        std::string_view key, nlohmann::json const& value) const;
    Result<SftpProfile> decode_profile(std::string_view key, nlohmann::json const& value) const;

    Arguments(std::string_view command, nlohmann::json const& object, std::string within);

    std::string_view m_command;
    std::optional<ArgumentKeys> m_declared;
    nlohmann::json const* m_object;
    std::string m_within; // " in item N of \"key\"" for an item of an object list
};

// "text", "a number", "an array", ...: how a JSON value's type is named in binding messages. Never the
// value itself, which may be a password.
std::string describe_json_type(nlohmann::json const& value);

} // namespace vellart
