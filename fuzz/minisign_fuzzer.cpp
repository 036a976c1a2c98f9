// The minisign readers on arbitrary text: Base64, public-key files, signature files checked against a
// fixed key (none can verify without its secret key), and trusted comments.
#include <update/minisign.h>

#include <cstdint>
#include <span>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<char const*>(data), size);
    (void)vellart::decode_base64(text);
    (void)vellart::parse_minisign_public_key(text);
    (void)vellart::signed_version(text);

    // A real key (a test key whose secret half nobody keeps), so that a signature naming its key ID
    // reaches the signature check.
    static auto const key = vellart::parse_minisign_public_key(
        "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgRkUyQUU4OTYzQjZDRDJGQwpSV1Q4MG13N2x1Z3EvcEZRejN6"
        "MXRNSlR2ZVUvMlk1bUlJRGJIb0xDdTdUekE2a21wdjFDL1l6Ywo=");
    if (!key)
        __builtin_trap();
    auto message = std::as_bytes(std::span(data, size));
    if (vellart::verify_minisign_signature(*key, text, message))
        __builtin_trap();
    (void)vellart::verify_signed_release(*key, text, message, "1.0.0");
    return 0;
}
