import type { FileEntry } from "../bridge";
import { entry } from "../test/entries";
import { menuItems, type MenuContext } from "./menuItems";

const folder = entry("/d", "src", "directory");
const file = entry("/d", "notes.txt", "file", 5);
const archive = entry("/d", "site.tar.gz", "file", 9);
const link = entry("/d", "current", "symlink");
const archiveLink = entry("/d", "latest.zip", "symlink");

const LOCAL: MenuContext = { remote: false, connected: true, busy: false, localFolder: true };
const REMOTE: MenuContext = { ...LOCAL, remote: true };
const AREA = ["New folder", "Copy path", "Refresh"];

describe("menuItems", () => {
  it.each<[string, FileEntry[], MenuContext, string[]]>([
    ["local folder", [folder], LOCAL, ["Open", "Rename", "Delete", ...AREA]],
    ["local file", [file], LOCAL, ["Open", "Upload", "Rename", "Delete", ...AREA]],
    ["local archive", [archive], LOCAL, ["Open", "Upload", "Inspect archive", "Rename", "Delete", ...AREA]],
    ["local link", [link], LOCAL, ["Rename", "Delete", ...AREA]],
    [
      "local link named like an archive",
      [archiveLink],
      LOCAL,
      ["Inspect archive", "Rename", "Delete", ...AREA],
    ],
    ["several local files", [file, archive], LOCAL, ["Upload", "Delete", ...AREA]],
    ["a file and a folder", [file, folder], LOCAL, ["Delete", ...AREA]],
    ["local empty area", [], LOCAL, AREA],
    ["remote folder", [folder], REMOTE, ["Open", "Rename", "Delete", ...AREA]],
    ["remote file", [file], REMOTE, ["Download", "Rename", "Delete", ...AREA]],
    ["remote archive", [archive], REMOTE, ["Download", "Rename", "Delete", ...AREA]],
    ["several remote files", [file, archive], REMOTE, ["Download", "Delete", ...AREA]],
    ["remote empty area", [], REMOTE, AREA],
  ])("%s", (_, rows, context, labels) => {
    expect(menuItems(rows, context).map((item) => item.label)).toEqual(labels);
  });

  it.each<[string, FileEntry[], MenuContext, string[]]>([
    ["nothing runs while busy but copying", [file], { ...LOCAL, busy: true }, ["Copy path"]],
    [
      "no upload without a connection",
      [file],
      { ...LOCAL, connected: false },
      ["Open", "Rename", "Delete", ...AREA],
    ],
    [
      "no download without a local folder",
      [file],
      { ...REMOTE, localFolder: false },
      ["Rename", "Delete", ...AREA],
    ],
  ])("%s", (_, rows, context, enabled) => {
    expect(
      menuItems(rows, context)
        .filter((item) => !item.disabled)
        .map((item) => item.label),
    ).toEqual(enabled);
  });
});
