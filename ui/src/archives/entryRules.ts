import type { ArchiveEntry, ArchiveReport } from "../bridge";

/** A "danger" finding blocks the entry: it can never be extracted. */
export function isBlocked(entry: ArchiveEntry): boolean {
  return entry.findings.some((finding) => finding.severity === "danger");
}

/** An entry with at least one finding is flagged for review. */
export function isFlagged(entry: ArchiveEntry): boolean {
  return entry.findings.length > 0;
}

export type Verdict = "blocked" | "review" | "clean";

export function verdictOf(report: ArchiveReport): Verdict {
  if (report.unsafeEntries > 0) return "blocked";
  if (report.warningEntries > 0) return "review";
  return "clean";
}

/** The rows of the entry table: entry indices in archive order, only the flagged ones on request. */
export function visibleRows(entries: readonly ArchiveEntry[], flaggedOnly: boolean): number[] {
  const rows: number[] = [];
  entries.forEach((entry, index) => {
    if (!flaggedOnly || isFlagged(entry)) rows.push(index);
  });
  return rows;
}

/** The rows that may be selected: those not blocked, drawn or not. */
export function eligibleRows(entries: readonly ArchiveEntry[], rows: readonly number[]): number[] {
  return rows.filter((index) => {
    const entry = entries[index];
    return entry !== undefined && !isBlocked(entry);
  });
}

/** The heading box is ticked when there is an eligible row and every one of them is selected. */
export function allSelected(eligible: readonly number[], selection: ReadonlySet<number>): boolean {
  return eligible.length > 0 && eligible.every((index) => selection.has(index));
}

/** Ticking the heading box adds every eligible row of the current rows; unticking removes them. */
export function withRows(
  selection: ReadonlySet<number>,
  eligible: readonly number[],
  selected: boolean,
): Set<number> {
  const next = new Set(selection);
  for (const index of eligible) {
    if (selected) next.add(index);
    else next.delete(index);
  }
  return next;
}

/** One row's box: blocked entries are never added. */
export function withRow(
  selection: ReadonlySet<number>,
  entries: readonly ArchiveEntry[],
  index: number,
  selected: boolean,
): Set<number> {
  const next = new Set(selection);
  if (!selected) next.delete(index);
  else {
    const entry = entries[index];
    if (entry !== undefined && !isBlocked(entry)) next.add(index);
  }
  return next;
}

/** The text under Check: "Blocked" or "Review", then every finding's message. Undefined without findings. */
export function checkLabel(entry: ArchiveEntry): { tone: "blocked" | "review"; text: string } | undefined {
  if (entry.findings.length === 0) return undefined;
  return {
    tone: isBlocked(entry) ? "blocked" : "review",
    text: entry.findings.map((finding) => finding.message).join(" · "),
  };
}
