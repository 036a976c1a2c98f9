// The built front end, compiled into the program: one brotli-compressed file per asset, generated at
// build time by the vellart-embed-assets tool.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vellart::shell {

struct EmbeddedAsset
{
    std::string_view path; // relative to the front end's root, "/"-separated: "assets/index-3f2a.js"
    std::string_view mime_type;
    std::uint64_t original_size;
    std::span<unsigned char const> compressed;
};

std::span<EmbeddedAsset const> embedded_assets();

EmbeddedAsset const* find_embedded_asset(std::string_view path);

// The asset's original bytes, or none when the embedded data is damaged.
std::optional<std::string> decompress_asset(EmbeddedAsset const& asset);

} // namespace vellart::shell
