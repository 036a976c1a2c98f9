import type { FileEntry } from "../bridge";

export interface TransferButtonProps {
  /** The arrow drawn on the button. */
  arrow: string;
  /** Its accessible name, also shown as its tooltip. */
  label: string;
  /** The files it would transfer: the files among its pane's selection. */
  files: readonly FileEntry[];
  /** Whether the frame allows this transfer now (not busy, connected, ...). */
  allowed: boolean;
  /** Absent while the frame offers no transfers. */
  onTransfer: ((rows: readonly FileEntry[]) => void) | undefined;
}

/** One of the two arrows between the panes: starts transfers of its pane's selected files. */
export function TransferButton({ arrow, label, files, allowed, onTransfer }: TransferButtonProps) {
  return (
    <button
      type="button"
      className="icon-button transfer-button"
      aria-label={label}
      title={label}
      disabled={!allowed || files.length === 0 || !onTransfer}
      onClick={() => files.length > 0 && onTransfer?.(files)}
    >
      {arrow}
    </button>
  );
}
