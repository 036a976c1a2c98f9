import type { ArchiveReport } from "../bridge";
import { verdictOf } from "./entryRules";

const STRUCTURE_ONLY =
  "Vellart checked the archive structure. This check cannot determine whether files contain malware.";

/** The verdict: blocked entries, entries to review, or nothing structural found. */
export function VerdictBox({ report }: { report: ArchiveReport }) {
  const verdict = verdictOf(report);
  if (verdict === "blocked") {
    return (
      <div className="verdict verdict-blocked">
        <strong>{report.unsafeEntries} blocked · Review archive entries</strong>
        <p>Blocked entries cannot be extracted. Warning entries remain available for review.</p>
      </div>
    );
  }
  return (
    <div className={verdict === "review" ? "verdict verdict-review" : "verdict verdict-clean"}>
      <strong>{verdict === "review" ? "Review flagged entries" : "No structural warnings found"}</strong>
      <p>{STRUCTURE_ONLY}</p>
    </div>
  );
}
