import { ModalDialog } from "../components/ModalDialog";
import { DialogButton } from "../components/DialogButton";
import { OutsideName } from "../components/OutsideName";

export interface ExtractDialogProps {
  destination: string;
  count: number;
  busy: boolean;
  /** The back end's message when the last extraction failed; the dialog stays open then. */
  failure: string | undefined;
  onExtract: () => void;
  onClose: () => void;
}

/** Confirms the new folder that receives the selected entries. */
export function ExtractDialog({ destination, count, busy, failure, onExtract, onClose }: ExtractDialogProps) {
  return (
    <ModalDialog
      title={`Extract ${count} selected entries?`}
      onClose={onClose}
      className="extract-dialog"
      footer={
        <>
          <DialogButton kind="cancel" disabled={busy} onClick={onClose}>
            Cancel
          </DialogButton>
          <DialogButton kind="confirm" disabled={busy || count === 0} onClick={onExtract}>
            Extract
          </DialogButton>
        </>
      }
    >
      <p className="dialog-label">New destination folder</p>
      <p className="destination-box">
        <OutsideName name={destination} />
      </p>
      <p>Only the selected entries are written. Existing destination folders are preserved.</p>
      {failure !== undefined && <p className="dialog-failure">{failure}</p>}
    </ModalDialog>
  );
}
