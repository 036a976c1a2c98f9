import { memo, useCallback, useLayoutEffect, useRef, type KeyboardEvent } from "react";
import type { FileEntry } from "../bridge";
import { Glyph, glyphForKind } from "../components/Glyph";
import { OutsideName } from "../components/OutsideName";
import { visibleName } from "../components/visibleName";
import { formatDate, formatSize } from "../shared";
import { ROW_HEIGHT, useVirtualRows } from "./useVirtualRows";

export interface FileTableProps {
  rows: readonly FileEntry[];
  selected: FileEntry | undefined;
  onSelect: (row: FileEntry) => void;
  onOpen: (row: FileEntry) => void;
  /** Shown under the headings when there is no row. */
  emptyText: string;
}

/**
 * The Name / Size / Modified table. Only the rows in view are in the document; the table still
 * announces its full row count and each row's position, so assistive technology sees the whole list.
 *
 * Rows are keyed by their place in the drawn slice, not by entry: when scrolling moves the slice, the
 * same row elements take the next entries' text instead of being removed and built anew, which spares
 * the page building, styling and collecting a few dozen elements per frame. The keyboard focus stays
 * with its entry, not with the element: it moves to the entry's new row, or leaves the table with the
 * entry as it did when rows were keyed by entry.
 */
export function FileTable({ rows, selected, onSelect, onOpen, emptyText }: FileTableProps) {
  const scroller = useRef<HTMLDivElement>(null);
  const { first, last, before, after } = useVirtualRows(scroller, rows.length, ROW_HEIGHT);
  const selectedPath = selected?.path;
  const focusedPath = useRef<string | undefined>(undefined);
  const onFocus = useCallback((path: string) => {
    focusedPath.current = path;
  }, []);

  useLayoutEffect(() => {
    const path = focusedPath.current;
    const element = scroller.current;
    const active = document.activeElement;
    if (path === undefined || !element || !(active instanceof HTMLElement) || !element.contains(active))
      return;
    const offset = rows.slice(first, last).findIndex((row) => row.path === path);
    const button =
      offset < 0 ? undefined : element.querySelectorAll<HTMLButtonElement>(".name-button")[offset];
    if (button === active) return;
    if (button) button.focus();
    else active.blur();
  }, [rows, first, last]);

  return (
    <div className="pane-scroll" ref={scroller}>
      <table className="file-table" aria-rowcount={rows.length + 1}>
        <colgroup>
          <col className="col-name" />
          <col className="col-size" />
          <col className="col-modified" />
        </colgroup>
        <thead>
          <tr aria-rowindex={1}>
            <th scope="col">Name</th>
            <th scope="col">Size</th>
            <th scope="col" className="col-modified">
              Modified
            </th>
          </tr>
        </thead>
        <tbody>
          {before > 0 && <Spacer height={before} />}
          {rows.slice(first, last).map((row, offset) => (
            <FileRow
              key={offset}
              row={row}
              index={first + offset}
              selected={row.path === selectedPath}
              onSelect={onSelect}
              onOpen={onOpen}
              onFocus={onFocus}
            />
          ))}
          {after > 0 && <Spacer height={after} />}
        </tbody>
      </table>
      {rows.length === 0 && <p className="pane-empty">{emptyText}</p>}
    </div>
  );
}

function Spacer({ height }: { height: number }) {
  return (
    <tr className="spacer-row" aria-hidden="true" style={{ height }}>
      <td colSpan={3} />
    </tr>
  );
}

interface FileRowProps {
  row: FileEntry;
  index: number;
  selected: boolean;
  onSelect: (row: FileEntry) => void;
  onOpen: (row: FileEntry) => void;
  onFocus: (path: string) => void;
}

const FileRow = memo(function FileRow({ row, index, selected, onSelect, onOpen, onFocus }: FileRowProps) {
  const onKeyDown = (event: KeyboardEvent<HTMLButtonElement>) => {
    if (event.key !== "Enter" || row.kind !== "directory") return;
    event.preventDefault();
    onOpen(row);
  };
  return (
    <tr
      aria-rowindex={index + 2}
      className={selected ? "selected" : undefined}
      onClick={() => onSelect(row)}
      onDoubleClick={() => onOpen(row)}
    >
      <td>
        <button
          type="button"
          className="name-button"
          title={visibleName(row.name)}
          aria-pressed={selected}
          onKeyDown={onKeyDown}
          onFocus={() => onFocus(row.path)}
        >
          <Glyph name={glyphForKind(row.kind)} />
          <OutsideName className="name-text" name={row.name} />
        </button>
      </td>
      <td className="size-cell">{row.kind === "directory" ? "—" : formatSize(row.size)}</td>
      <td className="col-modified">{formatDate(row.modified)}</td>
    </tr>
  );
});
