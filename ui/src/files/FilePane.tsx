import {
  useDeferredValue,
  useEffect,
  useMemo,
  useRef,
  useState,
  type DragEvent,
  type KeyboardEvent,
} from "react";
import type { FileEntry } from "../bridge";
import { ContextMenu } from "../components/ContextMenu";
import { Glyph } from "../components/Glyph";
import { OutsideName } from "../components/OutsideName";
import { baseName, formatSize, parentPath } from "../shared";
import { readStored, writeStored } from "../storage";
import { FileTable, type MenuRequest } from "./FileTable";
import { menuItems, type MenuCommand } from "./menuItems";
import { PathBar } from "./PathBar";
import { endRowDrag, rowsDraggedFrom, startRowDrag } from "./rowDrag";
import { keepShown, selectRow, selectedRows, totalSize, type Selection } from "./selection";
import { nextSortOrder, parseSortOrder, sortRows, type SortKey, type SortOrder } from "./sortRows";
import { itemCount, visibleRows } from "./visibleRows";
import "./FilePane.css";

export interface FilePaneProps {
  remote?: boolean;
  path: string;
  /** The remote pane's start folder, titled "Server home". */
  home?: string | undefined;
  entries: readonly FileEntry[];
  selection: Selection;
  onSelection: (selection: Selection) => void;
  onOpen: (row: FileEntry) => void;
  /** Lists a folder: the parent, a crumb, the folder again. */
  onRead: (path: string) => void;
  /** Lists a typed folder; answers the failure's message, or nothing when it is shown. */
  onGo: (path: string) => Promise<string | undefined>;
  onChoose?: () => void;
  onCommand: (command: MenuCommand, rows: readonly FileEntry[]) => void;
  /** Rows of the other pane dropped here. */
  onDropRows?: ((rows: readonly FileEntry[]) => void) | undefined;
  /** Files from the desktop dropped here (their paths come from the shell). */
  onDesktopDrop?: (() => void) | undefined;
  busy: boolean;
  filter: string;
  showHidden: boolean;
  connected?: boolean;
  /** The local pane shows a folder (downloads need one). */
  localFolder?: boolean;
  onConnect?: () => void;
}

export function paneTitle(remote: boolean, path: string, connected: boolean, home?: string): string {
  if (!path || (remote && !connected)) return remote ? "Remote files" : "Local files";
  if (remote && (path === "." || path === home)) return "Server home";
  return baseName(path);
}

function emptyText(filter: string, path: string): string {
  if (filter !== "") return "No matching items.";
  if (path) return "This folder has no visible items.";
  return "Open a folder to browse local files.";
}

function sortKey(remote: boolean): string {
  return remote ? "vellart.sort.remote.v1" : "vellart.sort.local.v1";
}

/** One side of the Files view: a local folder, or a folder of the connected server. */
export function FilePane(props: FilePaneProps) {
  const { remote = false, path, entries, selection, onSelection, busy, connected = false } = props;
  const side = remote ? "remote" : "local";
  const name = remote ? "Remote files" : "Local files";
  const grid = useRef<HTMLTableElement>(null);
  const [menu, setMenu] = useState<MenuRequest>();
  const [cameFrom, setCameFrom] = useState<string>();
  const [dropTarget, setDropTarget] = useState(false);

  const [sort, setSort] = useState<SortOrder>(() =>
    parseSortOrder(readStored<unknown>(sortKey(remote), null)),
  );
  const changeSort = (key: SortKey) => {
    const next = nextSortOrder(sort, key);
    setSort(next);
    writeStored(sortKey(remote), next ?? null);
  };

  // Filtering a long listing must not hold up typing: it runs on the deferred search text.
  const filter = useDeferredValue(props.filter);
  const rows = useMemo(
    () => sortRows(visibleRows(entries, props.showHidden, filter), sort),
    [entries, props.showHidden, filter, sort],
  );
  // What the filter or a new listing hides is no longer chosen.
  useEffect(() => {
    const kept = keepShown(selection, rows);
    if (kept !== selection) onSelection(kept);
  }, [rows, selection, onSelection]);
  const chosen = useMemo(() => selectedRows(selection, rows), [selection, rows]);

  const parent = path ? parentPath(path, remote) : undefined;
  const offline = remote && !connected;

  const goUp = () => {
    if (busy || parent === undefined) return;
    setCameFrom(path);
    props.onRead(parent);
  };

  const runCommand = (command: MenuCommand, menuRows: readonly FileEntry[]) => {
    setMenu(undefined);
    grid.current?.focus({ preventScroll: true });
    props.onCommand(command, menuRows);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLElement>) => {
    if (event.key !== "F5" || offline) return;
    event.preventDefault();
    if (!busy && path) props.onRead(path);
  };

  const onDragStart = (event: DragEvent<HTMLElement>) => {
    const rowPath = (event.target as HTMLElement).closest?.("tr[data-path]")?.getAttribute("data-path");
    const row = rows.find((candidate) => candidate.path === rowPath);
    if (!row) return;
    // Dragging a row outside the selection drags that row alone.
    const dragging = selection.paths.has(row.path) ? chosen : [row];
    if (!selection.paths.has(row.path)) onSelection(selectRow(selection, rows, row.path, "only"));
    startRowDrag(remote, dragging);
    event.dataTransfer.effectAllowed = "copy";
    event.dataTransfer.setData("text/plain", dragging.map((entry) => entry.name).join("\n"));
  };

  const acceptsDrop = () =>
    !offline &&
    (rowsDraggedFrom(!remote) !== undefined
      ? props.onDropRows !== undefined
      : rowsDraggedFrom(remote) === undefined && props.onDesktopDrop !== undefined);
  const onDragOver = (event: DragEvent<HTMLElement>) => {
    if (!acceptsDrop()) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = "copy";
    setDropTarget(true);
  };
  const onDrop = (event: DragEvent<HTMLElement>) => {
    const dropped = rowsDraggedFrom(!remote);
    setDropTarget(false);
    if (!acceptsDrop()) return;
    event.preventDefault();
    endRowDrag();
    if (dropped) props.onDropRows?.(dropped);
    else props.onDesktopDrop?.();
  };

  return (
    <section
      className={dropTarget ? "pane drop-target" : "pane"}
      aria-label={name}
      onKeyDown={onKeyDown}
      onDragStart={onDragStart}
      onDragEnd={endRowDrag}
      onDragEnter={onDragOver}
      onDragOver={onDragOver}
      onDragLeave={() => setDropTarget(false)}
      onDrop={onDrop}
    >
      <div className="pane-header">
        <div className="pane-heading">
          <p className="pane-label">{remote ? "REMOTE · SFTP" : "LOCAL · THIS DEVICE"}</p>
          <h2 className="pane-title">
            <OutsideName name={paneTitle(remote, path, connected, props.home)} />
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
              onClick={goUp}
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
          <PathBar remote={remote} path={path} busy={busy} onCrumb={props.onRead} onGo={props.onGo} />
          <FileTable
            label={`${name} list`}
            idPrefix={side}
            folder={path}
            rows={rows}
            selection={selection}
            onSelection={onSelection}
            onOpen={props.onOpen}
            onParent={goUp}
            onMenu={setMenu}
            sort={sort}
            onSort={changeSort}
            focusPath={cameFrom}
            emptyText={emptyText(filter, path)}
            gridRef={grid}
          />
          <div className="pane-footer">
            <span>
              {itemCount(rows.length)}
              {chosen.length > 0 && ` · ${chosen.length} selected · ${formatSize(totalSize(chosen))}`}
            </span>
            {chosen.length === 1 && chosen[0]?.kind === "directory" && (
              <button
                type="button"
                className="button"
                disabled={busy}
                onClick={() => chosen[0] && props.onOpen(chosen[0])}
              >
                Open folder
              </button>
            )}
          </div>
        </>
      )}
      {menu && (
        <ContextMenu
          label={menu.rows.length === 0 ? `${name} folder actions` : `${name} item actions`}
          items={menuItems(menu.rows, {
            remote,
            connected,
            busy,
            localFolder: props.localFolder ?? true,
          })}
          x={menu.x}
          y={menu.y}
          onChoose={(command) => runCommand(command, menu.rows)}
          onClose={() => {
            setMenu(undefined);
            grid.current?.focus({ preventScroll: true });
          }}
        />
      )}
    </section>
  );
}
