import { useCallback, useRef, useState } from "react";
import type { FileEntry } from "../bridge";
import { useLatest } from "../shared";
import { NO_SELECTION, selectRow, type Selection } from "./selection";

export interface PaneState {
  /** The folder shown; empty until the first listing lands (the remote pane starts at "."). */
  path: string;
  entries: readonly FileEntry[];
  /** The chosen rows, by path; `selectedRows` gives them in the order the pane shows. */
  selection: Selection;
}

/**
 * One pane's folder, rows and selection, and its listing operation. Listings are not queued: each
 * call takes a new request number and only the newest call's answer lands, whatever order the
 * answers come back in. A failed listing changes nothing and passes its failure to the caller. A
 * listing clears the selection, except for the row it is asked to choose (a renamed or new item).
 */
export function usePaneListing(
  initialPath: string,
  read: (path: string) => Promise<FileEntry[]>,
  initialEntries: readonly FileEntry[] = [],
) {
  const [pane, setPane] = useState<PaneState>({
    path: initialPath,
    entries: initialEntries,
    selection: NO_SELECTION,
  });
  // The remote pane's start folder as an absolute path, once the server has said it.
  const [home, setHome] = useState<string>();
  const requestNumber = useRef(0);
  const reader = useLatest(read);

  const list = useCallback(
    async (path: string, choose?: string) => {
      const ticket = ++requestNumber.current;
      const entries = await reader.current(path);
      if (requestNumber.current !== ticket) return;
      const selection =
        choose !== undefined && entries.some((row) => row.path === choose)
          ? selectRow(NO_SELECTION, entries, choose, "only")
          : NO_SELECTION;
      setPane({ path, entries, selection });
    },
    [reader],
  );

  /** Shows the given folder and rows at once; any listing still under way will not land. */
  const show = useCallback((path: string, entries: readonly FileEntry[]) => {
    ++requestNumber.current;
    setPane({ path, entries, selection: NO_SELECTION });
  }, []);

  const setSelection = useCallback(
    (selection: Selection) =>
      setPane((current) => (current.selection === selection ? current : { ...current, selection })),
    [],
  );

  /** Chooses the one row. */
  const select = useCallback(
    (row: FileEntry) => setSelection(selectRow(NO_SELECTION, [row], row.path, "only")),
    [setSelection],
  );

  return { pane, home, setHome, list, show, select, setSelection, requestNumber };
}

export type PaneListing = ReturnType<typeof usePaneListing>;
