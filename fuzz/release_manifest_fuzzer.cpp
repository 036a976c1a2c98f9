// The update check's readers of outside text on arbitrary bytes: the release manifest, the download
// address rule (an accepted address gives a 64-digit lowercase fingerprint) and the version order.
#include <update/release_check.h>
#include <update/release_version.h>
#include <update/update_address_rule.h>

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<char const*>(data), size);
    auto target = std::string(vellart::UPDATE_TARGET) + "-" + std::string(vellart::UPDATE_ARCH);
    if (auto release = vellart::read_release_manifest(text, target))
        (void)vellart::update_address_fingerprint(release->url, "updates.example.org");

    if (auto fingerprint = vellart::update_address_fingerprint(text, "updates.example.org")) {
        if (fingerprint->size() != 64
            || fingerprint->find_first_not_of("0123456789abcdef") != std::string::npos)
            __builtin_trap();
    }

    // Two versions split at the first newline: the order must be a strict one.
    auto newline = text.find('\n');
    if (newline != std::string_view::npos) {
        auto first = text.substr(0, newline);
        auto second = text.substr(newline + 1);
        auto forward = vellart::is_newer_version(first, second);
        auto backward = vellart::is_newer_version(second, first);
        if (forward && backward && *forward && *backward)
            __builtin_trap();
        if (forward && first == second && *forward)
            __builtin_trap();
    }
    return 0;
}
