// Extraction of what an inspection finds reviewable, for the archive fuzz targets: the input is written
// to a private scratch folder, inspected through the same path as "inspect_archive", and its safe
// entries of at most 1 MiB each (8 MiB in all) are extracted there with their reviewed digest. The
// folder's contents are removed after every input.
#pragma once

#include <archive/archive_scan.h>
#include <archive/extract_archive.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

namespace vellart::fuzzing {

inline constexpr std::uint64_t SCRATCH_ENTRY_LIMIT = 1 << 20;
inline constexpr std::uint64_t SCRATCH_TOTAL_LIMIT = 8 << 20;

struct ScratchExtraction
{
    Result<ArchiveReport> report;
    std::vector<std::uint64_t> selected; // the safe entries taken, in order; empty when none fit
    std::optional<Result<ArchiveWriteResult>> extracted; // set when something was selected
};

// Whether an extraction failed on the archive's bytes (a reader's error), rather than on the file
// system (a name the system refuses, for instance).
inline bool is_read_error(Error const& error)
{
    auto const& message = error.message();
    return message.starts_with("invalid ") || message.starts_with("Entry size differs");
}

class Scratch
{
public:
    Scratch()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vellart-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        m_root = pattern;
    }
    ~Scratch() { std::filesystem::remove_all(m_root); }
    Scratch(Scratch const&) = delete;
    Scratch& operator=(Scratch const&) = delete;

    // `name` gives the format by its suffix ("input.zip", "input.tar", "input.tgz").
    ScratchExtraction inspect_and_extract(std::span<std::uint8_t const> data, std::string const& name)
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_root / "out", ignored);
        auto input = (m_root / name).string();
        {
            std::ofstream out(input, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<char const*>(data.data()), static_cast<std::streamsize>(data.size()));
            if (!out)
                std::abort();
        }
        ScratchExtraction result { inspect_archive_path(input), {}, std::nullopt };
        if (!result.report)
            return result;
        std::uint64_t total = 0;
        for (std::uint64_t i = 0; i < result.report->entries.size(); ++i) {
            auto const& entry = result.report->entries[i];
            bool kind = entry.entry_type == EntryType::File || entry.entry_type == EntryType::Directory;
            if (entry.is_blocked() || !kind || entry.size > SCRATCH_ENTRY_LIMIT
                || total + entry.size > SCRATCH_TOTAL_LIMIT)
                continue;
            total += entry.size;
            result.selected.push_back(i);
        }
        if (!result.selected.empty())
            result.extracted
                = extract_reviewed(input, (m_root / "out").string(), result.selected, result.report->sha256);
        std::filesystem::remove_all(m_root / "out", ignored);
        return result;
    }

private:
    std::filesystem::path m_root;
};

} // namespace vellart::fuzzing
