import { useCallback, useState } from "react";
import type { RunBusy } from "../shared";
import { openFilesDialog, runCommand, type ArchiveReport } from "../bridge";
import { useFrameActions } from "../frame/FrameStore";
import { withRecent } from "./pageRules";

/** The inspected archive: its local path and the back end's report on it. */
export interface Inspection {
  path: string;
  report: ArchiveReport;
}

export interface ArchiveInspection {
  inspection: Inspection | undefined;
  /** Paths of recently inspected archives, newest first; memory only. */
  recent: readonly string[];
  /** Inspects an archive and shows it on the Archives page; fails with the back end's message. */
  inspectArchive: (path: string) => Promise<ArchiveReport>;
  /** The open-archive flow: the given path, else one chosen with the file dialog. */
  openArchive: (path?: string) => Promise<void>;
}

export interface ArchiveInspectionOptions {
  runBusy: RunBusy;
  /** Called with the archive about to be opened, before it is inspected (drops an unrelated pending upload). */
  onOpening?: (path: string) => void;
}

/** Frame state of the Archives page: the inspection and the recent shelf, changed only by inspecting. */
export function useArchiveInspection({ runBusy, onOpening }: ArchiveInspectionOptions): ArchiveInspection {
  const { showView } = useFrameActions();
  const [inspection, setInspection] = useState<Inspection>();
  const [recent, setRecent] = useState<readonly string[]>([]);

  const inspectArchive = useCallback(
    async (path: string) => {
      const report = await runCommand("inspect_archive", { path });
      setInspection({ path, report });
      setRecent((current) => withRecent(current, path));
      showView("Archives");
      return report;
    },
    [showView],
  );

  const openArchive = useCallback(
    (path?: string) =>
      runBusy("Opening archive", async () => {
        const chosen = path ?? (await openFilesDialog({ archive: true }))?.[0];
        if (chosen === undefined) return;
        onOpening?.(chosen);
        await inspectArchive(chosen);
      }),
    [runBusy, inspectArchive, onOpening],
  );

  return { inspection, recent, inspectArchive, openArchive };
}
