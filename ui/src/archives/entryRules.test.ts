import {
  allSelected,
  checkLabel,
  eligibleRows,
  verdictOf,
  visibleRows,
  withRow,
  withRows,
} from "./entryRules";
import { EXECUTABLE, fileEntry, manyEntries, reportOf, TRAVERSAL } from "./testReports";

describe("the verdict", () => {
  it.each([
    [
      "a blocked entry, even beside warnings",
      [fileEntry("../x", [TRAVERSAL]), fileEntry("run.sh", [EXECUTABLE])],
      "blocked",
    ],
    ["warnings only", [fileEntry("run.sh", [EXECUTABLE]), fileEntry("a.txt")], "review"],
    ["no findings", [fileEntry("a.txt")], "clean"],
    ["no entries", [], "clean"],
  ])("with %s is %s", (_, entries, verdict) => {
    expect(verdictOf(reportOf(entries))).toBe(verdict);
  });

  it("labels the Check column with the tone and every message", () => {
    expect(checkLabel(fileEntry("a.txt"))).toBeUndefined();
    expect(checkLabel(fileEntry("../run.sh", [EXECUTABLE, TRAVERSAL]))).toEqual({
      tone: "blocked",
      text: "Executable or script; review before opening · Path escapes the extraction folder",
    });
    expect(checkLabel(fileEntry("run.sh", [EXECUTABLE]))?.tone).toBe("review");
  });
});

describe("rows and selection", () => {
  // 400 entries: 3 flagged for review (one of them beyond the first page), 2 blocked.
  const entries = manyEntries(400, {
    5: fileEntry("../escape", [TRAVERSAL]),
    7: fileEntry("run.sh", [EXECUTABLE]),
    200: fileEntry("late.sh", [EXECUTABLE]),
    320: fileEntry("../../later", [TRAVERSAL]),
    399: fileEntry("last.exe", [EXECUTABLE]),
  });

  it("the heading box takes every eligible row of the filter, drawn or not, and never a blocked one", () => {
    const all = visibleRows(entries, false);
    expect(all).toHaveLength(400);
    const eligible = eligibleRows(entries, all);
    expect(eligible).toHaveLength(398);
    expect(eligible).not.toContain(5);
    expect(eligible).not.toContain(320);

    const everything = withRows(new Set(), eligible, true);
    expect(everything.size).toBe(398);
    expect(allSelected(eligible, everything)).toBe(true);
    expect(withRows(everything, eligible, false).size).toBe(0);
  });

  it("with Flagged, the heading box selects the flagged entries that are not blocked and keeps other choices", () => {
    const flagged = visibleRows(entries, true);
    expect(flagged).toEqual([5, 7, 200, 320, 399]);
    const eligible = eligibleRows(entries, flagged);
    expect(eligible).toEqual([7, 200, 399]);

    const before = new Set([10]);
    const ticked = withRows(before, eligible, true);
    expect([...ticked].sort((a, b) => a - b)).toEqual([7, 10, 200, 399]);
    expect(allSelected(eligible, ticked)).toBe(true);
    expect(
      allSelected(
        visibleRows(entries, false).filter((index) => index !== 5 && index !== 320),
        ticked,
      ),
    ).toBe(false);
    expect([...withRows(ticked, eligible, false)]).toEqual([10]);
  });

  it("the heading box is not ticked when no row is eligible", () => {
    const blockedOnly = [fileEntry("../x", [TRAVERSAL])];
    expect(allSelected(eligibleRows(blockedOnly, visibleRows(blockedOnly, false)), new Set())).toBe(false);
    expect(allSelected([], new Set([1]))).toBe(false);
  });

  it("a row's box adds and removes its entry, but never adds a blocked one", () => {
    expect([...withRow(new Set(), entries, 7, true)]).toEqual([7]);
    expect([...withRow(new Set(), entries, 5, true)]).toEqual([]);
    expect([...withRow(new Set([5, 7]), entries, 7, false)]).toEqual([5]);
  });
});
