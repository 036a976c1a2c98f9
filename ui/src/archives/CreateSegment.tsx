import { OutsideName } from "../components/OutsideName";
import { visibleName } from "../components/visibleName";
import { baseName } from "../shared";

export interface CreateSegmentProps {
  sources: readonly string[];
  busy: boolean;
  onAddFiles: () => void;
  onAddFolder: () => void;
  onRemove: (path: string) => void;
  onCreate: () => void;
}

/** The files and folders that go into a new ZIP. */
export function CreateSegment({
  sources,
  busy,
  onAddFiles,
  onAddFolder,
  onRemove,
  onCreate,
}: CreateSegmentProps) {
  return (
    <div className="create-segment">
      <div className="create-head">
        <div>
          <h2>New archive</h2>
          <p className="inspection-line">ZIP · {sources.length} sources</p>
        </div>
        <div className="create-buttons">
          <button type="button" className="button" disabled={busy} onClick={onAddFiles}>
            Add files
          </button>
          <button type="button" className="button" disabled={busy} onClick={onAddFolder}>
            Add folder
          </button>
        </div>
      </div>
      {sources.length === 0 ? (
        <p className="create-empty">Add or drop files and folders from this device to build your ZIP.</p>
      ) : (
        <ul className="source-list">
          {sources.map((path) => (
            <li key={path}>
              <span className="source-path" title={visibleName(path)}>
                <OutsideName name={path} />
              </span>
              <button
                type="button"
                className="button"
                aria-label={`Remove ${visibleName(baseName(path))}`}
                disabled={busy}
                onClick={() => onRemove(path)}
              >
                Remove
              </button>
            </li>
          ))}
        </ul>
      )}
      <div className="action-bar">
        <button
          type="button"
          className="button button-primary"
          disabled={busy || sources.length === 0}
          onClick={onCreate}
        >
          Create ZIP…
        </button>
      </div>
    </div>
  );
}
