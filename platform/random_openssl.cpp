#include <platform/random.h>

#include <openssl/rand.h>

#include <array>
#include <cstdlib>
#include <string_view>

namespace vellart {

void fill_secure_random(std::span<unsigned char> bytes)
{
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        std::abort(); // no secure randomness means no unguessable identifiers: never fall back
}

std::string random_name_suffix(std::size_t length)
{
    static constexpr std::string_view ALPHABET
        = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string suffix(length, 'x');
    std::array<unsigned char, 64> random {};
    for (std::size_t i = 0; i < length; ++i) {
        if (i % random.size() == 0 && RAND_bytes(random.data(), static_cast<int>(random.size())) != 1)
            std::abort(); // no secure randomness means no private names: never guess
        suffix[i] = ALPHABET[random[i % random.size()] % ALPHABET.size()];
    }
    return suffix;
}

} // namespace vellart
