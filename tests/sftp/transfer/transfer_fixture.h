// What the transfer suites share: vellart-cmd runs with a private data folder (and so a private
// checkpoint folder), test files written and hashed in blocks, and the progress events a run printed.
#pragma once

#include "../../support/sandbox.h"

#include <platform/sha256.h>

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vellart::testing {

// Writes `size` bytes of a pattern that differs for every seed and never repeats within a block.
inline void write_pattern_file(std::string const& path, std::uint64_t size, unsigned seed = 1)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<char> block(65536);
    std::uint64_t state = 0x9E3779B97F4A7C15ULL * (seed + 1);
    for (std::uint64_t written = 0; written < size;) {
        for (auto& byte : block) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            byte = static_cast<char>(state >> 56);
        }
        auto count = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - written));
        out.write(block.data(), static_cast<std::streamsize>(count));
        written += count;
    }
}

inline std::string file_sha256(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    Sha256 digest;
    std::vector<char> block(1 << 20);
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        digest.update(std::string_view(block.data(), static_cast<std::size_t>(in.gcount())));
    }
    return to_lower_hex(digest.finish());
}

inline std::string read_whole(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

// Whether two files hold the same bytes, compared in blocks.
inline bool same_contents(std::string const& a, std::string const& b)
{
    std::ifstream first(a, std::ios::binary);
    std::ifstream second(b, std::ios::binary);
    std::vector<char> first_block(1 << 20);
    std::vector<char> second_block(1 << 20);
    while (first && second) {
        first.read(first_block.data(), static_cast<std::streamsize>(first_block.size()));
        second.read(second_block.data(), static_cast<std::streamsize>(second_block.size()));
        if (first.gcount() != second.gcount()
            || !std::equal(first_block.begin(), first_block.begin() + first.gcount(), second_block.begin()))
            return false;
    }
    return !first && !second;
}

// How many leading bytes of `a` and `b` are equal.
inline std::uint64_t matching_prefix(std::string const& a, std::string const& b)
{
    auto first = read_whole(a);
    auto second = read_whole(b);
    auto length = std::min(first.size(), second.size());
    auto [differs, _]
        = std::mismatch(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(length), second.begin());
    return static_cast<std::uint64_t>(differs - first.begin());
}

inline void flip_byte(std::string const& path, std::uint64_t offset)
{
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekg(static_cast<std::streamoff>(offset));
    char byte = 0;
    file.read(&byte, 1);
    file.seekp(static_cast<std::streamoff>(offset));
    byte = static_cast<char>(byte ^ 0x5A);
    file.write(&byte, 1);
}

// Names in `folder` that start with ".vellart-" (staging files).
inline std::vector<std::string> staging_files(std::string const& folder)
{
    std::vector<std::string> names;
    for (auto const& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".vellart-"))
            names.push_back(entry.path().string());
    return names;
}

// The payloads of the progress events in a run's standard error.
inline std::vector<nlohmann::json> progress_events(ProcessOutput const& output)
{
    std::vector<nlohmann::json> events;
    std::istringstream lines(output.standard_error);
    for (std::string line; std::getline(lines, line);) {
        auto parsed = nlohmann::json::parse(line, nullptr, false);
        if (parsed.is_object() && parsed.value("event", "") == "vellart-transfer-progress")
            events.push_back(parsed["payload"]);
    }
    return events;
}

inline std::vector<std::string> phases(std::vector<nlohmann::json> const& events)
{
    std::vector<std::string> names;
    for (auto const& event : events)
        names.push_back(event["phase"]);
    return names;
}

// The phases in the order the run went through them, each once however many events it sent.
inline std::vector<std::string> passes(std::vector<nlohmann::json> const& events)
{
    std::vector<std::string> names;
    for (auto const& event : events)
        if (names.empty() || names.back() != event["phase"])
            names.push_back(event["phase"]);
    return names;
}

// The first event of a phase (a null value when the run sent none).
inline nlohmann::json first_of_phase(std::vector<nlohmann::json> const& events, std::string_view phase)
{
    for (auto const& event : events)
        if (event["phase"] == phase)
            return event;
    return nullptr;
}

#ifndef _WIN32
// The CPU time of this process's children that have ended and been waited for: around a vellart-cmd
// run (the test's servers run on), that run's own. POSIX only, as are the tests that use it.
inline std::chrono::duration<double> ended_children_cpu_time()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    auto seconds = [](timeval value) { return static_cast<double>(value.tv_sec) + value.tv_usec / 1e6; };
    return std::chrono::duration<double>(seconds(usage.ru_utime) + seconds(usage.ru_stime));
}
#endif

// vellart-cmd with its own per-user data folder, so its checkpoints live in a sandbox.
class TransferCommands
{
public:
    ProcessOutput run(std::string const& command, nlohmann::json const& arguments) const
    {
        return run_cmd(command, arguments, environment());
    }
    std::vector<std::string> environment() const { return { "XDG_DATA_HOME=" + data.path() }; }
    std::string transfers_folder() const { return data / "com.corvanesystems.vellart/transfers"; }
    std::string journal_path(std::string const& id) const { return transfers_folder() + "/" + id + ".json"; }
    std::vector<std::string> journals() const
    {
        std::vector<std::string> names;
        if (std::filesystem::exists(transfers_folder()))
            for (auto const& entry : std::filesystem::directory_iterator(transfers_folder()))
                if (entry.path().extension() == ".json")
                    names.push_back(entry.path().filename().string());
        return names;
    }

    Sandbox data;
};

} // namespace vellart::testing
