// The commands' argument binding on arbitrary input: the first byte picks a command of the table, the
// rest is read as JSON (whatever parses, objects or not) and bound. Binding only decodes; the bound
// work is never run, so nothing is read, written or connected.
#include <commands/arguments.h>
#include <commands/commands.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    auto table = vellart::command_table();
    if (size == 0 || table.empty())
        return 0;
    auto const& spec = table[data[0] % table.size()];
    auto body = nlohmann::json::parse(data + 1, data + size, nullptr, false);
    if (body.is_discarded())
        return 0;
    vellart::Arguments arguments(spec.name, spec.arguments, body);
    if (auto bound = spec.bind(arguments); !bound && bound.error().message().empty())
        __builtin_trap(); // a refused call always says why
    return 0;
}
