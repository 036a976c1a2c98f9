import { baseName } from "../shared";
import { OutsideName } from "../components/OutsideName";
import { visibleName } from "../components/visibleName";
import { ArchiveGlyph } from "./ArchiveGlyph";

export interface ArchiveShelfProps {
  recent: readonly string[];
  /** Path of the archive on screen, highlighted in the list. */
  current: string | undefined;
  busy: boolean;
  onOpen: (path?: string) => void;
}

/** The left column of the Inspect segment: "Open archive…" and the recently inspected archives. */
export function ArchiveShelf({ recent, current, busy, onOpen }: ArchiveShelfProps) {
  return (
    <aside className="archive-shelf" aria-labelledby="archive-shelf-heading">
      <div className="shelf-head">
        <h2 id="archive-shelf-heading">Archives</h2>
        <button type="button" className="button" disabled={busy} onClick={() => onOpen()}>
          Open archive…
        </button>
      </div>
      <p className="shelf-note">
        Choose or drop a ZIP, TAR or TAR.GZ from your computer. Its contents are inspected locally.
      </p>
      {recent.length > 0 && (
        <ul className="shelf-list">
          {recent.map((path) => (
            <li key={path}>
              <button
                type="button"
                className={path === current ? "shelf-item current" : "shelf-item"}
                title={visibleName(path)}
                aria-current={path === current ? "true" : undefined}
                disabled={busy}
                onClick={() => onOpen(path)}
              >
                <ArchiveGlyph />
                <OutsideName name={baseName(path)} />
              </button>
            </li>
          ))}
        </ul>
      )}
    </aside>
  );
}
