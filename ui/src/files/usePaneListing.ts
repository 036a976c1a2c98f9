import { useCallback, useRef, useState } from "react";
import type { FileEntry } from "../bridge";
import { useLatest } from "../shared";

export interface PaneState {
  /** The folder shown; empty until the first listing lands (the remote pane starts at "."). */
  path: string;
  entries: readonly FileEntry[];
  selected: FileEntry | undefined;
}

/**
 * One pane's folder, rows and selection, and its listing operation. Listings are not queued: each
 * call takes a new request number and only the newest call's answer lands, whatever order the
 * answers come back in. A failed listing changes nothing and passes its failure to the caller.
 */
export function usePaneListing(
  initialPath: string,
  read: (path: string) => Promise<FileEntry[]>,
  initialEntries: readonly FileEntry[] = [],
) {
  const [pane, setPane] = useState<PaneState>({
    path: initialPath,
    entries: initialEntries,
    selected: undefined,
  });
  const requestNumber = useRef(0);
  const reader = useLatest(read);

  const list = useCallback(
    async (path: string) => {
      const ticket = ++requestNumber.current;
      const entries = await reader.current(path);
      if (requestNumber.current === ticket) setPane({ path, entries, selected: undefined });
    },
    [reader],
  );

  /** Shows the given folder and rows at once; any listing still under way will not land. */
  const show = useCallback((path: string, entries: readonly FileEntry[]) => {
    ++requestNumber.current;
    setPane({ path, entries, selected: undefined });
  }, []);

  const select = useCallback((row: FileEntry) => setPane((current) => ({ ...current, selected: row })), []);

  return { pane, list, show, select, requestNumber };
}

export type PaneListing = ReturnType<typeof usePaneListing>;
