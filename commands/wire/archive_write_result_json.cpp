#include <commands/wire/archive_write_result_json.h>
#include <platform/text.h>

namespace vellart {

nlohmann::ordered_json to_json(ArchiveWriteResult const& result)
{
    // A path is raw bytes; the page gets text, with anything that is not UTF-8 shown as U+FFFD.
    return nlohmann::ordered_json {
        { "destination", to_valid_utf8(result.destination) },
        { "entries", result.entries },
        { "bytes", result.bytes },
    };
}

} // namespace vellart
