import { useCallback, useState } from "react";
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
import { ROWS_PER_PAGE, withRow, withRows } from "./entryRules";
import { ExtractDialog } from "./ExtractDialog";
import { InspectionView } from "./InspectionView";
import { dropAction, extractionDestination, withSources, type Segment } from "./pageRules";
import type { Inspection } from "./useArchiveInspection";
import { UploadReview } from "./UploadReview";
import "./ArchivesPage.css";

export interface ArchivesPageProps {
  /** True while the Archives view shows and no dialog covers it. */
  visible: boolean;
  inspection: Inspection | undefined;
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
  const { inspection, busy, start, notify, uploadPending } = props;

  const [segment, setSegment] = useState<Segment>("Inspect");
  const [selection, setSelection] = useState<ReadonlySet<number>>(() => new Set());
  const [flaggedOnly, setFlaggedOnly] = useState(false);
  const [rowsShown, setRowsShown] = useState(ROWS_PER_PAGE);
  const [destination, setDestination] = useState("");
  const [extractFailure, setExtractFailure] = useState<string>();
  const [sources, setSources] = useState<readonly string[]>([]);

  // Changes handed over by the frame are applied while rendering, so nothing of the previous state
  // is ever drawn with the new inspection.
  const [shownInspection, setShownInspection] = useState(inspection);
  if (inspection !== shownInspection) {
    setShownInspection(inspection);
    setSegment("Inspect");
    setSelection(new Set());
    setFlaggedOnly(false);
    setRowsShown(ROWS_PER_PAGE);
    setDestination("");
    setExtractFailure(undefined);
  }
  const [handedSources, setHandedSources] = useState(props.initialSources);
  if (props.initialSources !== handedSources) {
    setHandedSources(props.initialSources);
    if (props.initialSources.length > 0) {
      setSources(props.initialSources);
      // A pending upload keeps its review on screen; the list waits under Create.
      if (!uploadPending) setSegment("Create");
    }
  }
  const [wasPending, setWasPending] = useState(uploadPending);
  if (uploadPending !== wasPending) {
    setWasPending(uploadPending);
    if (uploadPending) setSegment("Inspect");
  }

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
        notify(`Extracted ${written.entries} entries to ${written.destination}`);
      } catch (failure) {
        setExtractFailure(failureMessage(failure));
        throw failure;
      }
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
            {inspection ? (
              <InspectionView
                inspection={inspection}
                selection={selection}
                flaggedOnly={flaggedOnly}
                rowsShown={rowsShown}
                busy={busy}
                onFilter={(flagged) => {
                  setFlaggedOnly(flagged);
                  setRowsShown(ROWS_PER_PAGE);
                }}
                onHeading={selectRows}
                onRow={selectRow}
                onShowMore={() => setRowsShown((shown) => shown + ROWS_PER_PAGE)}
                onExtract={chooseDestination}
              />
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
