#include <update/minisign.h>
#include <update/package_buffer.h>
#include <update/release_check.h>
#include <update/release_version.h>
#include <update/update_address_rule.h>

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

using namespace vellart;

namespace {

constexpr char const* HOST = "updates.example.com";
std::string const DIGEST = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

std::string address(std::string const& digest, std::string const& name)
{
    return std::string("https://") + HOST + "/vellart/updates/files/" + digest + "/" + name;
}

} // namespace

TEST(UpdateAddressRule, AcceptsOnlyTheFixedPatternOnTheUpdateHost)
{
    struct Case
    {
        std::string address;
        bool accepted;
    };
    std::string upper_digest = DIGEST;
    upper_digest[10] = 'A';
    for (auto const& [url, accepted] : std::to_array<Case>({
             { address(DIGEST, "Vellart_0.4.0_amd64.AppImage"), true },
             { address(DIGEST, "a"), true },
             { address(DIGEST, std::string(160, 'v')), true },
             { address(upper_digest, "vellart.run"), false },
             { address(DIGEST.substr(1), "vellart.run"), false },
             { address(DIGEST + "0", "vellart.run"), false },
             { address(DIGEST, ".vellart.run"), false },
             { address(DIGEST, "-vellart.run"), false },
             { address(DIGEST, std::string(161, 'v')), false },
             { address(DIGEST, "vellart setup.run"), false },
             { address(DIGEST, "vellart%20setup.run"), false },
             { address(DIGEST, "nested/vellart.run"), false },
             { address(DIGEST, ""), false },
             { address(DIGEST, "vellart.run") + "?token=1", false },
             { address(DIGEST, "vellart.run") + "#part", false },
             { address(DIGEST, "vellart.run?"), false },
             { "https://updates.example.com:443/vellart/updates/files/" + DIGEST + "/vellart.run", false },
             { "https://user:secret@updates.example.com/vellart/updates/files/" + DIGEST + "/vellart.run",
                 false },
             { "https://user@updates.example.com/vellart/updates/files/" + DIGEST + "/vellart.run", false },
             { "http://updates.example.com/vellart/updates/files/" + DIGEST + "/vellart.run", false },
             { "HTTPS://updates.example.com/vellart/updates/files/" + DIGEST + "/vellart.run", false },
             { "https://mirror.example.com/vellart/updates/files/" + DIGEST + "/vellart.run", false },
             { "https://updates.example.com.evil.test/vellart/updates/files/" + DIGEST + "/vellart.run",
                 false },
             { "https://UPDATES.example.com/vellart/updates/files/" + DIGEST + "/vellart.run", false },
             { "https://updates.example.com/vellart/updates/stable/" + DIGEST + "/vellart.run", false },
             { "https://updates.example.com/vellart/updates/files/" + DIGEST, false },
             { "https://updates.example.com/vellart/updates/files/../files/" + DIGEST + "/vellart.run",
                 false },
             { "https://updates.example.com", false },
         })) {
        auto fingerprint = update_address_fingerprint(url, HOST);
        EXPECT_EQ(fingerprint.has_value(), accepted) << url;
        if (fingerprint) {
            EXPECT_EQ(*fingerprint, DIGEST);
        }
    }
}

TEST(ReleaseVersion, OnlyStrictlyNewerSemanticVersionsAreNewer)
{
    struct Case
    {
        char const* candidate;
        char const* current;
        std::optional<bool> newer;
    };
    for (auto const& [candidate, current, newer] : std::to_array<Case>({
             { "0.3.3", "0.3.2", true },
             { "0.3.10", "0.3.2", true },
             { "1.0.0", "0.99.99", true },
             { "0.3.2", "0.3.2", false },
             { "0.3.1", "0.3.2", false },
             { "0.2.99", "0.3.2", false },
             { "0.3.2+build.7", "0.3.2", false },
             { "0.3.2-rc.1", "0.3.2", false },
             { "0.3.3-rc.1", "0.3.2", true },
             { "1.0.0-rc.2", "1.0.0-rc.1", true },
             { "1.0.0-rc.10", "1.0.0-rc.9", true },
             { "1.0.0-alpha.beta", "1.0.0-alpha.1", true },
             { "1.0.0-alpha", "1.0.0-alpha.1", false },
             { "1.0.0", "1.0.0-rc.1", true },
             { "v0.4.0", "0.3.2", std::nullopt },
             { "0.4", "0.3.2", std::nullopt },
             { "0.4.0.1", "0.3.2", std::nullopt },
             { "0.04.0", "0.3.2", std::nullopt },
             { "0.4.0-", "0.3.2", std::nullopt },
             { "0.4.0-01", "0.3.2", std::nullopt },
             { "99999999999999999999.0.0", "0.3.2", std::nullopt },
             { "", "0.3.2", std::nullopt },
         }))
        EXPECT_EQ(is_newer_version(candidate, current), newer) << candidate << " against " << current;
}

TEST(SignedVersion, TheTrustedCommentMustNameTheVersionExactlyOnce)
{
    struct Case
    {
        char const* comment;
        std::optional<std::string_view> version;
    };
    for (auto const& [comment, version] : std::to_array<Case>({
             { "version:1.2.3", "1.2.3" },
             { "timestamp:1765700000\tfile:vellart.run\tversion:1.2.3\thashed", "1.2.3" },
             { "version:1.2.30", "1.2.30" },
             { "version:", "" },
             { "timestamp:1765700000\tfile:vellart.run", std::nullopt },
             { "version:1.2.3\tversion:1.2.3", std::nullopt },
             { "version:1.2.3\tversion:1.2.4", std::nullopt },
             { "version 1.2.3", std::nullopt },
             { "version=1.2.3", std::nullopt },
             { "Version:1.2.3", std::nullopt },
             { " version:1.2.3", std::nullopt },
             { "myversion:1.2.3", std::nullopt },
             { "version:1.2.3 ", "1.2.3 " },
             { "file:a:version:1.2.3", std::nullopt },
         }))
        EXPECT_EQ(signed_version(comment), version) << comment;
}

TEST(Base64, DecodesOnlyCanonicalPaddedText)
{
    EXPECT_EQ(decode_base64("aGVsbG8="), "hello");
    EXPECT_EQ(decode_base64("aGk="), "hi");
    EXPECT_EQ(decode_base64("aGV5"), "hey");
    for (auto const* text :
        { "", "aGVsbG8", "aGVsbG8==", "aGVs bG8=", "aGVsbG9=", "aGl=", "a=Vs", "aGVsbG8=\n", "aG-y" })
        EXPECT_FALSE(decode_base64(text)) << text;
}

TEST(PackageBuffer, GrowsByDoublingFromEightBytesAndKeepsEveryByte)
{
    PackageBuffer buffer;
    EXPECT_EQ(buffer.capacity(), 0U);
    std::string expected;
    struct Step
    {
        std::size_t append;
        std::size_t capacity;
    };
    for (auto const& [append, capacity] : std::to_array<Step>({
             { 1, 8 },
             { 7, 8 },
             { 1, 16 },
             { 0, 16 },
             { 20, 32 },
             { 100, 256 },
         })) {
        std::string chunk(append, static_cast<char>('a' + expected.size() % 26));
        ASSERT_TRUE(buffer.append(std::as_bytes(std::span(chunk))));
        expected += chunk;
        EXPECT_EQ(buffer.capacity(), capacity) << "after " << expected.size() << " bytes";
    }
    auto bytes = buffer.bytes();
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(bytes.data()), bytes.size()), expected);
}

TEST(UpdateEndpoint, FillsTheTemplateWithTargetArchitectureAndVersion)
{
#ifdef _WIN32
    constexpr char const* THIS_SYSTEM = "windows";
#else
    constexpr char const* THIS_SYSTEM = "linux";
#endif
    EXPECT_EQ(update_endpoint("updates.example.com", "0.3.2"),
        std::string("https://updates.example.com/vellart/updates/stable/") + THIS_SYSTEM + "/"
            + std::string(UPDATE_ARCH) + "/0.3.2");
}

TEST(ReleaseManifest, ReadsBothFormsAndSelectsThisPlatform)
{
    struct Case
    {
        char const* manifest;
        std::optional<std::string> url;
    };
    for (auto const& [manifest, url] :
        std::to_array<Case>({
            { R"({"version":"0.4.0","url":"https://u/a","signature":"c2ln"})", "https://u/a" },
            { R"({"version":"0.4.0","notes":"n","pub_date":"2026-12-01T00:00:00Z","platforms":{
                  "windows-x86_64":{"url":"https://u/w","signature":"c2ln"},
                  "linux-x86_64":{"url":"https://u/l","signature":"c2ln"}}})",
                "https://u/l" },
            { R"({"version":"0.4.0","platforms":{"windows-x86_64":{"url":"https://u/w","signature":"c2ln"}}})",
                std::nullopt },
            { R"({"version":"0.4.0","platforms":{"linux-x86_64":{"url":"https://u/l"}}})", std::nullopt },
            { R"({"version":"0.4.0","platforms":[],"url":"https://u/a","signature":"c2ln"})", std::nullopt },
            { R"({"version":4,"url":"https://u/a","signature":"c2ln"})", std::nullopt },
            { R"({"url":"https://u/a","signature":"c2ln"})", std::nullopt },
            { R"(["version"])", std::nullopt },
            { R"({"version":"0.4.0","url":"https://u/a","signature":"c2ln")", std::nullopt },
        })) {
        auto release = read_release_manifest(manifest, "linux-x86_64");
        EXPECT_EQ(release ? std::optional(release->url) : std::nullopt, url) << manifest;
    }
}
