import { memo, useEffect, useRef } from "react";
import type { ArchiveEntry } from "../bridge";
import { OutsideName } from "../components/OutsideName";
import { visibleName } from "../components/visibleName";
import { formatSize } from "../shared";
import { checkLabel, isBlocked } from "./entryRules";

export interface EntryTableProps {
  entries: readonly ArchiveEntry[];
  /** Entry indices drawn, in order: the first rows-shown rows of the filter. */
  drawn: readonly number[];
  /** Number of rows under the current filter, drawn or not. */
  rowCount: number;
  selection: ReadonlySet<number>;
  headingChecked: boolean;
  headingMixed: boolean;
  headingDisabled: boolean;
  busy: boolean;
  onHeading: (selected: boolean) => void;
  onRow: (index: number, selected: boolean) => void;
}

/** The Path / Size / Check table with its own scrolling. Only the drawn rows are in the document. */
export function EntryTable(props: EntryTableProps) {
  const { entries, drawn, selection, busy, onRow } = props;
  return (
    <div className="entry-scroll">
      <table className="entry-table" aria-rowcount={props.rowCount + 1}>
        <colgroup>
          <col className="col-select" />
          <col className="col-path" />
          <col className="col-size" />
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
            <th scope="col">Path</th>
            <th scope="col">Size</th>
            <th scope="col">Check</th>
          </tr>
        </thead>
        <tbody>
          {drawn.map((index, position) => {
            const entry = entries[index];
            return (
              entry && (
                <EntryRow
                  key={index}
                  index={index}
                  position={position}
                  entry={entry}
                  selected={selection.has(index)}
                  busy={busy}
                  onRow={onRow}
                />
              )
            );
          })}
        </tbody>
      </table>
    </div>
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

interface EntryRowProps {
  index: number;
  position: number;
  entry: ArchiveEntry;
  selected: boolean;
  busy: boolean;
  onRow: (index: number, selected: boolean) => void;
}

const EntryRow = memo(function EntryRow({ index, position, entry, selected, busy, onRow }: EntryRowProps) {
  const blocked = isBlocked(entry);
  const check = checkLabel(entry);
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
      <td className="entry-name" title={name}>
        <OutsideName name={entry.name} />
      </td>
      <td className="entry-size">{formatSize(entry.size)}</td>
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
    </tr>
  );
});
