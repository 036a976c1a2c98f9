import type { FileEntry, FolderTally } from "../bridge";
import { DialogButton } from "../components/DialogButton";
import { ModalDialog } from "../components/ModalDialog";
import { OutsideName } from "../components/OutsideName";
import { formatSize } from "../shared";
import { describeTally } from "./fileActionDialog";

export interface DeleteDialogProps {
  remote: boolean;
  rows: readonly FileEntry[];
  tally: FolderTally;
  busy: boolean;
  onDelete: () => void;
  onCancel: () => void;
}

/** Asks before items are deleted, naming how much goes; Cancel is the default button. */
export function DeleteDialog({ remote, rows, tally, busy, onDelete, onCancel }: DeleteDialogProps) {
  const where = remote ? "from the server" : "from this device";
  const single = rows.length === 1 ? rows[0] : undefined;
  const folders = rows.filter((row) => row.kind === "directory").length;
  return (
    <ModalDialog
      title={single ? "Delete this item?" : `Delete ${rows.length} items?`}
      onClose={onCancel}
      footer={
        <>
          <DialogButton kind="cancel" onClick={onCancel} initialFocus>
            Cancel
          </DialogButton>
          <DialogButton kind="destructive" disabled={busy} onClick={onDelete}>
            Delete
          </DialogButton>
        </>
      }
    >
      <p>
        {single ? <OutsideName name={single.name} /> : `${rows.length} items`} will be deleted {where}. This
        cannot be undone.
      </p>
      {folders > 0 ? (
        <p>
          {single ? "The folder holds" : "They hold"} {describeTally(tally)} ({formatSize(tally.bytes)}),
          which will be deleted with it. Links are removed, never followed.
        </p>
      ) : (
        <p>
          {describeTally(tally)} · {formatSize(tally.bytes)}
        </p>
      )}
    </ModalDialog>
  );
}
