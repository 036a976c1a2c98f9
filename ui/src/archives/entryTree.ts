import type { ArchiveEntry } from "../bridge";

/** A row of the folder tree: a folder (made from the entries' paths, or an entry of its own) or an entry. */
export type TreeRow =
  | {
      kind: "folder";
      /** The folder's path in the archive: its names joined with "/". */
      path: string;
      name: string;
      depth: number;
      /** Entries below the folder, at any depth, under the current filter. */
      count: number;
      /** The archive's own entry for this folder, when it has one. */
      entry: number | undefined;
      expanded: boolean;
    }
  | { kind: "entry"; entry: number; name: string; depth: number };

interface FolderNode {
  path: string;
  name: string;
  entry: number | undefined;
  folders: Map<string, FolderNode>;
  files: { entry: number; name: string }[];
  count: number;
}

function folderNode(path: string, name: string): FolderNode {
  return { path, name, entry: undefined, folders: new Map(), files: [], count: 0 };
}

/** The names of an entry's path: split at "/", empty names dropped. */
function pathNames(name: string): string[] {
  return name.split("/").filter((piece) => piece !== "");
}

function byName(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

/**
 * The tree of the given entries (indices into `entries`, in archive order): folders first, then
 * entries, each by name. A folder shows its children only when its path is in `expanded`.
 */
export function treeRows(
  entries: readonly ArchiveEntry[],
  indices: readonly number[],
  expanded: ReadonlySet<string>,
): TreeRow[] {
  const root = folderNode("", "");
  for (const index of indices) {
    const entry = entries[index];
    if (!entry) continue;
    const names = pathNames(entry.name);
    const isFolder = entry.entryType === "directory" && names.length > 0;
    const folderNames = isFolder ? names : names.slice(0, -1);
    let node = root;
    node.count += 1;
    for (const name of folderNames) {
      const path = node.path === "" ? name : `${node.path}/${name}`;
      let child = node.folders.get(name);
      if (!child) {
        child = folderNode(path, name);
        node.folders.set(name, child);
      }
      node = child;
      node.count += 1;
    }
    if (isFolder) {
      // The folder's own entry is not one of the entries below it.
      node.count -= 1;
      node.entry ??= index;
    } else {
      node.files.push({ entry: index, name: names.at(-1) ?? entry.name });
    }
  }

  const rows: TreeRow[] = [];
  const walk = (node: FolderNode, depth: number) => {
    for (const folder of [...node.folders.values()].sort((a, b) => byName(a.name, b.name))) {
      const open = expanded.has(folder.path);
      rows.push({
        kind: "folder",
        path: folder.path,
        name: folder.name,
        depth,
        count: folder.count,
        entry: folder.entry,
        expanded: open,
      });
      if (open) walk(folder, depth + 1);
    }
    for (const file of [...node.files].sort((a, b) => byName(a.name, b.name) || a.entry - b.entry)) {
      rows.push({ kind: "entry", entry: file.entry, name: file.name, depth });
    }
  };
  walk(root, 0);
  return rows;
}

/** The entries below a folder path (and its own), among the given indices. */
export function entriesBelow(
  entries: readonly ArchiveEntry[],
  indices: readonly number[],
  folderPath: string,
): number[] {
  const prefix = pathNames(folderPath).join("/");
  return indices.filter((index) => {
    const entry = entries[index];
    if (!entry) return false;
    const path = pathNames(entry.name).join("/");
    return path === prefix || path.startsWith(`${prefix}/`);
  });
}

/** Every folder path of the given entries, for "expand all". */
export function allFolderPaths(entries: readonly ArchiveEntry[], indices: readonly number[]): Set<string> {
  const paths = new Set<string>();
  for (const index of indices) {
    const entry = entries[index];
    if (!entry) continue;
    const names = pathNames(entry.name);
    const folderCount = entry.entryType === "directory" ? names.length : names.length - 1;
    for (let depth = 1; depth <= folderCount; depth += 1) paths.add(names.slice(0, depth).join("/"));
  }
  return paths;
}
