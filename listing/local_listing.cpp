#include <listing/display_order.h>
#include <listing/local_listing.h>
#include <platform/folders.h>
#include <platform/paths.h>
#include <platform/text.h>

namespace vellart {

namespace {

    FileEntry::Kind to_entry_kind(FolderEntryInfo::Kind kind)
    {
        switch (kind) {
        case FolderEntryInfo::Kind::Directory:
            return FileEntry::Kind::Directory;
        case FolderEntryInfo::Kind::Symlink:
            return FileEntry::Kind::Symlink;
        case FolderEntryInfo::Kind::File:
            return FileEntry::Kind::File;
        }
        return FileEntry::Kind::File;
    }

} // namespace

Result<std::vector<FileEntry>> list_local_folder(std::string const& path)
{
    auto reader = FolderReader::open(path);
    if (!reader)
        return fail("Cannot open " + path + ": " + reader.error().message());

    auto shown_path = to_valid_utf8(path);
    std::vector<FileEntry> entries;
    for (;;) {
        auto next = TRY(reader->next());
        if (!next)
            break;
        auto name = to_valid_utf8(next->name);
        auto entry_path = join_listing_path(shown_path, name);
        std::optional<std::uint64_t> modified;
        if (next->modified_seconds >= 0)
            modified = static_cast<std::uint64_t>(next->modified_seconds);
        entries.push_back(
            { std::move(name), std::move(entry_path), to_entry_kind(next->kind), next->size, modified });
    }
    sort_for_display(entries, [](std::string const& name) { return to_lower_full(name); });
    return entries;
}

Result<std::string> home_folder()
{
    auto home = find_home_folder();
    if (!home)
        return fail("Home folder unavailable");
    return to_valid_utf8(*home);
}

} // namespace vellart
