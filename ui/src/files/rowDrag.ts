import type { FileEntry } from "../bridge";

/**
 * The rows being dragged out of a pane, while a drag runs. A drag's data cannot be read until the drop,
 * and the page must know during the drag whether the pane under the pointer takes it; the rows never
 * leave the page, so they wait here rather than in the drag's data.
 */
let dragged: { remote: boolean; rows: readonly FileEntry[] } | undefined;

export function startRowDrag(remote: boolean, rows: readonly FileEntry[]): void {
  dragged = { remote, rows };
}

export function endRowDrag(): void {
  dragged = undefined;
}

/** The rows dragged from the other pane, if that is what is being dragged. */
export function rowsDraggedFrom(remote: boolean): readonly FileEntry[] | undefined {
  return dragged?.remote === remote ? dragged.rows : undefined;
}
