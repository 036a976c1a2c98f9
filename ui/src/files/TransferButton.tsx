import type { FileEntry } from "../bridge";

export interface TransferButtonProps {
  /** The arrow drawn on the button. */
  arrow: string;
  /** Its accessible name, also shown as its tooltip. */
  label: string;
  /** The file it would transfer: the selection of its pane when that is a file. */
  file: FileEntry | undefined;
  /** Whether the frame allows this transfer now (not busy, connected, ...). */
  allowed: boolean;
  /** Absent while the frame offers no transfers. */
  onTransfer: ((row: FileEntry) => void) | undefined;
}

/** One of the two arrows between the panes: starts a transfer of its pane's selected file. */
export function TransferButton({ arrow, label, file, allowed, onTransfer }: TransferButtonProps) {
  return (
    <button
      type="button"
      className="icon-button transfer-button"
      aria-label={label}
      title={label}
      disabled={!allowed || file === undefined || !onTransfer}
      onClick={() => file && onTransfer?.(file)}
    >
      {arrow}
    </button>
  );
}
