#include <archive/archive_report.h>

#include <algorithm>

namespace vellart {

bool ArchiveEntry::is_blocked() const
{
    return std::ranges::any_of(
        findings, [](Finding const& finding) { return finding.severity == Severity::Danger; });
}

nlohmann::ordered_json to_json(Finding const& finding)
{
    return {
        { "severity", finding.severity == Severity::Danger ? "danger" : "warning" },
        { "code", finding.code },
        { "message", finding.message },
    };
}

nlohmann::ordered_json to_json(ArchiveEntry const& entry)
{
    auto findings = nlohmann::ordered_json::array();
    for (auto const& finding : entry.findings)
        findings.push_back(to_json(finding));
    nlohmann::ordered_json json;
    json["name"] = entry.name;
    json["entryType"] = entry.entry_type;
    json["size"] = entry.size;
    json["compressedSize"] = entry.compressed_size ? nlohmann::ordered_json(*entry.compressed_size) : nullptr;
    json["findings"] = std::move(findings);
    return json;
}

nlohmann::ordered_json to_json(ArchiveReport const& report)
{
    auto entries = nlohmann::ordered_json::array();
    for (auto const& entry : report.entries)
        entries.push_back(to_json(entry));
    nlohmann::ordered_json json;
    json["format"] = report.format;
    json["entries"] = std::move(entries);
    json["unsafeEntries"] = report.unsafe_entries;
    json["warningEntries"] = report.warning_entries;
    json["totalBytes"] = report.total_bytes;
    json["sha256"] = report.sha256;
    return json;
}

} // namespace vellart
