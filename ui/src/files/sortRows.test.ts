import type { FileEntry } from "../bridge";
import { ariaSort, nextSortOrder, parseSortOrder, sortRows, type SortOrder } from "./sortRows";

function row(name: string, kind: FileEntry["kind"], size: number, modified: number | null): FileEntry {
  return { name, path: `/d/${name}`, kind, size, modified };
}

// In the listing's order (folders first, names folded).
const rows = [
  row("Zeta", "directory", 0, 50),
  row("alpha", "directory", 0, 10),
  row("file10.txt", "file", 10, 300),
  row("file2.txt", "file", 2000, 100),
  row("link", "symlink", 0, null),
  row("same.txt", "file", 10, 100),
];

describe("sortRows", () => {
  it.each<[SortOrder, string[]]>([
    [undefined, ["Zeta", "alpha", "file10.txt", "file2.txt", "link", "same.txt"]],
    [
      { key: "name", direction: "ascending" },
      ["alpha", "Zeta", "file2.txt", "file10.txt", "link", "same.txt"],
    ],
    [
      { key: "name", direction: "descending" },
      ["Zeta", "alpha", "same.txt", "link", "file10.txt", "file2.txt"],
    ],
    // equal values fall back to the name, in either direction; folders stay first in both
    [
      { key: "size", direction: "ascending" },
      ["alpha", "Zeta", "link", "file10.txt", "same.txt", "file2.txt"],
    ],
    [
      { key: "size", direction: "descending" },
      ["alpha", "Zeta", "file2.txt", "file10.txt", "same.txt", "link"],
    ],
    // an unknown time sorts as the oldest
    [
      { key: "modified", direction: "ascending" },
      ["alpha", "Zeta", "link", "file2.txt", "same.txt", "file10.txt"],
    ],
    [
      { key: "modified", direction: "descending" },
      ["Zeta", "alpha", "file10.txt", "file2.txt", "same.txt", "link"],
    ],
  ])("%j", (order, names) => {
    expect(sortRows(rows, order).map((entry) => entry.name)).toEqual(names);
  });

  it("leaves the listing itself as it was", () => {
    const copy = [...rows];
    sortRows(rows, { key: "size", direction: "descending" });
    expect(rows).toEqual(copy);
  });
});

describe("column headings", () => {
  it("cycle ascending, descending, then the listing's order", () => {
    const first = nextSortOrder(undefined, "size");
    const second = nextSortOrder(first, "size");
    expect([first, second, nextSortOrder(second, "size")]).toEqual([
      { key: "size", direction: "ascending" },
      { key: "size", direction: "descending" },
      undefined,
    ]);
    expect(nextSortOrder(second, "name")).toEqual({ key: "name", direction: "ascending" });
  });

  it.each<[SortOrder, string, string]>([
    [undefined, "name", "none"],
    [{ key: "size", direction: "descending" }, "size", "descending"],
    [{ key: "size", direction: "descending" }, "name", "none"],
  ])("%j gives %s aria-sort %s", (order, key, expected) => {
    expect(ariaSort(order, key as "name")).toBe(expected);
  });

  it.each<[unknown, SortOrder]>([
    [
      { key: "modified", direction: "descending" },
      { key: "modified", direction: "descending" },
    ],
    [{ key: "owner", direction: "ascending" }, undefined],
    [{ key: "name", direction: "up" }, undefined],
    ["name", undefined],
    [null, undefined],
  ])("a stored %j is read as %j", (stored, expected) => {
    expect(parseSortOrder(stored)).toEqual(expected);
  });
});
