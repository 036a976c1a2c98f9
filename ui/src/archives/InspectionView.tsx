import { useCallback, useMemo } from "react";
import { OutsideName } from "../components/OutsideName";
import { SegmentedControl } from "../components/SegmentedControl";
import { baseName, formatSize } from "../shared";
import { ArchiveGlyph } from "./ArchiveGlyph";
import { EntryTable, type FolderSelection } from "./EntryTable";
import { allSelected, eligibleRows, isFlagged, visibleRows } from "./entryRules";
import { entriesBelow, treeRows, type TreeRow } from "./entryTree";
import type { Inspection } from "./useArchiveInspection";
import { VerdictBox } from "./VerdictBox";

/** The entries as one list in archive order, or as a tree of their folders. */
export type EntryLayout = "List" | "Tree";

export interface InspectionViewProps {
  inspection: Inspection;
  selection: ReadonlySet<number>;
  flaggedOnly: boolean;
  layout: EntryLayout;
  /** Folder paths open in the tree. */
  expanded: ReadonlySet<string>;
  busy: boolean;
  onFilter: (flaggedOnly: boolean) => void;
  onLayout: (layout: EntryLayout) => void;
  /** Selects (or clears) the given rows. */
  onRows: (rows: readonly number[], selected: boolean) => void;
  onRow: (index: number, selected: boolean) => void;
  onToggle: (path: string) => void;
  onExpandAll: () => void;
  onCollapseAll: () => void;
  onExtract: () => void;
}

/** One inspected archive: heading, verdict, fingerprint, the filtered entry table and the extract button. */
export function InspectionView(props: InspectionViewProps) {
  const { inspection, selection, flaggedOnly, layout, expanded, busy, onRows } = props;
  const { report } = inspection;
  const { entries } = report;

  const flaggedCount = useMemo(() => entries.filter(isFlagged).length, [entries]);
  const allRows = useMemo(() => visibleRows(entries, false), [entries]);
  const safe = useMemo(() => eligibleRows(entries, allRows), [entries, allRows]);
  const rows = useMemo(() => visibleRows(entries, flaggedOnly), [entries, flaggedOnly]);
  const eligible = useMemo(() => eligibleRows(entries, rows), [entries, rows]);
  const tableRows = useMemo<TreeRow[]>(
    () =>
      layout === "Tree"
        ? treeRows(entries, rows, expanded)
        : rows.map((index) => ({ kind: "entry", entry: index, name: entries[index]?.name ?? "", depth: 0 })),
    [layout, entries, rows, expanded],
  );
  const headingChecked = allSelected(eligible, selection);
  const headingMixed = !headingChecked && eligible.some((index) => selection.has(index));
  const allSafeSelected = allSelected(safe, selection) && selection.size === safe.length;

  const folderEntries = useCallback(
    (path: string) => entriesBelow(entries, eligible, path),
    [entries, eligible],
  );
  const folderSelection = useCallback(
    (path: string): FolderSelection => {
      const below = folderEntries(path);
      return { eligible: below.length, selected: below.filter((index) => selection.has(index)).length };
    },
    [folderEntries, selection],
  );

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
        <SegmentedControl
          label="Entries as"
          segments={[
            { value: "List", label: "List" },
            { value: "Tree", label: "Tree" },
          ]}
          value={layout}
          onChange={props.onLayout}
        />
        {layout === "Tree" && (
          <span className="tree-actions">
            <button type="button" className="link-button" onClick={props.onExpandAll}>
              Expand all
            </button>
            <button type="button" className="link-button" onClick={props.onCollapseAll}>
              Collapse all
            </button>
          </span>
        )}
        <button
          type="button"
          className="button select-safe"
          disabled={busy || safe.length === 0 || allSafeSelected}
          onClick={() => onRows(safe, true)}
        >
          Select all safe entries
        </button>
        <span className="selection-count">{selection.size} selected</span>
      </div>

      <EntryTable
        entries={entries}
        rows={tableRows}
        tree={layout === "Tree"}
        selection={selection}
        folderSelection={folderSelection}
        headingChecked={headingChecked}
        headingMixed={headingMixed}
        headingDisabled={busy || eligible.length === 0}
        busy={busy}
        onHeading={(selected) => onRows(eligible, selected)}
        onRow={props.onRow}
        onFolder={(path, selected) => onRows(folderEntries(path), selected)}
        onToggle={props.onToggle}
      />

      {rows.length === 0 && (
        <p className="entries-empty">{flaggedOnly ? "No flagged entries." : "No archive entries."}</p>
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
