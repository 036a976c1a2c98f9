import { useCallback, useRef } from "react";
import { runCommand, useShellEvent, type FileEntry } from "../bridge";
import { baseName, type RunBusy } from "../shared";
import type { TransferDirection } from "../transfers/model";

// The page's drop and the shell's list of dropped paths belong to one gesture when this close.
const SAME_DROP_MS = 3000;

function droppedPaths(payload: unknown): string[] {
  const paths = (payload as { paths?: unknown } | null)?.paths;
  return Array.isArray(paths) ? paths.filter((path): path is string => typeof path === "string") : [];
}

export interface DesktopDropOptions {
  connected: boolean;
  runBusy: RunBusy;
  notify: (message: string) => void;
  transferRows: (direction: TransferDirection, rows: readonly FileEntry[]) => void;
}

/**
 * Files dragged from the desktop onto the remote pane upload into its folder. The page's own drop
 * event says where the files landed but carries no paths; the shell's "vellart-file-drop" carries the
 * paths: the two are paired, whichever comes first. Each path is looked at without following links;
 * only regular files are uploaded (folders and links are said to be left out).
 */
export function useDesktopDrops({
  connected,
  runBusy,
  notify,
  transferRows,
}: DesktopDropOptions): () => void {
  const paths = useRef<{ paths: string[]; at: number } | undefined>(undefined);
  const landed = useRef<number | undefined>(undefined);

  const upload = useCallback(
    (dropped: readonly string[]) =>
      void runBusy("Reading dropped files", async () => {
        const rows: FileEntry[] = [];
        let left = 0;
        for (const path of dropped) {
          const tally = await runCommand("count_local", { path });
          if (tally.files === 1 && tally.folders === 0 && tally.links === 0)
            rows.push({ name: baseName(path), path, kind: "file", size: tally.bytes, modified: null });
          else left += 1;
        }
        if (left > 0)
          notify(
            `${left} dropped ${left === 1 ? "item is" : "items are"} not a file and stay where they are.`,
          );
        transferRows("upload", rows);
      }),
    [runBusy, notify, transferRows],
  );

  useShellEvent("vellart-file-drop", (payload) => {
    const now = Date.now();
    const found = droppedPaths(payload);
    if (landed.current !== undefined && now - landed.current < SAME_DROP_MS) {
      landed.current = undefined;
      if (connected && found.length > 0) upload(found);
      return;
    }
    paths.current = { paths: found, at: now };
  });

  return useCallback(() => {
    const now = Date.now();
    const waiting = paths.current;
    if (waiting && now - waiting.at < SAME_DROP_MS) {
      paths.current = undefined;
      if (connected && waiting.paths.length > 0) upload(waiting.paths);
      return;
    }
    landed.current = now;
  }, [connected, upload]);
}
