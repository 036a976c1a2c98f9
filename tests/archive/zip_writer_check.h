// Reading back the archives we write with independent tools: Python's zipfile (names, times, methods,
// sizes, contents, CRC-32s), unzip, zipinfo and bsdtar.
#pragma once

#include "../support/sandbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellart::testing {

// Every entry as Python's zipfile sees it. Reading an entry checks its CRC-32 (zipfile raises on a
// mismatch); the CRC is also recomputed here so that a wrong stored value cannot pass unnoticed.
inline nlohmann::json read_with_python(std::string const& archive)
{
    static constexpr char const* SCRIPT = R"(
import json, sys, zipfile, zlib
entries = []
with zipfile.ZipFile(sys.argv[1]) as archive:
    for info in archive.infolist():
        data = archive.read(info)
        entries.append({"name": info.filename, "dateTime": list(info.date_time),
            "method": info.compress_type, "size": info.file_size, "crcMatches": zlib.crc32(data) == info.CRC,
            "content": data.hex(), "encrypted": bool(info.flag_bits & 1)})
print(json.dumps(entries))
)";
    auto output = run_process("/usr/bin/python3", { "-c", SCRIPT, archive });
    EXPECT_EQ(output.exit_code, 0) << output.standard_error;
    if (output.exit_code != 0)
        return nlohmann::json::array();
    return nlohmann::json::parse(output.standard_output);
}

inline std::vector<std::string> entry_names(nlohmann::json const& entries)
{
    std::vector<std::string> names;
    for (auto const& entry : entries)
        names.push_back(entry["name"]);
    return names;
}

inline std::string to_hex(std::string const& bytes)
{
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : bytes) {
        hex += DIGITS[byte >> 4U];
        hex += DIGITS[byte & 0xFU];
    }
    return hex;
}

// The lines of a tool's output.
inline std::vector<std::string> output_lines(std::string const& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Checks the whole archive with `unzip -t`.
inline void expect_unzip_test_passes(std::string const& archive)
{
    auto output = run_process("/usr/bin/unzip", { "-tq", archive });
    EXPECT_EQ(output.exit_code, 0) << output.standard_output << output.standard_error;
    EXPECT_TRUE(output.standard_output.starts_with("No errors detected")) << output.standard_output;
}

// Names of the entries as bsdtar lists them, in archive order.
inline std::vector<std::string> bsdtar_names(std::string const& archive)
{
    auto output = run_process("/usr/bin/bsdtar", { "-tf", archive });
    EXPECT_EQ(output.exit_code, 0) << output.standard_error;
    return output_lines(output.standard_output);
}

} // namespace vellart::testing
