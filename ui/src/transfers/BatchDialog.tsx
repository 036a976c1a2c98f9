import { INITIAL_FOCUS, ModalDialog } from "../components/ModalDialog";
import { OutsideName } from "../components/OutsideName";
import { formatSize } from "../shared";
import { itemCount, type PendingTransfer } from "./model";
import "./TransferDialog.css";

export interface BatchDialogProps {
  pending: PendingTransfer;
  onCancel: () => void;
  onConfirm: () => void;
}

/** "Upload 3 items (1.2 GB) to /srv/www?" */
export function batchTitle(pending: PendingTransfer): string {
  const verb = pending.direction === "upload" ? "Upload" : "Download";
  const destination = pending.direction === "upload" ? pending.remotePath : pending.localPath;
  return `${verb} ${itemCount(pending.batch?.selected ?? 0)} (${formatSize(pending.size)}) to ${destination}?`;
}

/** Confirms several selected files and folders, as planned, before they join the queue as one job. */
export function BatchDialog({ pending, onCancel, onConfirm }: BatchDialogProps) {
  const batch = pending.batch;
  if (!batch) return null;
  const overwriting = batch.entries.filter((entry) => entry.overwrite).length;
  return (
    <ModalDialog
      title={batchTitle(pending)}
      onClose={onCancel}
      className="transfer-dialog"
      footer={
        <>
          <button type="button" className="button" onClick={onCancel}>
            Cancel
          </button>
          <button
            type="button"
            className="button button-primary"
            onClick={onConfirm}
            disabled={batch.entries.length === 0 && batch.folders.length === 0}
            {...INITIAL_FOCUS}
          >
            Add to queue
          </button>
        </>
      }
    >
      <dl className="transfer-facts">
        <dt>Files</dt>
        <dd>{itemCount(batch.entries.length, "file")}</dd>
        <dt>Folders</dt>
        <dd>{itemCount(batch.folders.length, "folder")}</dd>
        <dt>Replaced</dt>
        <dd>{itemCount(overwriting, "file")}</dd>
        <dt>Skipped</dt>
        <dd>{itemCount(batch.skipped.length)}</dd>
      </dl>
      {batch.skipped.length > 0 && (
        <details className="batch-skipped">
          <summary>What is skipped</summary>
          <ul tabIndex={0} aria-label="Skipped items">
            {batch.skipped.map((entry) => (
              <li key={entry.path}>
                <OutsideName name={entry.path} />: {entry.reason}
              </li>
            ))}
          </ul>
        </details>
      )}
      <p>Each file is verified before it takes its name; folders that exist are merged into.</p>
    </ModalDialog>
  );
}
