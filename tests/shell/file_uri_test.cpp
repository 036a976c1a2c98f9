/*
 * Checks which file URIs turn into a local path: an empty host or localhost, here also spelled
 * LocalHost, gives the decoded path, while another host, another scheme, a relative path or an
 * encoded null byte gives nullopt.
 */
#include <shell/file_uri.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vellart::shell {
namespace {

    TEST(FileUri, OnlyFilesOfThisComputerHaveALocalPath)
    {
        struct Case
        {
            char const* uri;
            std::optional<std::string> path;
        };
        // %20 and %25 decode to a space and a percent sign; %00 is refused, since a C string of
        // that path would end at /tmp/nul.
        for (auto const& [uri, path] : std::to_array<Case>({
                 { "file:///home/user/report.pdf", "/home/user/report.pdf" },
                 { "file://localhost/home/user/report.pdf", "/home/user/report.pdf" },
                 { "file://LocalHost/tmp/a", "/tmp/a" },
                 { "file:///tmp/with%20space%25", "/tmp/with space%" },
                 // Another computer's file is not ours, whatever its path.
                 { "file://otherhost/etc/passwd", std::nullopt },
                 { "file://192.168.1.9/etc/passwd", std::nullopt },
                 { "file://localhost.evil.example/etc/passwd", std::nullopt },
                 { "https://example.com/etc/passwd", std::nullopt },
                 { "file:relative/path", std::nullopt },
                 { "file:///tmp/nul%00name", std::nullopt },
             }))
            EXPECT_EQ(local_path_of_file_uri(uri), path) << uri;
    }

} // namespace
} // namespace vellart::shell
