import { OutsideName } from "../components/OutsideName";

export interface ExtractedNoticeProps {
  destination: string;
  entries: number;
  busy: boolean;
  onOpenFolder: () => void;
  onDismiss: () => void;
}

/** What the last extraction wrote, with the way to look at it in the system's file manager. */
export function ExtractedNotice({
  destination,
  entries,
  busy,
  onOpenFolder,
  onDismiss,
}: ExtractedNoticeProps) {
  return (
    <div className="extracted-notice" role="group" aria-label="Extraction finished">
      <p>
        Extracted {entries} {entries === 1 ? "entry" : "entries"} to <OutsideName name={destination} />
      </p>
      <button type="button" className="button" disabled={busy} onClick={onOpenFolder}>
        Open folder
      </button>
      <button type="button" className="link-button" onClick={onDismiss}>
        Dismiss
      </button>
    </div>
  );
}
