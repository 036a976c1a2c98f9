// The transfer ID reader on arbitrary text: what it accepts comes out canonical (36 characters,
// lowercase hexadecimal and hyphens) and reads back as itself.
#include <sftp/transfer/transfer_id.h>

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    auto id = vellart::parse_transfer_id(std::string_view(reinterpret_cast<char const*>(data), size));
    if (!id)
        return 0;
    if (id->size() != 36)
        __builtin_trap();
    for (std::size_t i = 0; i < id->size(); ++i) {
        char c = (*id)[i];
        bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            __builtin_trap();
    }
    auto again = vellart::parse_transfer_id(*id);
    if (!again || *again != *id)
        __builtin_trap();
    return 0;
}
