import type { ArchiveEntry, ArchiveReport, Finding } from "../bridge";

export const TRAVERSAL: Finding = {
  severity: "danger",
  code: "path-traversal",
  message: "Path escapes the extraction folder",
};
export const DOTS: Finding = {
  severity: "danger",
  code: "ambiguous-name",
  message: "Name ends with a dot or space",
};
export const EXECUTABLE: Finding = {
  severity: "warning",
  code: "executable",
  message: "Executable or script; review before opening",
};

export function fileEntry(name: string, findings: Finding[] = [], size = 1536): ArchiveEntry {
  return { name, entryType: "file", size, compressedSize: null, findings, modified: null };
}

export function folderEntry(name: string): ArchiveEntry {
  return { name, entryType: "directory", size: 0, compressedSize: null, findings: [], modified: null };
}

/** A report with its counts computed the way the back end computes them. */
export function reportOf(entries: ArchiveEntry[], format = "ZIP", sha256 = "ab".repeat(32)): ArchiveReport {
  return {
    format,
    entries,
    unsafeEntries: entries.filter((entry) => entry.findings.some((finding) => finding.severity === "danger"))
      .length,
    warningEntries: entries.filter((entry) =>
      entry.findings.some((finding) => finding.severity === "warning"),
    ).length,
    totalBytes: entries.reduce((sum, entry) => sum + entry.size, 0),
    sha256,
  };
}

/** `count` safe files named file-000.txt…, with the given entries put at their indices. */
export function manyEntries(count: number, special: Record<number, ArchiveEntry> = {}): ArchiveEntry[] {
  return Array.from(
    { length: count },
    (_, index) => special[index] ?? fileEntry(`file-${String(index).padStart(3, "0")}.txt`),
  );
}
