import { useDeferredValue, useMemo } from "react";
import type { FileEntry } from "../bridge";
import { Glyph } from "../components/Glyph";
import { OutsideName } from "../components/OutsideName";
import { visibleName } from "../components/visibleName";
import { baseName, parentPath } from "../shared";
import { FileTable } from "./FileTable";
import { itemCount, visibleRows } from "./visibleRows";
import "./FilePane.css";

export interface FilePaneProps {
  remote?: boolean;
  path: string;
  entries: readonly FileEntry[];
  selected: FileEntry | undefined;
  onSelect: (row: FileEntry) => void;
  onOpen: (row: FileEntry) => void;
  onRead: (path: string) => void;
  onChoose?: () => void;
  busy: boolean;
  filter: string;
  showHidden: boolean;
  connected?: boolean;
  onConnect?: () => void;
}

export function paneTitle(remote: boolean, path: string, connected: boolean): string {
  if (!path || (remote && !connected)) return remote ? "Remote files" : "Local files";
  if (remote && path === ".") return "Server home";
  return baseName(path);
}

function emptyText(filter: string, path: string): string {
  if (filter !== "") return "No matching items.";
  if (path) return "This folder has no visible items.";
  return "Open a folder to browse local files.";
}

/** One side of the Files view: a local folder, or a folder of the connected server. */
export function FilePane(props: FilePaneProps) {
  const { remote = false, path, entries, selected, busy, connected = false } = props;
  const side = remote ? "remote" : "local";
  const name = remote ? "Remote files" : "Local files";

  // Filtering a long listing must not hold up typing: it runs on the deferred search text.
  const filter = useDeferredValue(props.filter);
  const rows = useMemo(
    () => visibleRows(entries, props.showHidden, filter),
    [entries, props.showHidden, filter],
  );

  const parent = path ? parentPath(path, remote) : undefined;
  const offline = remote && !connected;

  return (
    <section className="pane" aria-label={name}>
      <div className="pane-header">
        <div className="pane-heading">
          <p className="pane-label">{remote ? "REMOTE · SFTP" : "LOCAL · THIS DEVICE"}</p>
          <h2 className="pane-title">
            <OutsideName name={paneTitle(remote, path, connected)} />
          </h2>
        </div>
        {!offline && (
          <div className="pane-actions">
            <button
              type="button"
              className="icon-button"
              title="Parent folder"
              aria-label={`Parent ${side} folder`}
              disabled={busy || parent === undefined}
              onClick={() => parent !== undefined && props.onRead(parent)}
            >
              ↑
            </button>
            <button
              type="button"
              className="icon-button"
              title="Refresh"
              aria-label={`Refresh ${side} files`}
              disabled={busy || !path}
              onClick={() => props.onRead(path)}
            >
              ↻
            </button>
            {!remote && (
              <button type="button" className="button" disabled={busy} onClick={props.onChoose}>
                Choose folder
              </button>
            )}
          </div>
        )}
      </div>

      {offline ? (
        <div className="pane-offline">
          <Glyph name="folder" className="offline-glyph" />
          <p className="offline-title">No server connected</p>
          <p>Use Quick Connect to open files on your server.</p>
          <button type="button" className="button" disabled={busy} onClick={props.onConnect}>
            Connect to a server
          </button>
        </div>
      ) : (
        <>
          <div className="path-bar mono" title={path ? visibleName(path) : undefined}>
            {path ? <OutsideName name={path} /> : "Choose a local folder"}
          </div>
          <FileTable
            rows={rows}
            selected={selected}
            onSelect={props.onSelect}
            onOpen={props.onOpen}
            emptyText={emptyText(filter, path)}
          />
          <div className="pane-footer">
            <span>{itemCount(rows.length)}</span>
            {selected?.kind === "directory" && (
              <button type="button" className="button" disabled={busy} onClick={() => props.onOpen(selected)}>
                Open folder
              </button>
            )}
          </div>
        </>
      )}
    </section>
  );
}
