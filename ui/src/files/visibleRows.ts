import type { FileEntry } from "../bridge";

/**
 * The rows a pane shows, in the back end's order: names beginning with "." only when hidden files
 * are shown, and only names that contain the search text, compared in lower case.
 */
export function visibleRows(
  entries: readonly FileEntry[],
  showHidden: boolean,
  search: string,
): readonly FileEntry[] {
  const needle = search.toLowerCase();
  if (showHidden && needle === "") return entries;
  return entries.filter(
    (entry) =>
      (showHidden || !entry.name.startsWith(".")) &&
      (needle === "" || entry.name.toLowerCase().includes(needle)),
  );
}

export function itemCount(count: number): string {
  return `${count} ${count === 1 ? "item" : "items"}`;
}
