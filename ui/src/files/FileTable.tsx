import {
  memo,
  useCallback,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type KeyboardEvent,
  type MouseEvent,
  type RefObject,
} from "react";
import type { FileEntry } from "../bridge";
import { Glyph, glyphForKind } from "../components/Glyph";
import { OutsideName } from "../components/OutsideName";
import { visibleName } from "../components/visibleName";
import { formatDateTime, formatFullDateTime, formatSize } from "../shared";
import { NO_SELECTION, gestureOf, selectAll, selectRow, type Selection } from "./selection";
import { ariaSort, type SortKey, type SortOrder } from "./sortRows";
import { ROW_HEIGHT, useVirtualRows } from "./useVirtualRows";

/** Where a menu was asked for: a point in the window, and the rows it is for (none: the empty area). */
export interface MenuRequest {
  x: number;
  y: number;
  rows: readonly FileEntry[];
}

export interface FileTableProps {
  /** The grid's accessible name. */
  label: string;
  /** Makes the rows' element ids unique in the page. */
  idPrefix: string;
  /** The folder shown: a new folder starts at its top, or at `focusPath` when that row is in it. */
  folder: string;
  rows: readonly FileEntry[];
  selection: Selection;
  onSelection: (selection: Selection) => void;
  onOpen: (row: FileEntry) => void;
  /** Backspace or Alt+Up. */
  onParent: () => void;
  onMenu: (request: MenuRequest) => void;
  sort: SortOrder;
  onSort: (key: SortKey) => void;
  /** The row to make current once it is listed (the folder one came up from). */
  focusPath: string | undefined;
  /** Shown under the headings when there is no row. */
  emptyText: string;
  /** Lets the pane give the grid the focus back (after a menu or a dialog). */
  gridRef?: RefObject<HTMLTableElement | null>;
}

const COLUMNS: Array<{ key: SortKey; label: string; className: string }> = [
  { key: "name", label: "Name", className: "col-name" },
  { key: "size", label: "Size", className: "col-size" },
  { key: "modified", label: "Modified", className: "col-modified" },
];

// Letters typed within this time of each other look for one name together.
const TYPE_AHEAD_MS = 800;

function rowTop(index: number): number {
  return ROW_HEIGHT + index * ROW_HEIGHT;
}

/**
 * The Name / Size / Modified grid of one pane: one Tab stop, the current row followed with
 * aria-activedescendant, arrows, Home/End, Page Up/Down, Enter, Backspace or Alt+Up, Ctrl+A, Escape,
 * type-ahead and the menu key; clicks with Ctrl and Shift choose several rows. Only the rows in view
 * are in the document; the grid still announces its full row count and each row's position, and the
 * current row is scrolled into view (and so drawn) whenever it moves.
 *
 * Rows are keyed by their place in the drawn slice, not by entry: when scrolling moves the slice, the
 * same row elements take the next entries' text instead of being removed and built anew.
 */
export function FileTable(props: FileTableProps) {
  const { rows, selection, onSelection, onOpen, sort, idPrefix } = props;
  const scroller = useRef<HTMLDivElement>(null);
  const ownGrid = useRef<HTMLTableElement>(null);
  const grid = props.gridRef ?? ownGrid;
  const { first, last, before, after } = useVirtualRows(scroller, rows.length, ROW_HEIGHT);
  const [activePath, setActivePath] = useState<string | undefined>(undefined);
  const typed = useRef({ text: "", at: 0 });

  const found = activePath === undefined ? -1 : rows.findIndex((row) => row.path === activePath);
  const activeIndex = found >= 0 ? found : rows.length > 0 ? 0 : -1;
  const active = rows[activeIndex];

  const reveal = useCallback((index: number) => {
    const element = scroller.current;
    if (!element || index < 0) return;
    const top = rowTop(index);
    const view = element.clientHeight;
    if (top - ROW_HEIGHT < element.scrollTop) element.scrollTop = top - ROW_HEIGHT;
    else if (top + ROW_HEIGHT > element.scrollTop + view) element.scrollTop = top + ROW_HEIGHT - view;
  }, []);

  // A new folder starts at its top, or at the row one came up from.
  const shownFolder = useRef(props.folder);
  const focusPath = props.focusPath;
  useLayoutEffect(() => {
    if (shownFolder.current === props.folder) return;
    shownFolder.current = props.folder;
    const index = focusPath === undefined ? -1 : rows.findIndex((row) => row.path === focusPath);
    if (index >= 0) {
      setActivePath(focusPath);
      reveal(index);
    } else {
      setActivePath(undefined);
      if (scroller.current) scroller.current.scrollTop = 0;
    }
  }, [props.folder, focusPath, rows, reveal]);

  const moveTo = useCallback(
    (index: number, mode: "select" | "extend" | "move") => {
      const row = rows[index];
      if (!row) return;
      setActivePath(row.path);
      reveal(index);
      if (mode === "select") onSelection(selectRow(selection, rows, row.path, "only"));
      else if (mode === "extend") onSelection(selectRow(selection, rows, row.path, "range"));
    },
    [rows, selection, onSelection, reveal],
  );

  const pageSize = () =>
    Math.max(1, Math.floor(((scroller.current?.clientHeight ?? 0) - ROW_HEIGHT) / ROW_HEIGHT) - 1);

  const menuAtActive = () => {
    const chosen = active && selection.paths.has(active.path) ? selectedOf(rows, selection) : [];
    const element = active ? document.getElementById(rowId(idPrefix, activeIndex)) : grid.current;
    const box = (element ?? grid.current)?.getBoundingClientRect();
    props.onMenu({ x: (box?.left ?? 0) + 24, y: (box?.top ?? 0) + ROW_HEIGHT / 2, rows: chosen });
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTableElement>) => {
    const { key, ctrlKey, metaKey, altKey, shiftKey } = event;
    const command = ctrlKey || metaKey;
    const mode = shiftKey ? "extend" : command ? "move" : "select";
    if (key === "ArrowDown" && !altKey) moveTo(Math.min(rows.length - 1, activeIndex + 1), mode);
    else if (key === "ArrowUp" && altKey) props.onParent();
    else if (key === "ArrowUp") moveTo(Math.max(0, activeIndex - 1), mode);
    else if (key === "Home") moveTo(0, mode);
    else if (key === "End") moveTo(rows.length - 1, mode);
    else if (key === "PageDown") moveTo(Math.min(rows.length - 1, activeIndex + pageSize()), mode);
    else if (key === "PageUp") moveTo(Math.max(0, activeIndex - pageSize()), mode);
    else if (key === "Enter" && active) onOpen(active);
    else if (key === "Backspace") props.onParent();
    else if (key === "Escape" && selection.paths.size > 0) onSelection(NO_SELECTION);
    else if (command && key.toLowerCase() === "a") onSelection(selectAll(selection, rows));
    else if (key === " " && active)
      onSelection(selectRow(selection, rows, active.path, command ? "toggle" : "only"));
    else if (key === "ContextMenu" || (key === "F10" && shiftKey)) menuAtActive();
    else if (key.length === 1 && !command && !altKey && key !== " ") typeAhead(key);
    else return;
    event.preventDefault();
    event.stopPropagation();
  };

  const typeAhead = (key: string) => {
    const now = Date.now();
    const fresh = now - typed.current.at > TYPE_AHEAD_MS;
    const text = (fresh ? "" : typed.current.text) + key.toLowerCase();
    typed.current = { text, at: now };
    // A new search starts after the current row; a longer one may stay on it.
    const start = fresh || text.length === 1 ? activeIndex + 1 : activeIndex;
    for (let step = 0; step < rows.length; ++step) {
      const index = (start + step) % rows.length;
      if (rows[index]?.name.toLowerCase().startsWith(text)) {
        moveTo(index, "select");
        return;
      }
    }
  };

  // The button of the last press on a row: only a press of the main button makes a click.
  const pressed = useRef(0);
  const onRowPress = useCallback((event: MouseEvent) => {
    pressed.current = event.button;
    // The grid keeps the focus; neither the name's button nor a text selection takes it.
    event.preventDefault();
  }, []);

  const onRowClick = useCallback(
    (row: FileEntry, event: MouseEvent) => {
      // A release after a right press (which opened the menu) is no click, whatever the event says.
      const press = pressed.current;
      pressed.current = 0;
      if (press !== 0) return;
      setActivePath(row.path);
      grid.current?.focus({ preventScroll: true });
      onSelection(selectRow(selection, rows, row.path, gestureOf(event)));
    },
    [grid, selection, rows, onSelection],
  );

  const onRowMenu = useCallback(
    (row: FileEntry, event: MouseEvent) => {
      event.preventDefault();
      event.stopPropagation();
      setActivePath(row.path);
      grid.current?.focus({ preventScroll: true });
      // A row outside the selection becomes the selection, as in every file manager.
      const chosen = selection.paths.has(row.path) ? selection : selectRow(selection, rows, row.path, "only");
      if (chosen !== selection) onSelection(chosen);
      props.onMenu({ x: event.clientX, y: event.clientY, rows: selectedOf(rows, chosen) });
    },
    [grid, selection, rows, onSelection, props],
  );

  // A name given the focus some other way (a script, a screen reader's cursor) hands it to the grid
  // and becomes the current row.
  const onFocusRow = useCallback(
    (row: FileEntry) => {
      setActivePath(row.path);
      grid.current?.focus({ preventScroll: true });
    },
    [grid],
  );

  const onAreaMenu = (event: MouseEvent) => {
    event.preventDefault();
    grid.current?.focus({ preventScroll: true });
    onSelection(NO_SELECTION);
    props.onMenu({ x: event.clientX, y: event.clientY, rows: [] });
  };

  // The grid keeps the focus while listings come and go; a lost focus lands back on it.
  useEffect(() => {
    const element = grid.current;
    if (!element) return;
    const onFocusOut = () => {
      requestAnimationFrame(() => {
        if (document.activeElement === document.body && element.isConnected) element.focus();
      });
    };
    element.addEventListener("focusout", onFocusOut);
    return () => element.removeEventListener("focusout", onFocusOut);
  }, [grid]);

  return (
    <div className="pane-scroll" ref={scroller} onContextMenu={onAreaMenu}>
      <table
        ref={grid}
        className="file-table"
        role="grid"
        aria-label={props.label}
        aria-multiselectable="true"
        aria-rowcount={rows.length + 1}
        aria-activedescendant={
          activeIndex >= first && activeIndex < last ? rowId(idPrefix, activeIndex) : undefined
        }
        tabIndex={0}
        onKeyDown={onKeyDown}
      >
        <colgroup>
          {COLUMNS.map((column) => (
            <col key={column.key} className={column.className} />
          ))}
        </colgroup>
        <thead>
          <tr aria-rowindex={1}>
            {COLUMNS.map((column) => (
              <th
                key={column.key}
                scope="col"
                className={column.className}
                aria-sort={ariaSort(sort, column.key)}
              >
                <button
                  type="button"
                  className="sort-button"
                  // WebKit names a button by its text as drawn, capitals and all; the heading is
                  // drawn in capitals.
                  aria-label={column.label}
                  onClick={() => props.onSort(column.key)}
                >
                  {column.label}
                  <span className="sort-mark" aria-hidden="true">
                    {sort?.key === column.key ? (sort.direction === "ascending" ? "▲" : "▼") : ""}
                  </span>
                </button>
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {before > 0 && <Spacer height={before} />}
          {rows.slice(first, last).map((row, offset) => (
            <FileRow
              key={offset}
              id={rowId(idPrefix, first + offset)}
              row={row}
              index={first + offset}
              selected={selection.paths.has(row.path)}
              current={first + offset === activeIndex}
              onClick={onRowClick}
              onOpen={onOpen}
              onMenu={onRowMenu}
              onFocusRow={onFocusRow}
              onPress={onRowPress}
            />
          ))}
          {after > 0 && <Spacer height={after} />}
        </tbody>
      </table>
      {rows.length === 0 && <p className="pane-empty">{props.emptyText}</p>}
    </div>
  );
}

function rowId(prefix: string, index: number): string {
  return `${prefix}-row-${index}`;
}

function selectedOf(rows: readonly FileEntry[], selection: Selection): FileEntry[] {
  return rows.filter((row) => selection.paths.has(row.path));
}

function Spacer({ height }: { height: number }) {
  return (
    <tr className="spacer-row" aria-hidden="true" style={{ height }}>
      <td colSpan={3} />
    </tr>
  );
}

interface FileRowProps {
  id: string;
  row: FileEntry;
  index: number;
  selected: boolean;
  current: boolean;
  onClick: (row: FileEntry, event: MouseEvent) => void;
  onOpen: (row: FileEntry) => void;
  onMenu: (row: FileEntry, event: MouseEvent) => void;
  onFocusRow: (row: FileEntry) => void;
  onPress: (event: MouseEvent) => void;
}

const FileRow = memo(function FileRow({
  id,
  row,
  index,
  selected,
  current,
  onClick,
  onOpen,
  onMenu,
  onFocusRow,
  onPress,
}: FileRowProps) {
  const classes = [selected && "selected", current && "current"].filter(Boolean).join(" ");
  return (
    <tr
      id={id}
      aria-rowindex={index + 2}
      aria-selected={selected}
      className={classes || undefined}
      onMouseDown={onPress}
      onClick={(event) => onClick(row, event)}
      onDoubleClick={() => onOpen(row)}
      onContextMenu={(event) => onMenu(row, event)}
      draggable
      data-path={row.path}
    >
      <td>
        <button
          type="button"
          className="name-button"
          title={visibleName(row.name)}
          aria-pressed={selected}
          tabIndex={-1}
          onFocus={() => onFocusRow(row)}
        >
          <Glyph name={glyphForKind(row.kind)} />
          <OutsideName className="name-text" name={row.name} />
        </button>
      </td>
      <td className="size-cell">{row.kind === "directory" ? "—" : formatSize(row.size)}</td>
      <td className="col-modified" title={formatFullDateTime(row.modified)}>
        {formatDateTime(row.modified)}
      </td>
    </tr>
  );
});
