import { useCallback, useEffect, useState } from "react";
import { SegmentedControl } from "../components/SegmentedControl";
import type { RunBusy } from "../shared";
import {
  failureMessage,
  chooseFolderDialog,
  openFilesDialog,
  runCommand,
  saveZipDialog,
  useShellEvent,
} from "../bridge";
import { ArchiveGlyph } from "./ArchiveGlyph";
import { ArchiveShelf } from "./ArchiveShelf";
import { CreateSegment } from "./CreateSegment";
import { withRow, withRows } from "./entryRules";
import { allFolderPaths } from "./entryTree";
import { ExtractDialog } from "./ExtractDialog";
import { ExtractedNotice } from "./ExtractedNotice";
import { InspectionView, type EntryLayout } from "./InspectionView";
import { OpenFailureView } from "./OpenFailureView";
import { dropAction, extractionDestination, withSources, type Segment } from "./pageRules";
import type { Inspection, OpenFailure } from "./useArchiveInspection";
import { UploadReview } from "./UploadReview";
import "./ArchivesPage.css";

export interface ArchivesPageProps {
  /** True while the Archives view shows and no dialog covers it. */
  visible: boolean;
  inspection: Inspection | undefined;
  /** Set when the last archive could not be opened; shown in place of a report. */
  failure: OpenFailure | undefined;
  segment: Segment;
  onSegment: (segment: Segment) => void;
  /** The open-archive flow: the given archive, else one chosen with the file dialog. */
  inspect: (path?: string) => void;
  recent: readonly string[];
  busy: boolean;
  start: RunBusy;
  /** An archive upload waits here for the user's decision. */
  uploadPending: boolean;
  /** Opens the transfer dialog for the pending upload. */
  approve: () => void;
  /** Drops the pending upload. */
  cancel: () => void;
  /** Paths handed over by "Add to archive"; a new, non-empty list replaces the create sources. */
  initialSources: readonly string[];
  notify: (message: string) => void;
}

const CAPTIONS: Record<Segment, string> = {
  Inspect: "Look inside an archive before it goes anywhere.",
  Create: "Create a ZIP from local files and folders.",
};

/** The shell reports dropped files as {"paths": [...]}; anything else carries no paths. */
function droppedPaths(payload: unknown): string[] {
  const paths = (payload as { paths?: unknown } | null)?.paths;
  return Array.isArray(paths) ? paths.filter((path): path is string => typeof path === "string") : [];
}

/**
 * The Archives view. The frame keeps it mounted while other views show, so that what the user set up
 * here survives a change of view; it is hidden then.
 */
export function ArchivesPage(props: ArchivesPageProps) {
  const { inspection, busy, start, notify, uploadPending, segment, onSegment: setSegment } = props;

  const [selection, setSelection] = useState<ReadonlySet<number>>(() => new Set());
  const [flaggedOnly, setFlaggedOnly] = useState(false);
  const [layout, setLayout] = useState<EntryLayout>("List");
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(() => new Set());
  const [extracted, setExtracted] = useState<{ destination: string; entries: number }>();
  const [destination, setDestination] = useState("");
  const [extractFailure, setExtractFailure] = useState<string>();
  const [sources, setSources] = useState<readonly string[]>([]);

  // Changes handed over by the frame are applied while rendering, so nothing of the previous state
  // is ever drawn with the new inspection.
  const [shownInspection, setShownInspection] = useState(inspection);
  if (inspection !== shownInspection) {
    setShownInspection(inspection);
    setSelection(new Set());
    setFlaggedOnly(false);
    setExpanded(new Set());
    setExtracted(undefined);
    setDestination("");
    setExtractFailure(undefined);
  }
  const [handedSources, setHandedSources] = useState(props.initialSources);
  if (props.initialSources !== handedSources) {
    setHandedSources(props.initialSources);
    if (props.initialSources.length > 0) setSources(props.initialSources);
  }
  // A pending upload brings its review forward.
  useEffect(() => {
    if (uploadPending) setSegment("Inspect");
  }, [uploadPending, setSegment]);

  // Stable, so that a row redraws only when its own box changes.
  const entries = inspection?.report.entries;
  const selectRow = useCallback(
    (index: number, selected: boolean) => {
      if (entries) setSelection((current) => withRow(current, entries, index, selected));
    },
    [entries],
  );
  const selectRows = useCallback(
    (rows: readonly number[], selected: boolean) =>
      setSelection((current) => withRows(current, rows, selected)),
    [],
  );

  useShellEvent("vellart-file-drop", (payload) => {
    const action = dropAction(
      { visible: props.visible, busy, extracting: destination !== "", uploadPending, segment },
      droppedPaths(payload),
    );
    if (action.kind === "add") setSources((current) => withSources(current, action.paths));
    else if (action.kind === "one-at-a-time") notify("Drop one archive at a time to inspect it.");
    else if (action.kind === "inspect") props.inspect(action.path);
  });

  const chooseDestination = () =>
    void start("Choosing destination", async () => {
      if (!inspection) return;
      const folder = await chooseFolderDialog();
      if (folder === undefined) return;
      setExtractFailure(undefined);
      setDestination(extractionDestination(inspection.path, folder));
    });

  const extract = () =>
    void start("Extracting selection", async () => {
      if (!inspection) return;
      try {
        const written = await runCommand("extract_archive", {
          path: inspection.path,
          destination,
          selectedIndices: [...selection].sort((a, b) => a - b),
          reviewedSha256: inspection.report.sha256,
        });
        setDestination("");
        setExtractFailure(undefined);
        setExtracted({ destination: written.destination, entries: written.entries });
        notify(`Extracted ${written.entries} entries to ${written.destination}`);
      } catch (failure) {
        setExtractFailure(failureMessage(failure));
        throw failure;
      }
    });

  const openExtracted = () =>
    void start("Opening folder", async () => {
      if (extracted) await runCommand("open_local_folder", { path: extracted.destination });
    });

  const toggleFolder = (path: string) =>
    setExpanded((current) => {
      const next = new Set(current);
      if (!next.delete(path)) next.add(path);
      return next;
    });

  const closeExtract = () => {
    if (busy) return;
    setDestination("");
    setExtractFailure(undefined);
  };

  const addFiles = () =>
    void start("Choosing files", async () => {
      const paths = await openFilesDialog({ multiple: true });
      if (paths) setSources((current) => withSources(current, paths));
    });

  const addFolder = () =>
    void start("Choosing folder", async () => {
      const folder = await chooseFolderDialog();
      if (folder !== undefined) setSources((current) => withSources(current, [folder]));
    });

  const createZip = () =>
    void start("Creating ZIP", async () => {
      const path = await saveZipDialog();
      if (path === undefined) return;
      await runCommand("create_zip", { sources: [...sources], destination: path });
      notify(`Created ${path}`);
      setSources([]);
    });

  return (
    <div className="archives-page">
      <h1 className="visually-hidden">Archives</h1>
      <div className="archives-subbar">
        <SegmentedControl
          label="Archive task"
          segments={[
            { value: "Inspect", label: "Inspect" },
            { value: "Create", label: "Create", disabled: uploadPending },
          ]}
          value={segment}
          onChange={setSegment}
        />
        <p className="archives-caption">{CAPTIONS[segment]}</p>
      </div>

      {segment === "Inspect" ? (
        <div className="inspect-segment">
          <ArchiveShelf recent={props.recent} current={inspection?.path} busy={busy} onOpen={props.inspect} />
          <div className="inspect-main">
            {uploadPending && <UploadReview busy={busy} onCancel={props.cancel} onApprove={props.approve} />}
            {extracted && (
              <ExtractedNotice
                destination={extracted.destination}
                entries={extracted.entries}
                busy={busy}
                onOpenFolder={openExtracted}
                onDismiss={() => setExtracted(undefined)}
              />
            )}
            {inspection ? (
              <InspectionView
                inspection={inspection}
                selection={selection}
                flaggedOnly={flaggedOnly}
                layout={layout}
                expanded={expanded}
                busy={busy}
                onFilter={setFlaggedOnly}
                onLayout={setLayout}
                onRows={selectRows}
                onRow={selectRow}
                onToggle={toggleFolder}
                onExpandAll={() =>
                  setExpanded(
                    allFolderPaths(
                      inspection.report.entries,
                      inspection.report.entries.map((_, index) => index),
                    ),
                  )
                }
                onCollapseAll={() => setExpanded(new Set())}
                onExtract={chooseDestination}
              />
            ) : props.failure ? (
              <OpenFailureView failure={props.failure} busy={busy} onOpen={() => props.inspect()} />
            ) : (
              <div className="archives-empty">
                <ArchiveGlyph large />
                <h2>Inspect an archive</h2>
                <p>Open a local ZIP or TAR to check paths, links and sizes before extracting.</p>
                <button
                  type="button"
                  className="button button-primary"
                  disabled={busy}
                  onClick={() => props.inspect()}
                >
                  Open an archive
                </button>
              </div>
            )}
          </div>
        </div>
      ) : (
        <CreateSegment
          sources={sources}
          busy={busy}
          onAddFiles={addFiles}
          onAddFolder={addFolder}
          onRemove={(path) => setSources((current) => current.filter((item) => item !== path))}
          onCreate={createZip}
        />
      )}

      {destination !== "" && inspection && (
        <ExtractDialog
          destination={destination}
          count={selection.size}
          busy={busy}
          failure={extractFailure}
          onExtract={extract}
          onClose={closeExtract}
        />
      )}
    </div>
  );
}
