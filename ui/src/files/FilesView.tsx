import type { ReactNode } from "react";
import type { FileEntry } from "../bridge";
import { OutsideName } from "../components/OutsideName";
import { visibleName } from "../components/visibleName";
import { isArchiveName } from "../shared";
import { FilePane } from "./FilePane";
import { TransferButton } from "./TransferButton";
import type { PaneState } from "./usePaneListing";
import "./FilesView.css";

export interface FilesViewProps {
  local: PaneState;
  remote: PaneState;
  busy: boolean;
  connected: boolean;
  search: string;
  showHidden: boolean;
  onSelectLocal: (row: FileEntry) => void;
  onSelectRemote: (row: FileEntry) => void;
  onOpenLocal: (row: FileEntry) => void;
  onOpenRemote: (row: FileEntry) => void;
  onReadLocal: (path: string) => void;
  onReadRemote: (path: string) => void;
  onChooseLocal: () => void;
  onConnect: () => void;
  onInspectArchive: (path: string) => void;
  onAddToArchive: (path: string) => void;
  /** Start a transfer of the selected file. */
  onUpload?: (row: FileEntry) => void;
  onDownload?: (row: FileEntry) => void;
  /** The transfer queue's dock, under the panes. */
  dock?: ReactNode;
}

/** The local and remote panes side by side, the transfer buttons between them, the selected strip. */
export function FilesView(props: FilesViewProps) {
  const { local, remote, busy, connected } = props;
  const localFile = local.selected?.kind === "file" ? local.selected : undefined;
  const remoteFile = remote.selected?.kind === "file" ? remote.selected : undefined;

  return (
    <div className="files-view">
      <div className="panes">
        <FilePane
          path={local.path}
          entries={local.entries}
          selected={local.selected}
          onSelect={props.onSelectLocal}
          onOpen={props.onOpenLocal}
          onRead={props.onReadLocal}
          onChoose={props.onChooseLocal}
          busy={busy}
          filter={props.search}
          showHidden={props.showHidden}
        />
        <div className="transfer-buttons">
          <TransferButton
            arrow="→"
            label="Upload selected local file"
            file={localFile}
            allowed={!busy && connected}
            onTransfer={props.onUpload}
          />
          <TransferButton
            arrow="←"
            label="Download selected remote file"
            file={remoteFile}
            allowed={!busy && local.path !== "" && connected}
            onTransfer={props.onDownload}
          />
        </div>
        <FilePane
          remote
          path={remote.path}
          entries={remote.entries}
          selected={remote.selected}
          onSelect={props.onSelectRemote}
          onOpen={props.onOpenRemote}
          onRead={props.onReadRemote}
          busy={busy}
          filter={props.search}
          showHidden={props.showHidden}
          connected={connected}
          onConnect={props.onConnect}
        />
      </div>
      {local.selected && (
        <SelectedStrip
          row={local.selected}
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
  row: FileEntry;
  busy: boolean;
  onInspect: (path: string) => void;
  onAddToArchive: (path: string) => void;
}

function SelectedStrip({ row, busy, onInspect, onAddToArchive }: SelectedStripProps) {
  return (
    <div className="selected-strip">
      <span className="selected-name" title={visibleName(row.path)}>
        <OutsideName name={row.name} />
      </span>
      <div className="selected-actions">
        {row.kind === "file" && isArchiveName(row.name) && (
          <button type="button" className="button" disabled={busy} onClick={() => onInspect(row.path)}>
            Inspect archive
          </button>
        )}
        <button type="button" className="button" disabled={busy} onClick={() => onAddToArchive(row.path)}>
          Add to archive
        </button>
      </div>
    </div>
  );
}
