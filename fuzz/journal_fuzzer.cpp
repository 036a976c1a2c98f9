// The checkpoint journal's reader on arbitrary text: a journal it accepts is written back and read
// again to the same journal.
#include <sftp/transfer/journal.h>

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    auto journal = vellart::parse_journal(std::string_view(reinterpret_cast<char const*>(data), size));
    if (!journal)
        return 0;
    auto text = vellart::serialise_journal(*journal);
    if (!text)
        return 0; // some accepted values have no written form (refused by the writer, not lost)
    auto again = vellart::parse_journal(*text);
    if (!again || !(*again == *journal))
        __builtin_trap();
    return 0;
}
