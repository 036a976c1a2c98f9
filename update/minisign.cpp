/*
 * Checks minisign signatures with OpenSSL's Ed25519 and ties a package to the version it was
 * signed for. Key and signature files arrive as base64, are decoded and split into lines, and
 * their binary lines are decoded again. The signature over the package is checked first, then a
 * second one over the trusted comment; only then is the version read from that comment and
 * compared. Malformed input and failed checks alike give an empty result or false, with no reason
 * attached.
 */
#include <update/minisign.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace vellart {

namespace {

    constexpr std::string_view UNTRUSTED_COMMENT_PREFIX = "untrusted comment: ";
    constexpr std::string_view TRUSTED_COMMENT_PREFIX = "trusted comment: ";
    constexpr std::string_view VERSION_FIELD = "version";
    // A binary line holds the algorithm, the key id and then the key or signature, without
    // separators: 2 + 8 + 32 = 42 bytes for a key and 2 + 8 + 64 = 74 for a signature.
    constexpr std::size_t ALGORITHM_SIZE = 2;
    constexpr std::size_t KEY_ID_SIZE = 8;
    constexpr std::size_t ED25519_KEY_SIZE = 32;
    constexpr std::size_t ED25519_SIGNATURE_SIZE = 64;
    constexpr std::size_t BLAKE2B_512_SIZE = 64;

    // Splits a minisign file into lines. The final line may or may not end with a newline; an empty line
    // anywhere else makes the file invalid.
    std::optional<std::vector<std::string_view>> split_lines(std::string_view text)
    {
        // Removes one newline only: "a\n" is one line, while "a\n\n" leaves an empty second line
        // and is refused. Empty text is refused too.
        if (text.ends_with('\n'))
            text.remove_suffix(1);
        std::vector<std::string_view> lines;
        for (;;) {
            auto end = text.find('\n');
            auto line = text.substr(0, end);
            if (line.empty())
                return std::nullopt;
            lines.push_back(line);
            if (end == std::string_view::npos)
                return lines;
            text.remove_prefix(end + 1);
        }
    }

    // Gives -1 for '=' as well, so padding anywhere but at the end of the last group fails the
    // decoding.
    int base64_value(char c)
    {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return -1;
    }

    struct PkeyDeleter
    {
        void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    };
    struct MdContextDeleter
    {
        void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    };

    // Ed25519 does its own hashing, so no digest is named and the message goes through in one
    // call. Anything but 1 from OpenSSL, errors included, counts as not verified.
    bool verify_ed25519(MinisignPublicKey const& key, std::span<std::uint8_t const> signature,
        std::span<std::byte const> message)
    {
        std::unique_ptr<EVP_PKEY, PkeyDeleter> public_key(
            EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.key.data(), key.key.size()));
        std::unique_ptr<EVP_MD_CTX, MdContextDeleter> context(EVP_MD_CTX_new());
        if (!public_key || !context)
            return false;
        if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, public_key.get()) != 1)
            return false;
        return EVP_DigestVerify(context.get(), signature.data(), signature.size(),
                   reinterpret_cast<unsigned char const*>(message.data()), message.size())
            == 1;
    }

    std::optional<std::array<std::byte, BLAKE2B_512_SIZE>> blake2b_512(std::span<std::byte const> message)
    {
        std::array<std::byte, BLAKE2B_512_SIZE> digest {};
        unsigned int size = 0;
        if (EVP_Digest(message.data(), message.size(), reinterpret_cast<unsigned char*>(digest.data()), &size,
                EVP_blake2b512(), nullptr)
                != 1
            || size != digest.size())
            return std::nullopt;
        return digest;
    }

} // namespace

// Empty text, a length that is not a multiple of four, and characters outside the alphabet,
// newlines included, are refused. "QQ==" gives the group 0x410000 and the single byte 'A'; "QR=="
// gives 0x411000, whose low 16 bits are not zero, so it is refused instead of also being read as
// 'A'.
std::optional<std::string> decode_base64(std::string_view text)
{
    if (text.empty() || text.size() % 4 != 0)
        return std::nullopt;
    std::size_t padding = text.ends_with("==") ? 2 : (text.ends_with('=') ? 1 : 0);
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        std::uint32_t group = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            char c = text[i + j];
            int value = 0;
            // A padding place adds six zero bits, so a group is always 24 bits wide and the shifts
            // below hold for one, two or three bytes.
            if (last && j >= 4 - padding) {
                if (c != '=')
                    return std::nullopt;
            } else if ((value = base64_value(c)) < 0) {
                return std::nullopt;
            }
            group = (group << 6) | static_cast<std::uint32_t>(value);
        }
        std::size_t count = last ? 3 - padding : 3;
        // Bits below the last encoded byte must be zero: one byte string, one encoding.
        if (last && padding > 0 && (group & ((1U << (8 * padding)) - 1)) != 0)
            return std::nullopt;
        for (std::size_t k = 0; k < count; ++k)
            bytes.push_back(static_cast<char>((group >> (16 - 8 * k)) & 0xff));
    }
    return bytes;
}

std::optional<MinisignPublicKey> parse_minisign_public_key(std::string_view base64_file)
{
    auto file = decode_base64(base64_file);
    if (!file)
        return std::nullopt;
    auto lines = split_lines(*file);
    if (!lines || lines->size() != 2 || !(*lines)[0].starts_with(UNTRUSTED_COMMENT_PREFIX))
        return std::nullopt;
    auto key_line = decode_base64((*lines)[1]);
    if (!key_line || key_line->size() != ALGORITHM_SIZE + KEY_ID_SIZE + ED25519_KEY_SIZE
        || !key_line->starts_with("Ed"))
        return std::nullopt;
    MinisignPublicKey key {};
    std::memcpy(key.key_id.data(), key_line->data() + ALGORITHM_SIZE, KEY_ID_SIZE);
    std::memcpy(key.key.data(), key_line->data() + ALGORITHM_SIZE + KEY_ID_SIZE, ED25519_KEY_SIZE);
    return key;
}

// Returns the trusted comment, without its prefix, once both signatures hold. An empty comment is
// still a success, so callers test the optional and not the text.
std::optional<std::string> verify_minisign_signature(
    MinisignPublicKey const& key, std::string_view base64_signature_file, std::span<std::byte const> message)
{
    auto file = decode_base64(base64_signature_file);
    if (!file)
        return std::nullopt;
    auto lines = split_lines(*file);
    if (!lines || lines->size() != 4 || !(*lines)[0].starts_with(UNTRUSTED_COMMENT_PREFIX)
        || !(*lines)[2].starts_with(TRUSTED_COMMENT_PREFIX))
        return std::nullopt;

    auto signature_line = decode_base64((*lines)[1]);
    if (!signature_line || signature_line->size() != ALGORITHM_SIZE + KEY_ID_SIZE + ED25519_SIGNATURE_SIZE)
        return std::nullopt;
    auto algorithm = std::string_view(*signature_line).substr(0, ALGORITHM_SIZE);
    // "ED" signs the BLAKE2b-512 digest of the message, "Ed" the message itself.
    bool prehashed = algorithm == "ED";
    if (!prehashed && algorithm != "Ed")
        return std::nullopt;
    // A signature that names another key id stops here, before the package is hashed.
    if (std::memcmp(signature_line->data() + ALGORITHM_SIZE, key.key_id.data(), KEY_ID_SIZE) != 0)
        return std::nullopt;
    // A view into signature_line, which has to stay alive and unchanged until the global signature
    // is checked.
    auto signature = std::span(
        reinterpret_cast<std::uint8_t const*>(signature_line->data()) + ALGORITHM_SIZE + KEY_ID_SIZE,
        ED25519_SIGNATURE_SIZE);

    if (prehashed) {
        auto digest = blake2b_512(message);
        if (!digest || !verify_ed25519(key, signature, *digest))
            return std::nullopt;
    } else if (!verify_ed25519(key, signature, message)) {
        return std::nullopt;
    }

    // The global signature binds the trusted comment to this signature; until it verifies, the comment
    // is just text anyone could have written.
    auto trusted_comment = (*lines)[2].substr(TRUSTED_COMMENT_PREFIX.size());
    auto global_signature = decode_base64((*lines)[3]);
    if (!global_signature || global_signature->size() != ED25519_SIGNATURE_SIZE)
        return std::nullopt;
    // The signed text is the 64 raw signature bytes followed directly by the comment without its
    // prefix.
    std::string signed_bytes(reinterpret_cast<char const*>(signature.data()), signature.size());
    signed_bytes.append(trusted_comment);
    if (!verify_ed25519(key,
            std::span(
                reinterpret_cast<std::uint8_t const*>(global_signature->data()), ED25519_SIGNATURE_SIZE),
            std::as_bytes(std::span(signed_bytes))))
        return std::nullopt;
    return std::string(trusted_comment);
}

// Reads tab-separated name:value fields, so "timestamp:1\tversion:0.3.3" gives "0.3.3". A second
// version field makes the answer ambiguous and gives nothing. Only the first colon splits a field.
// The result is a view into the argument's text, which must outlive it.
std::optional<std::string_view> signed_version(std::string_view trusted_comment)
{
    std::optional<std::string_view> version;
    for (;;) {
        auto end = trusted_comment.find('\t');
        auto field = trusted_comment.substr(0, end);
        auto colon = field.find(':');
        if (colon != std::string_view::npos && field.substr(0, colon) == VERSION_FIELD) {
            if (version)
                return std::nullopt;
            version = field.substr(colon + 1);
        }
        if (end == std::string_view::npos)
            return version;
        trusted_comment.remove_prefix(end + 1);
    }
}

bool verify_signed_release(MinisignPublicKey const& key, std::string_view base64_signature_file,
    std::span<std::byte const> package, std::string_view version)
{
    auto trusted_comment = verify_minisign_signature(key, base64_signature_file, package);
    if (!trusted_comment)
        return false;
    // The match is exact text, so a valid signature for "0.3.2" does not pass for a package
    // offered as "0.3.3"; a comment without a version field fails too.
    auto signed_for = signed_version(*trusted_comment);
    return signed_for && *signed_for == version;
}

} // namespace vellart
