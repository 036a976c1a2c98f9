// minisign signatures, verified with OpenSSL's Ed25519. Both key and signature travel as Base64 of the
// text files minisign writes (the key's comment line and key line; the signature's four lines).
//
// What is trusted: only the configured public key. The algorithm and key ID in a signature merely
// select; a key ID that is not the configured key's is refused. The trusted comment is read only after
// the global signature over signature bytes and comment has verified with that key.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vellart {

struct MinisignPublicKey
{
    std::array<std::uint8_t, 8> key_id;
    std::array<std::uint8_t, 32> key;
};

// Parses Base64 of a minisign public-key file. Nothing when it is not one.
std::optional<MinisignPublicKey> parse_minisign_public_key(std::string_view base64_file);

// Verifies Base64 of a minisign signature file for `message` with `key`. On success returns the trusted
// comment, now vouched for by the key; nothing when anything about the signature is wrong.
std::optional<std::string> verify_minisign_signature(
    MinisignPublicKey const& key, std::string_view base64_signature_file, std::span<std::byte const> message);

// The value of the one "version:" field of a trusted comment (TAB-separated key:value fields; other
// fields are ignored). Nothing when the field is missing or appears more than once.
std::optional<std::string_view> signed_version(std::string_view trusted_comment);

// The whole release check: a valid signature by `key` whose trusted comment names exactly `version`.
bool verify_signed_release(MinisignPublicKey const& key, std::string_view base64_signature_file,
    std::span<std::byte const> package, std::string_view version);

// Strict Base64 (standard alphabet, padded, no white space). Nothing when `text` is not exactly that.
std::optional<std::string> decode_base64(std::string_view text);

} // namespace vellart
