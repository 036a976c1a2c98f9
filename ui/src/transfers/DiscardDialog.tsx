import { INITIAL_FOCUS, ModalDialog } from "../components/ModalDialog";
import { OutsideName } from "../components/OutsideName";
import { baseName } from "../shared";
import type { TransferJob } from "./model";
import "./DiscardDialog.css";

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
          <button type="button" className="button" onClick={onKeep} {...INITIAL_FOCUS}>
            Keep transfer
          </button>
          <button type="button" className="button discard-remove" onClick={onRemove}>
            Remove transfer
          </button>
        </>
      }
    >
      <p>
        Remove <OutsideName name={baseName(job.localPath)} /> from the queue and discard its unfinished copy.
      </p>
    </ModalDialog>
  );
}
