import type { FileEntry } from "../bridge";

/**
 * The rows chosen in one pane, by path, and the anchor a Shift+click extends from. Ranges are taken
 * in the order the pane shows its rows now (after sorting and filtering), never the listing's order.
 */
export interface Selection {
  readonly paths: ReadonlySet<string>;
  readonly anchor: string | undefined;
}

export const NO_SELECTION: Selection = { paths: new Set(), anchor: undefined };

/** How a click (or a key) chooses: the row alone, the row toggled in or out, or a range to it. */
export type SelectGesture = "only" | "toggle" | "range";

export function gestureOf(event: { ctrlKey: boolean; metaKey: boolean; shiftKey: boolean }): SelectGesture {
  if (event.shiftKey) return "range";
  if (event.ctrlKey || event.metaKey) return "toggle";
  return "only";
}

export function selectRow(
  selection: Selection,
  rows: readonly FileEntry[],
  path: string,
  gesture: SelectGesture,
): Selection {
  switch (gesture) {
    case "only":
      return { paths: new Set([path]), anchor: path };
    case "toggle": {
      const paths = new Set(selection.paths);
      if (paths.has(path)) paths.delete(path);
      else paths.add(path);
      return { paths, anchor: path };
    }
    case "range": {
      const to = rows.findIndex((row) => row.path === path);
      if (to < 0) return selection;
      const anchorIndex = rows.findIndex((row) => row.path === selection.anchor);
      // Without an anchor in view, a range starts at the row itself.
      const from = anchorIndex < 0 ? to : anchorIndex;
      const [low, high] = from <= to ? [from, to] : [to, from];
      return {
        paths: new Set(rows.slice(low, high + 1).map((row) => row.path)),
        anchor: anchorIndex < 0 ? path : selection.anchor,
      };
    }
  }
}

export function selectAll(selection: Selection, rows: readonly FileEntry[]): Selection {
  return { paths: new Set(rows.map((row) => row.path)), anchor: selection.anchor ?? rows[0]?.path };
}

/** Only the rows still shown stay chosen (a listing, a filter or the hidden-files switch changed). */
export function keepShown(selection: Selection, rows: readonly FileEntry[]): Selection {
  if (selection.paths.size === 0) return selection;
  const shown = rows.filter((row) => selection.paths.has(row.path)).map((row) => row.path);
  if (shown.length === selection.paths.size) return selection;
  return {
    paths: new Set(shown),
    anchor: shown.includes(selection.anchor ?? "") ? selection.anchor : undefined,
  };
}

/** The chosen rows in the order they are shown. */
export function selectedRows(selection: Selection, rows: readonly FileEntry[]): FileEntry[] {
  if (selection.paths.size === 0) return [];
  return rows.filter((row) => selection.paths.has(row.path));
}

/** "3 selected · 1.2 MB": the count, and the files' total size when any file is chosen. */
export function totalSize(rows: readonly FileEntry[]): number {
  return rows.reduce((sum, row) => (row.kind === "file" ? sum + row.size : sum), 0);
}
