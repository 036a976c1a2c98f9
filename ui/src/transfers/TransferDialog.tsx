import { ModalDialog } from "../components/ModalDialog";
import { DialogButton } from "../components/DialogButton";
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
          <DialogButton kind="cancel" onClick={onCancel}>
            Cancel
          </DialogButton>
          <DialogButton kind="confirm" onClick={onConfirm} initialFocus>
            Add to queue
          </DialogButton>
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
