import { allFolderPaths, entriesBelow, treeRows, type TreeRow } from "./entryTree";
import { fileEntry, folderEntry } from "./testReports";

const ENTRIES = [
  fileEntry("docs/b.txt"),
  folderEntry("docs/"),
  fileEntry("docs/deep/c.txt"),
  fileEntry("top.txt"),
  fileEntry("docs/a.txt"),
  fileEntry("assets/x.png"),
];
const ALL = ENTRIES.map((_, index) => index);

/** "name/ count" for folders (open ones with "-"), "name #index" for entries, indented by depth. */
function shape(rows: TreeRow[]): string[] {
  return rows.map((row) =>
    row.kind === "folder"
      ? `${"  ".repeat(row.depth)}${row.expanded ? "-" : "+"}${row.name}/ ${row.count}${row.entry === undefined ? "" : ` #${row.entry}`}`
      : `${"  ".repeat(row.depth)}${row.name} #${row.entry}`,
  );
}

describe("treeRows", () => {
  it("shows folders first, then entries, each by name, with counts of everything below", () => {
    expect(shape(treeRows(ENTRIES, ALL, new Set()))).toEqual(["+assets/ 1", "+docs/ 3 #1", "top.txt #3"]);
    expect(shape(treeRows(ENTRIES, ALL, new Set(["docs", "docs/deep"])))).toEqual([
      "+assets/ 1",
      "-docs/ 3 #1",
      "  -deep/ 1",
      "    c.txt #2",
      "  a.txt #4",
      "  b.txt #0",
      "top.txt #3",
    ]);
  });

  it("counts and shows only the entries of the filter, and the folders that hold them", () => {
    expect(shape(treeRows(ENTRIES, [2, 3], new Set(["docs"])))).toEqual([
      "-docs/ 1",
      "  +deep/ 1",
      "top.txt #3",
    ]);
  });

  it("keeps names that are not plain paths as they are", () => {
    const odd = [fileEntry("/etc/passwd"), fileEntry("../../up.txt"), fileEntry("a//b")];
    expect(shape(treeRows(odd, [0, 1, 2], new Set(["..", "../..", "etc", "a"])))).toEqual([
      "-../ 1",
      "  -../ 1",
      "    up.txt #1",
      "-a/ 1",
      "  b #2",
      "-etc/ 1",
      "  passwd #0",
    ]);
  });
});

describe("folder helpers", () => {
  it("finds the entries below a folder and every folder path", () => {
    expect(entriesBelow(ENTRIES, ALL, "docs")).toEqual([0, 1, 2, 4]);
    expect(entriesBelow(ENTRIES, ALL, "docs/deep")).toEqual([2]);
    expect([...allFolderPaths(ENTRIES, ALL)].sort()).toEqual(["assets", "docs", "docs/deep"]);
  });
});
