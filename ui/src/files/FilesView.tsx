import { useMemo, type ReactNode } from "react";
import type { FileEntry } from "../bridge";
import { OutsideName } from "../components/OutsideName";
import { visibleName } from "../components/visibleName";
import { formatSize, isArchiveName } from "../shared";
import type { TransferDirection } from "../transfers/model";
import { FilePane } from "./FilePane";
import type { MenuCommand } from "./menuItems";
import { selectedRows, totalSize, type Selection } from "./selection";
import { TransferButton } from "./TransferButton";
import type { PaneState } from "./usePaneListing";
import "./FilesView.css";

export interface FilesViewProps {
  local: PaneState;
  remote: PaneState;
  /** The server's start folder, as an absolute path once known. */
  remoteHome?: string | undefined;
  busy: boolean;
  connected: boolean;
  search: string;
  showHidden: boolean;
  onLocalSelection: (selection: Selection) => void;
  onRemoteSelection: (selection: Selection) => void;
  onOpenLocal: (row: FileEntry) => void;
  onOpenRemote: (row: FileEntry) => void;
  onReadLocal: (path: string) => void;
  onReadRemote: (path: string) => void;
  onGoLocal: (path: string) => Promise<string | undefined>;
  onGoRemote: (path: string) => Promise<string | undefined>;
  onChooseLocal: () => void;
  onConnect: () => void;
  onCommand: (remote: boolean, command: MenuCommand, rows: readonly FileEntry[]) => void;
  onInspectArchive: (path: string) => void;
  onAddToArchive: (paths: readonly string[]) => void;
  /** Starts transfers of the given rows (the selection, or rows dragged onto the other pane). */
  onTransfer?: (direction: TransferDirection, rows: readonly FileEntry[]) => void;
  /** Files from the desktop dropped onto the remote pane. */
  onDesktopDrop?: () => void;
  /** The transfer queue's dock, under the panes. */
  dock?: ReactNode;
}

/** The local and remote panes side by side, the transfer buttons between them, the selected strip. */
export function FilesView(props: FilesViewProps) {
  const { local, remote, busy, connected, onTransfer } = props;
  const localChosen = useMemo(() => selectedRows(local.selection, local.entries), [local]);
  const remoteChosen = useMemo(() => selectedRows(remote.selection, remote.entries), [remote]);
  // Files and folders travel; links are left where they are (a batch's plan lists them as skipped).
  const localFiles = localChosen.filter((row) => row.kind !== "symlink");
  const remoteFiles = remoteChosen.filter((row) => row.kind !== "symlink");

  return (
    <div className="files-view">
      <div className="panes">
        <FilePane
          path={local.path}
          entries={local.entries}
          selection={local.selection}
          onSelection={props.onLocalSelection}
          onOpen={props.onOpenLocal}
          onRead={props.onReadLocal}
          onGo={props.onGoLocal}
          onChoose={props.onChooseLocal}
          onCommand={(command, rows) => props.onCommand(false, command, rows)}
          onDropRows={onTransfer && connected ? (rows) => onTransfer("download", rows) : undefined}
          busy={busy}
          filter={props.search}
          showHidden={props.showHidden}
          connected={connected}
        />
        <div className="transfer-buttons">
          <TransferButton
            arrow="→"
            label="Upload selected local file"
            files={localFiles}
            allowed={!busy && connected}
            onTransfer={onTransfer && ((rows) => onTransfer("upload", rows))}
          />
          <TransferButton
            arrow="←"
            label="Download selected remote file"
            files={remoteFiles}
            allowed={!busy && local.path !== "" && connected}
            onTransfer={onTransfer && ((rows) => onTransfer("download", rows))}
          />
        </div>
        <FilePane
          remote
          path={remote.path}
          home={props.remoteHome}
          entries={remote.entries}
          selection={remote.selection}
          onSelection={props.onRemoteSelection}
          onOpen={props.onOpenRemote}
          onRead={props.onReadRemote}
          onGo={props.onGoRemote}
          onCommand={(command, rows) => props.onCommand(true, command, rows)}
          onDropRows={onTransfer && local.path !== "" ? (rows) => onTransfer("upload", rows) : undefined}
          onDesktopDrop={props.onDesktopDrop}
          busy={busy}
          filter={props.search}
          showHidden={props.showHidden}
          connected={connected}
          localFolder={local.path !== ""}
          onConnect={props.onConnect}
        />
      </div>
      {localChosen.length > 0 && (
        <SelectedStrip
          rows={localChosen}
          busy={busy}
          onInspect={props.onInspectArchive}
          onAddToArchive={props.onAddToArchive}
        />
      )}
      {props.dock}
    </div>
  );
}

interface SelectedStripProps {
  rows: readonly FileEntry[];
  busy: boolean;
  onInspect: (path: string) => void;
  onAddToArchive: (paths: readonly string[]) => void;
}

function SelectedStrip({ rows, busy, onInspect, onAddToArchive }: SelectedStripProps) {
  const single = rows.length === 1 ? rows[0] : undefined;
  return (
    <div className="selected-strip">
      <span className="selected-name" title={single ? visibleName(single.path) : undefined}>
        {single ? (
          <OutsideName name={single.name} />
        ) : (
          `${rows.length} local items selected · ${formatSize(totalSize(rows))}`
        )}
      </span>
      <div className="selected-actions">
        {single?.kind === "file" && isArchiveName(single.name) && (
          <button type="button" className="button" disabled={busy} onClick={() => onInspect(single.path)}>
            Inspect archive
          </button>
        )}
        <button
          type="button"
          className="button"
          disabled={busy}
          onClick={() => onAddToArchive(rows.map((row) => row.path))}
        >
          Add to archive
        </button>
      </div>
    </div>
  );
}
