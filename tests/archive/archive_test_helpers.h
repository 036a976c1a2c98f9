// Inspection of bytes written to a sandbox under a chosen name, and short summaries of the result that
// tests compare as text.
#pragma once

#include "../support/sandbox.h"

#include <archive/archive_scan.h>
#include <commands/wire/archive_report_json.h>

#include <string>

namespace vellart::testing {

inline Result<ArchiveReport> inspect_bytes(
    Sandbox const& sandbox, std::string const& name, std::string const& bytes)
{
    sandbox.write_file(name, bytes);
    return inspect_archive_path(sandbox / name);
}

// "name|type|size|code code" per entry, joined with newlines; or "error: <message>".
inline std::string summary(Result<ArchiveReport> const& report)
{
    if (!report)
        return "error: " + report.error().message();
    std::string text;
    for (auto const& entry : report->entries) {
        text += entry.name + "|" + std::string(wire_text(entry.entry_type)) + "|" + std::to_string(entry.size)
            + "|";
        for (std::size_t i = 0; i < entry.findings.size(); ++i)
            text += (i == 0 ? "" : " ") + entry.findings[i].code;
        text += "\n";
    }
    return text;
}

inline std::string message_of(ArchiveEntry const& entry, std::string const& code)
{
    for (auto const& finding : entry.findings)
        if (finding.code == code)
            return finding.message;
    return "(no " + code + ")";
}

} // namespace vellart::testing
