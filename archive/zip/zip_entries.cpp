#include <archive/archive_limits.h>
#include <archive/entry_rules.h>
#include <archive/zip/zip_end_record.h>
#include <archive/zip/zip_entries.h>
#include <platform/files.h>

#include <cmath>
#include <cstdio>
#include <optional>

namespace vellart {

namespace {

    constexpr std::uint32_t DOS_DIRECTORY_ATTRIBUTE = 0x10;
    constexpr std::uint32_t MODE_TYPE_MASK = 0xF000;
    constexpr std::uint32_t MODE_REGULAR = 0x8000;
    constexpr std::uint32_t MODE_DIRECTORY = 0x4000;
    constexpr std::uint32_t MODE_SYMLINK = 0xA000;

    std::optional<std::uint32_t> unix_mode(ZipRecord const& record)
    {
        auto attributes = record.external_attributes;
        if (attributes == 0)
            return std::nullopt;
        if (record.host_system == ZipHostSystem::MsDos)
            return (attributes & DOS_DIRECTORY_ATTRIBUTE) != 0 ? MODE_DIRECTORY | 0755 : MODE_REGULAR | 0644;
        if (record.host_system == ZipHostSystem::Unix || attributes > 0xFFFF)
            return attributes >> 16;
        return std::nullopt;
    }

    std::optional<Finding> ratio_finding(std::uint64_t uncompressed, std::uint64_t compressed)
    {
        if (compressed == 0 && uncompressed == 0)
            return std::nullopt;
        auto ratio = compressed == 0 ? INFINITY
                                     : static_cast<double>(uncompressed) / static_cast<double>(compressed);
        if (!(ratio > SUSPICIOUS_RATIO))
            return std::nullopt;
        char printed[64];
        std::snprintf(printed, sizeof printed, "%.0f", ratio);
        return Finding { Severity::Warning, "compression-ratio",
            "Suspicious compression ratio: " + std::string(printed) + ":1" };
    }

} // namespace

EntryType zip_entry_type(ZipRecord const& record)
{
    auto mode = unix_mode(record);
    auto type = mode ? *mode & MODE_TYPE_MASK : 0;
    if (type == 0 || type == MODE_REGULAR || type == MODE_DIRECTORY)
        return record.ends_with_separator ? EntryType::Directory : EntryType::File;
    if (type == MODE_SYMLINK)
        return EntryType::Symlink;
    return EntryType::Special;
}

Result<std::vector<ArchiveEntry>> read_zip_entries(OpenFile file)
{
    auto announced = TRY(check_zip_end_record(file));
    TRY(seek_to(file, 0));
    auto directory = TRY(ZipDirectory::open(file));
    // Every record must be one announced entry with a name of its own: a record beyond the count, or a
    // repeated name, is an entry that some readers show and others skip.
    if (directory.records().size() != announced || directory.distinct_names() != announced)
        return fail(
            "ZIP contains duplicate names or inconsistent entry counts. Its contents cannot be reviewed "
            "unambiguously.");

    std::vector<ArchiveEntry> entries;
    entries.reserve(directory.records().size());
    for (std::size_t index = 0; index < directory.records().size(); ++index) {
        auto const& record = directory.records()[index];
        TRY(directory.data_offset(index)); // a damaged local header makes the archive unreviewable

        auto type = zip_entry_type(record);
        auto findings = entry_findings(record.name, type);
        if (record.is_encrypted())
            findings.push_back(
                { Severity::Danger, "encrypted", "Encrypted entry cannot be extracted by this version" });
        if (!record.is_supported_method())
            findings.push_back(
                { Severity::Danger, "unsupported-compression", "Unsupported ZIP compression method" });
        if (auto ratio = ratio_finding(record.uncompressed_size, record.compressed_size))
            findings.push_back(std::move(*ratio));
        entries.push_back(
            { record.name, type, record.uncompressed_size, record.compressed_size, std::move(findings) });
    }
    return entries;
}

} // namespace vellart
