import { useMemo } from "react";
import { OutsideName } from "../components/OutsideName";
import { SegmentedControl } from "../components/SegmentedControl";
import { baseName, formatSize } from "../shared";
import { ArchiveGlyph } from "./ArchiveGlyph";
import { EntryTable } from "./EntryTable";
import { allSelected, eligibleRows, isFlagged, remainingRows, visibleRows } from "./entryRules";
import type { Inspection } from "./useArchiveInspection";
import { VerdictBox } from "./VerdictBox";

export interface InspectionViewProps {
  inspection: Inspection;
  selection: ReadonlySet<number>;
  flaggedOnly: boolean;
  rowsShown: number;
  busy: boolean;
  onFilter: (flaggedOnly: boolean) => void;
  onHeading: (rows: readonly number[], selected: boolean) => void;
  onRow: (index: number, selected: boolean) => void;
  onShowMore: () => void;
  onExtract: () => void;
}

/** One inspected archive: heading, verdict, fingerprint, the filtered entry table and the extract button. */
export function InspectionView(props: InspectionViewProps) {
  const { inspection, selection, flaggedOnly, rowsShown, busy, onHeading } = props;
  const { report } = inspection;
  const { entries } = report;

  const flaggedCount = useMemo(() => entries.filter(isFlagged).length, [entries]);
  const rows = useMemo(() => visibleRows(entries, flaggedOnly), [entries, flaggedOnly]);
  const eligible = useMemo(() => eligibleRows(entries, rows), [entries, rows]);
  const drawn = useMemo(() => rows.slice(0, rowsShown), [rows, rowsShown]);
  const headingChecked = allSelected(eligible, selection);
  const headingMixed = !headingChecked && eligible.some((index) => selection.has(index));
  const remaining = remainingRows(rows.length, rowsShown);

  return (
    <div className="inspection">
      <div className="inspection-head">
        <ArchiveGlyph />
        <div>
          <h2 className="inspection-name">
            <OutsideName name={baseName(inspection.path)} />
          </h2>
          <p className="inspection-line">
            {report.format} · {formatSize(report.totalBytes)} unpacked · {entries.length} entries
          </p>
        </div>
      </div>

      <VerdictBox report={report} />

      {report.sha256 !== "" && (
        <details className="archive-fingerprint">
          <summary>SHA-256 fingerprint</summary>
          <code>{report.sha256}</code>
        </details>
      )}

      <div className="filter-bar">
        <SegmentedControl
          label="Entries shown"
          segments={[
            { value: "all", label: `All · ${entries.length}` },
            { value: "flagged", label: `Flagged · ${flaggedCount}` },
          ]}
          value={flaggedOnly ? "flagged" : "all"}
          onChange={(shown) => props.onFilter(shown === "flagged")}
        />
        <span className="selection-count">{selection.size} selected</span>
      </div>

      <EntryTable
        entries={entries}
        drawn={drawn}
        rowCount={rows.length}
        selection={selection}
        headingChecked={headingChecked}
        headingMixed={headingMixed}
        headingDisabled={busy || eligible.length === 0}
        busy={busy}
        onHeading={(selected) => onHeading(eligible, selected)}
        onRow={props.onRow}
      />

      {rows.length === 0 && (
        <p className="entries-empty">{flaggedOnly ? "No flagged entries." : "No archive entries."}</p>
      )}
      {remaining > 0 && (
        <button type="button" className="link-button show-more" onClick={props.onShowMore}>
          Show more entries ({remaining} remaining)
        </button>
      )}

      <div className="action-bar">
        <button
          type="button"
          className="button button-primary"
          disabled={busy || selection.size === 0}
          onClick={props.onExtract}
        >
          Extract {selection.size} selected…
        </button>
      </div>
    </div>
  );
}
