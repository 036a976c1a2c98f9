import { ModalDialog } from "../components/ModalDialog";
import { DialogButton } from "../components/DialogButton";
import { OutsideName } from "../components/OutsideName";
import { baseName } from "../shared";
import type { TransferJob } from "./model";

export interface DiscardDialogProps {
  job: TransferJob;
  onKeep: () => void;
  onRemove: () => void;
}

/** Asks before a job leaves the queue together with its unfinished copy. */
export function DiscardDialog({ job, onKeep, onRemove }: DiscardDialogProps) {
  return (
    <ModalDialog
      title="Remove this transfer?"
      onClose={onKeep}
      footer={
        <>
          <DialogButton kind="cancel" onClick={onKeep} initialFocus>
            Keep transfer
          </DialogButton>
          <DialogButton kind="destructive" onClick={onRemove}>
            Remove transfer
          </DialogButton>
        </>
      }
    >
      <p>
        Remove <OutsideName name={baseName(job.localPath)} /> from the queue and discard its unfinished copy.
      </p>
    </ModalDialog>
  );
}
