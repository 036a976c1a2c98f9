import { memo, useEffect, useRef } from "react";
import type { ArchiveEntry } from "../bridge";
import { OutsideName } from "../components/OutsideName";
import { visibleName } from "../components/visibleName";
import { ROW_HEIGHT, useVirtualRows } from "../files/useVirtualRows";
import { formatSize } from "../shared";
import { formatEntryTime, formatPacked, formatRatio } from "./entryColumns";
import { checkLabel, isBlocked } from "./entryRules";
import type { TreeRow } from "./entryTree";

/** The heading row is drawn exactly one row high; the virtual rows start below it. */
const HEADER_HEIGHT = ROW_HEIGHT;
const COLUMNS = 7;

/** How a folder row's box stands: every eligible entry below it selected, some, or none. */
export interface FolderSelection {
  eligible: number;
  selected: number;
}

export interface EntryTableProps {
  entries: readonly ArchiveEntry[];
  /** The rows under the current filter and view: entries (the list) or the folder tree. */
  rows: readonly TreeRow[];
  /** True for the tree, whose entry rows show their last name, indented by depth. */
  tree: boolean;
  selection: ReadonlySet<number>;
  /** The selection state of a folder row, by its path. */
  folderSelection: (path: string) => FolderSelection;
  headingChecked: boolean;
  headingMixed: boolean;
  headingDisabled: boolean;
  busy: boolean;
  onHeading: (selected: boolean) => void;
  onRow: (index: number, selected: boolean) => void;
  onFolder: (path: string, selected: boolean) => void;
  onToggle: (path: string) => void;
}

/**
 * The entry table, in its own scrolling area: only the rows in view (and a margin) are in the
 * document, between two spacers, however many entries the archive holds.
 */
export function EntryTable(props: EntryTableProps) {
  const { entries, rows, tree, selection, busy } = props;
  const scroller = useRef<HTMLDivElement>(null);
  const { first, last, before, after } = useVirtualRows(scroller, rows.length, HEADER_HEIGHT);
  return (
    <div className="entry-scroll" ref={scroller}>
      <table className="entry-table" aria-rowcount={rows.length + 1}>
        <colgroup>
          <col className="col-select" />
          <col className="col-path" />
          <col className="col-size" />
          <col className="col-packed" />
          <col className="col-ratio" />
          <col className="col-modified" />
          <col className="col-check" />
        </colgroup>
        <thead>
          <tr aria-rowindex={1}>
            <th scope="col">
              <HeadingBox
                checked={props.headingChecked}
                mixed={props.headingMixed}
                disabled={props.headingDisabled}
                onChange={props.onHeading}
              />
            </th>
            <th scope="col">{tree ? "Name" : "Path"}</th>
            <th scope="col">Size</th>
            <th scope="col">Packed</th>
            <th scope="col">Ratio</th>
            <th scope="col">Modified</th>
            <th scope="col">Check</th>
          </tr>
        </thead>
        <tbody>
          {before > 0 && <Spacer height={before} />}
          {rows.slice(first, last).map((row, offset) => {
            const position = first + offset;
            if (row.kind === "folder") {
              const own = row.entry === undefined ? undefined : entries[row.entry];
              return (
                <FolderRow
                  key={`folder:${row.path}`}
                  row={row}
                  position={position}
                  own={own}
                  state={props.folderSelection(row.path)}
                  busy={busy}
                  onFolder={props.onFolder}
                  onToggle={props.onToggle}
                />
              );
            }
            const entry = entries[row.entry];
            return (
              entry && (
                <EntryRow
                  key={row.entry}
                  index={row.entry}
                  position={position}
                  entry={entry}
                  shownName={tree ? row.name : entry.name}
                  depth={row.depth}
                  selected={selection.has(row.entry)}
                  busy={busy}
                  onRow={props.onRow}
                />
              )
            );
          })}
          {after > 0 && <Spacer height={after} />}
        </tbody>
      </table>
    </div>
  );
}

function Spacer({ height }: { height: number }) {
  return (
    <tr className="spacer-row" aria-hidden="true" style={{ height }}>
      <td colSpan={COLUMNS} />
    </tr>
  );
}

interface HeadingBoxProps {
  checked: boolean;
  mixed: boolean;
  disabled: boolean;
  onChange: (selected: boolean) => void;
}

function HeadingBox({ checked, mixed, disabled, onChange }: HeadingBoxProps) {
  const box = useRef<HTMLInputElement>(null);
  // A partial selection is drawn as mixed; ticking it then selects every eligible row.
  useEffect(() => {
    if (box.current) box.current.indeterminate = mixed && !checked;
  }, [mixed, checked]);
  return (
    <input
      ref={box}
      type="checkbox"
      aria-label="Select all eligible entries in this view"
      checked={checked}
      disabled={disabled}
      onChange={(event) => onChange(event.target.checked)}
    />
  );
}

function CheckCell({ entry }: { entry: ArchiveEntry | undefined }) {
  const check = entry && checkLabel(entry);
  return (
    <td className="entry-check">
      {check === undefined ? (
        "—"
      ) : (
        <span className={`check-label check-${check.tone}`} title={check.text}>
          <strong>{check.tone === "blocked" ? "Blocked" : "Review"}</strong>
          {" · "}
          {check.text}
        </span>
      )}
    </td>
  );
}

interface EntryRowProps {
  index: number;
  position: number;
  entry: ArchiveEntry;
  shownName: string;
  depth: number;
  selected: boolean;
  busy: boolean;
  onRow: (index: number, selected: boolean) => void;
}

const EntryRow = memo(function EntryRow(props: EntryRowProps) {
  const { index, position, entry, shownName, depth, selected, busy, onRow } = props;
  const blocked = isBlocked(entry);
  const name = visibleName(entry.name);
  return (
    <tr aria-rowindex={position + 2} className={blocked ? "entry-blocked" : undefined}>
      <td>
        <input
          type="checkbox"
          aria-label={`Select ${name}`}
          checked={selected}
          disabled={blocked || busy}
          onChange={(event) => onRow(index, event.target.checked)}
        />
      </td>
      <td className="entry-name" title={name} style={{ paddingInlineStart: indent(depth) }}>
        <OutsideName name={shownName} />
      </td>
      <td className="entry-size">{formatSize(entry.size)}</td>
      <td className="entry-size">{formatPacked(entry)}</td>
      <td className="entry-size">{formatRatio(entry)}</td>
      <td className="entry-time">{formatEntryTime(entry.modified)}</td>
      <CheckCell entry={entry} />
    </tr>
  );
});

interface FolderRowProps {
  row: Extract<TreeRow, { kind: "folder" }>;
  position: number;
  own: ArchiveEntry | undefined;
  state: FolderSelection;
  busy: boolean;
  onFolder: (path: string, selected: boolean) => void;
  onToggle: (path: string) => void;
}

function FolderRow({ row, position, own, state, busy, onFolder, onToggle }: FolderRowProps) {
  const box = useRef<HTMLInputElement>(null);
  const checked = state.eligible > 0 && state.selected === state.eligible;
  const mixed = state.selected > 0 && !checked;
  useEffect(() => {
    if (box.current) box.current.indeterminate = mixed;
  }, [mixed]);
  const path = visibleName(row.path);
  const items = `${row.count} ${row.count === 1 ? "item" : "items"}`;
  return (
    <tr aria-rowindex={position + 2} className="entry-folder">
      <td>
        <input
          ref={box}
          type="checkbox"
          aria-label={`Select folder ${path}`}
          checked={checked}
          disabled={busy || state.eligible === 0}
          onChange={(event) => onFolder(row.path, event.target.checked)}
        />
      </td>
      <td className="entry-name" title={path} style={{ paddingInlineStart: indent(row.depth) }}>
        <button
          type="button"
          className="folder-toggle"
          aria-expanded={row.expanded}
          onClick={() => onToggle(row.path)}
        >
          <OutsideName name={row.name} /> <span className="folder-count">({items})</span>
        </button>
      </td>
      <td className="entry-size">—</td>
      <td className="entry-size">—</td>
      <td className="entry-size">—</td>
      <td className="entry-time">{own ? formatEntryTime(own.modified) : "—"}</td>
      <CheckCell entry={own} />
    </tr>
  );
}

function indent(depth: number): string {
  return `${8 + depth * 18}px`;
}
