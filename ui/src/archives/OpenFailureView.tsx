import { OutsideName } from "../components/OutsideName";
import { baseName } from "../shared";
import { ArchiveGlyph } from "./ArchiveGlyph";
import type { OpenFailure } from "./useArchiveInspection";

export interface OpenFailureViewProps {
  failure: OpenFailure;
  busy: boolean;
  onOpen: () => void;
}

/** In place of a report: which archive could not be opened and the back end's reason. */
export function OpenFailureView({ failure, busy, onOpen }: OpenFailureViewProps) {
  return (
    <div className="archives-empty archives-failed">
      <ArchiveGlyph large />
      <h2>
        Could not open <OutsideName name={baseName(failure.path)} />
      </h2>
      <p className="failed-message">{failure.message}</p>
      <button type="button" className="button button-primary" disabled={busy} onClick={onOpen}>
        Open another archive
      </button>
    </div>
  );
}
