import type { FileEntry, FolderTally } from "../bridge";

/** The Files view's dialogs in the frame's dialog slot: naming an item, and confirming a deletion. */
export type FileActionDialog =
  | {
      kind: "name";
      purpose: "rename" | "newFolder";
      remote: boolean;
      /** The folder the item is (or will be) in. */
      folder: string;
      /** The item renamed; none for a new folder. */
      row?: FileEntry;
    }
  | {
      kind: "delete";
      remote: boolean;
      folder: string;
      rows: readonly FileEntry[];
      /** Everything inside the rows, counted without following links. */
      tally: FolderTally;
    };

function counted(count: number, one: string, many: string): string | undefined {
  return count === 0 ? undefined : `${count} ${count === 1 ? one : many}`;
}

/** "2 files, 1 folder and 1 link"; "nothing else" when all are zero. */
export function describeTally(tally: FolderTally): string {
  const parts = [
    counted(tally.files, "file", "files"),
    counted(tally.folders, "folder", "folders"),
    counted(tally.links, "link", "links"),
  ].filter((part): part is string => part !== undefined);
  if (parts.length === 0) return "nothing else";
  if (parts.length === 1) return parts[0] ?? "";
  return `${parts.slice(0, -1).join(", ")} and ${parts.at(-1) ?? ""}`;
}

/** Adds up the tallies of several items. */
export function addTallies(tallies: readonly FolderTally[]): FolderTally {
  return tallies.reduce(
    (sum, tally) => ({
      files: sum.files + tally.files,
      folders: sum.folders + tally.folders,
      links: sum.links + tally.links,
      bytes: sum.bytes + tally.bytes,
    }),
    { files: 0, folders: 0, links: 0, bytes: 0 },
  );
}
