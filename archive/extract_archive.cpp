#include <archive/archive_limits.h>
#include <archive/archive_name.h>
#include <archive/archive_scan.h>
#include <archive/entry_rules.h>
#include <archive/extract_archive.h>
#include <archive/review_copy.h>
#include <archive/tar/tar_entries.h>
#include <archive/zip/zip_directory.h>
#include <platform/files.h>
#include <platform/folders.h>
#include <platform/paths.h>

#include <algorithm>
#include <array>
#include <ranges>

namespace vellart {

namespace {

    constexpr std::size_t COPY_BLOCK = 65'536;
    constexpr std::string_view STAGING_PREFIX = ".tmp";
    constexpr std::string_view STAGING_CONTENT = "content";
    // Extracted files and folders get the default permissions (the umask applies), never the archive's.
    constexpr unsigned FILE_MODE = 0666;
    constexpr unsigned FOLDER_MODE = 0777;

    std::string without_trailing_slashes(std::string path)
    {
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        return path;
    }

    Error unsafe_path(std::string const& name)
    {
        return Error("unsafe archive path " + name);
    }

    // The distinct selected indexes in ascending order, every index of the report when none is given.
    Result<std::vector<std::uint64_t>> selection_of(
        ArchiveReport const& report, std::optional<std::vector<std::uint64_t>> const& selected)
    {
        std::vector<std::uint64_t> indexes;
        if (selected) {
            if (selected->empty())
                return fail("Select at least one entry to extract.");
            indexes = *selected;
            std::ranges::sort(indexes);
            auto [first, last] = std::ranges::unique(indexes);
            indexes.erase(first, last);
        } else {
            indexes.resize(report.entries.size());
            for (std::size_t i = 0; i < indexes.size(); ++i)
                indexes[i] = i;
        }
        for (auto index : indexes) {
            if (index >= report.entries.size())
                return fail("Selection is outside the reviewed archive.");
            if (report.entries[index].is_blocked())
                return fail("Blocked entry cannot be extracted: " + report.entries[index].name);
        }
        return indexes;
    }

    Result<std::uint64_t> extract_zip(ReviewCopy const& copy, ArchiveReport const& report,
        std::vector<std::uint64_t> const& indexes, ExtractionFolder& staging)
    {
        auto directory = TRY(ZipDirectory::open(copy.file.get()));
        std::uint64_t bytes_written = 0;
        for (auto index : indexes) {
            auto data = TRY(directory.open_entry(index));
            bytes_written += TRY(extract_entry(*data, staging, report.entries[index], bytes_written));
        }
        return bytes_written;
    }

    Result<std::uint64_t> extract_tar(ReviewCopy const& copy, Compression compression,
        ArchiveReport const& report, std::vector<std::uint64_t> const& indexes, ExtractionFolder& staging)
    {
        auto stream = open_tar_stream(copy.file.get(), compression);
        TarReader reader(*stream);
        std::uint64_t bytes_written = 0;
        auto wanted = indexes.begin();
        // Entries are counted as the inspection counted them; reading stops after the last selected one.
        for (std::uint64_t count = 0; wanted != indexes.end(); ++count) {
            auto header = TRY(reader.next());
            if (!header)
                return fail("invalid TAR archive: the archive ends before entry " + std::to_string(*wanted));
            if (count != *wanted)
                continue;
            TarEntryData data(reader);
            bytes_written += TRY(extract_entry(data, staging, report.entries[count], bytes_written));
            ++wanted;
        }
        return bytes_written;
    }

} // namespace

Result<std::string> safe_relative_path(std::string const& name, EntryType entry_type)
{
    auto findings = entry_findings(name, entry_type);
    if (std::ranges::any_of(findings, [](Finding const& f) { return f.severity == Severity::Danger; }))
        return fail(unsafe_path(name));

    std::string path = name;
    std::ranges::replace(path, '\\', '/');
    // A drive prefix, a UNC prefix or a root is never a plain relative path.
    bool drive = path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) != 0 && path[1] == ':';
    if (drive || path.starts_with("/"))
        return fail(unsafe_path(name));

    std::string relative;
    for (auto piece : std::views::split(path, '/')) {
        std::string_view component(piece.begin(), piece.end());
        if (component.empty() || component == ".")
            continue;
        if (component == "..")
            return fail(unsafe_path(name));
        if (!relative.empty())
            relative += '/';
        relative += component;
    }
    if (relative.empty())
        return fail("empty archive path");
    return relative;
}

Result<void> ExtractionFolder::make_folders(std::string const& relative)
{
    if (m_made.contains(relative))
        return {};
    auto slash = relative.find_last_of('/');
    if (slash != std::string::npos)
        TRY(make_folders(relative.substr(0, slash)));
    TRY(create_folder(m_path + "/" + relative, FOLDER_MODE));
    m_made.insert(relative);
    return {};
}

Result<std::uint64_t> extract_entry(
    ByteStream& data, ExtractionFolder& target, ArchiveEntry const& entry, std::uint64_t bytes_written)
{
    auto relative = TRY(safe_relative_path(entry.name, entry.entry_type));
    if (entry.is_blocked())
        return fail("Blocked entry: " + entry.name);

    if (entry.entry_type == EntryType::Directory) {
        TRY(target.make_folders(relative));
        return 0;
    }
    auto budget = bytes_written >= EXTRACT_TOTAL_LIMIT ? 0 : EXTRACT_TOTAL_LIMIT - bytes_written;
    if (entry.entry_type != EntryType::File || entry.size > EXTRACT_ENTRY_LIMIT || entry.size > budget)
        return fail("Entry cannot be extracted within resource limits");

    // A file's folders are made once, by the first entry that needs them.
    if (auto slash = relative.find_last_of('/'); slash != std::string::npos)
        TRY(target.make_folders(relative.substr(0, slash)));
    auto file = TRY(create_exclusive(target.path() + "/" + relative, FILE_MODE));

    // One byte more than recorded is asked for, so that longer data is noticed, never written on.
    std::vector<std::byte> block(
        static_cast<std::size_t>(std::min<std::uint64_t>(COPY_BLOCK, entry.size + 1)));
    std::uint64_t copied = 0;
    while (copied <= entry.size) {
        auto wanted
            = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), entry.size + 1 - copied));
        auto count = TRY(data.read(std::span(block).first(wanted)));
        if (count == 0)
            break;
        if (copied + count > entry.size)
            return fail("Entry size differs from the archive record: " + entry.name);
        TRY(write_all(file.get(), std::span(block).first(count)));
        copied += count;
    }
    if (copied != entry.size)
        return fail("Entry size differs from the archive record: " + entry.name);
    return entry.size;
}

Result<ArchiveWriteResult> extract_reviewed(std::string const& archive_path, std::string const& destination,
    std::optional<std::vector<std::uint64_t>> const& selected_indices,
    std::optional<std::string> const& reviewed_sha256)
{
    if (selected_indices && !reviewed_sha256)
        return fail("Inspect and review the archive before selecting entries.");
    if (TRY(exists_following_links(destination)))
        return fail("destination already exists; extraction never merges or overwrites");
    auto format = TRY(detect_format(archive_path));
    auto copy = TRY(make_review_copy(archive_path, reviewed_sha256));
    auto report = TRY(inspect_copy(copy, format));
    auto indexes = TRY(selection_of(report, selected_indices));
    TRY(seek_to(copy.file.get(), 0));

    // "out/" names the folder "out": its parent is the folder to create and to flush.
    auto target = without_trailing_slashes(destination);
    auto parent = parent_folder(target);
    TRY(create_folders(parent, FOLDER_MODE));
    // Private while it fills; removed with everything in it on every failure path.
    auto staging = TRY(TemporaryFolder::create_in(parent, std::string(STAGING_PREFIX)));
    ExtractionFolder content(staging.path() + "/" + std::string(STAGING_CONTENT));
    TRY(create_folder(content.path(), FOLDER_MODE));

    auto bytes = format == ArchiveFormat::Zip
        ? TRY(extract_zip(copy, report, indexes, content))
        : TRY(extract_tar(copy, format == ArchiveFormat::TarGz ? Compression::Gzip : Compression::None,
              report, indexes, content));

    // The copy is not needed any more; closed now, its unwritten pages are dropped instead of flushed.
    copy.file.reset();
    TRY(sync_file_system_of(content.path()));
    TRY(rename_no_replace(content.path(), target));
    // The files are whole and under their final names; a parent folder that cannot be flushed only
    // makes the new name less durable, and reporting a failure now would tell the user that files which
    // are there were not extracted.
    [[maybe_unused]] auto synced = sync_parent_folder(target);
    return ArchiveWriteResult { destination, indexes.size(), bytes };
}

} // namespace vellart
