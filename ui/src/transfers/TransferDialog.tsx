import { INITIAL_FOCUS, ModalDialog } from "../components/ModalDialog";
import { OutsideName } from "../components/OutsideName";
import { formatSize } from "../shared";
import type { PendingTransfer } from "./model";
import "./TransferDialog.css";

export interface TransferDialogProps {
  pending: PendingTransfer;
  onCancel: () => void;
  onConfirm: () => void;
}

/** Confirms a transfer before it joins the queue. */
export function TransferDialog({ pending, onCancel, onConfirm }: TransferDialogProps) {
  const upload = pending.direction === "upload";
  const server = (
    <>
      <OutsideName name={pending.target.host} /> · <OutsideName name={pending.remotePath} />
    </>
  );
  const local = <OutsideName name={pending.localPath} />;
  return (
    <ModalDialog
      title={upload ? "Upload this file?" : "Download this file?"}
      onClose={onCancel}
      className="transfer-dialog"
      footer={
        <>
          <button type="button" className="button" onClick={onCancel}>
            Cancel
          </button>
          <button type="button" className="button button-primary" onClick={onConfirm} {...INITIAL_FOCUS}>
            Add to queue
          </button>
        </>
      }
    >
      <dl className="transfer-facts">
        <dt>From</dt>
        <dd>{upload ? local : server}</dd>
        <dt>To</dt>
        <dd>{upload ? server : local}</dd>
        <dt>File size</dt>
        <dd>{formatSize(pending.size)}</dd>
      </dl>
      <p>
        Vellart keeps existing destination files.
        {pending.reviewedSha256 && " The transfer verifies the archive against your inspection."}
      </p>
    </ModalDialog>
  );
}
