import type { FileEntry } from "../bridge";
import { entry } from "../test/entries";
import {
  NO_SELECTION,
  keepShown,
  selectAll,
  selectRow,
  selectedRows,
  totalSize,
  type SelectGesture,
  type Selection,
} from "./selection";
import { sortRows } from "./sortRows";
import { visibleRows } from "./visibleRows";

const rows: FileEntry[] = [
  entry("/d", "src", "directory"),
  entry("/d", "b.txt", "file", 300),
  entry("/d", "a.txt", "file", 100),
  entry("/d", ".env", "file", 7),
  entry("/d", "c.txt", "file", 200),
];

type Step = ["click", string, SelectGesture] | ["all"] | ["clear"];

function run(steps: Step[], shown: readonly FileEntry[]): Selection {
  return steps.reduce<Selection>((selection, step) => {
    if (step[0] === "all") return selectAll(selection, shown);
    if (step[0] === "clear") return NO_SELECTION;
    return selectRow(selection, shown, `/d/${step[1]}`, step[2]);
  }, NO_SELECTION);
}

const names = (selection: Selection, shown: readonly FileEntry[]) =>
  selectedRows(selection, shown).map((row) => row.name);

describe("selection in the order the pane shows", () => {
  const listed = visibleRows(rows, false, "");
  const bySize = sortRows(listed, { key: "size", direction: "descending" });
  const filtered = visibleRows(rows, false, "t");

  it.each<[string, readonly FileEntry[], Step[], string[]]>([
    ["a click chooses one row", listed, [["click", "a.txt", "only"]], ["a.txt"]],
    [
      "a second click replaces it",
      listed,
      [
        ["click", "a.txt", "only"],
        ["click", "src", "only"],
      ],
      ["src"],
    ],
    [
      "Ctrl+click adds and removes",
      listed,
      [
        ["click", "b.txt", "only"],
        ["click", "c.txt", "toggle"],
        ["click", "src", "toggle"],
        ["click", "b.txt", "toggle"],
      ],
      ["src", "c.txt"],
    ],
    [
      "Shift+click takes the range from the anchor",
      listed,
      [
        ["click", "b.txt", "only"],
        ["click", "c.txt", "range"],
      ],
      ["b.txt", "a.txt", "c.txt"],
    ],
    [
      "a range runs backwards too",
      listed,
      [
        ["click", "c.txt", "only"],
        ["click", "b.txt", "range"],
      ],
      ["b.txt", "a.txt", "c.txt"],
    ],
    [
      "a new range replaces the last one from the same anchor",
      listed,
      [
        ["click", "a.txt", "only"],
        ["click", "c.txt", "range"],
        ["click", "src", "range"],
      ],
      ["src", "b.txt", "a.txt"],
    ],
    ["Shift+click without an anchor takes the row alone", listed, [["click", "c.txt", "range"]], ["c.txt"]],
    // sorted by size, largest first: b (300), c (200), a (100) after the folder
    [
      "a range follows the sorted order",
      bySize,
      [
        ["click", "src", "only"],
        ["click", "c.txt", "range"],
      ],
      ["src", "b.txt", "c.txt"],
    ],
    // the filter "t" shows the three .txt files only
    [
      "a range skips what the filter hides",
      filtered,
      [
        ["click", "b.txt", "only"],
        ["click", "c.txt", "range"],
      ],
      ["b.txt", "a.txt", "c.txt"],
    ],
    ["Ctrl+A takes every shown row", filtered, [["all"]], ["b.txt", "a.txt", "c.txt"]],
    ["Ctrl+A leaves hidden names out", listed, [["all"]], ["src", "b.txt", "a.txt", "c.txt"]],
    ["Escape clears", listed, [["click", "a.txt", "only"], ["all"], ["clear"]], []],
  ])("%s", (_, shown, steps, expected) => {
    expect(names(run(steps, shown), shown)).toEqual(expected);
  });

  it("keeps only the chosen rows that are still shown when the filter changes", () => {
    const chosen = run([["all"]], listed);
    const kept = keepShown(chosen, filtered);
    expect([...kept.paths]).toEqual(["/d/b.txt", "/d/a.txt", "/d/c.txt"]);
    expect(kept.anchor).toBeUndefined();
    expect(keepShown(kept, filtered)).toBe(kept);
  });

  it("adds up the sizes of the chosen files, not of folders", () => {
    expect(totalSize(selectedRows(run([["all"]], listed), listed))).toBe(600);
  });
});
