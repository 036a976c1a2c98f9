import { useCallback, useState } from "react";
import type { RunBusy } from "../shared";
import { failureMessage, openFilesDialog, runCommand, type ArchiveReport } from "../bridge";
import { useFrameActions } from "../frame/FrameStore";
import { withRecent, type Segment } from "./pageRules";

/** The inspected archive: its local path and the back end's report on it. */
export interface Inspection {
  path: string;
  report: ArchiveReport;
}

/** The archive whose last inspection failed, and the back end's message. */
export interface OpenFailure {
  path: string;
  message: string;
}

export interface ArchiveInspection {
  inspection: Inspection | undefined;
  /** Set when the last inspection failed; the page says so in place of a report. */
  failure: OpenFailure | undefined;
  /** Paths of recently inspected archives, newest first; memory only. */
  recent: readonly string[];
  /** The page's segment, which the window's title follows. */
  segment: Segment;
  setSegment: (segment: Segment) => void;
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

/**
 * Frame state of the Archives page: the inspection (or the failure of the last one), the recent shelf
 * and the segment. A failed inspection clears the previous report, so that it is never shown as if
 * it were the archive just opened.
 */
export function useArchiveInspection({ runBusy, onOpening }: ArchiveInspectionOptions): ArchiveInspection {
  const { showView } = useFrameActions();
  const [inspection, setInspection] = useState<Inspection>();
  const [failure, setFailure] = useState<OpenFailure>();
  const [recent, setRecent] = useState<readonly string[]>([]);
  const [segment, setSegment] = useState<Segment>("Inspect");

  const inspectArchive = useCallback(
    async (path: string) => {
      try {
        const report = await runCommand("inspect_archive", { path });
        setInspection({ path, report });
        setFailure(undefined);
        setRecent((current) => withRecent(current, path));
        return report;
      } catch (error) {
        setInspection(undefined);
        setFailure({ path, message: failureMessage(error) });
        throw error;
      } finally {
        setSegment("Inspect");
        showView("Archives");
      }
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

  return { inspection, failure, recent, segment, setSegment, inspectArchive, openArchive };
}
