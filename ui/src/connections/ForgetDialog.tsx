import { ModalDialog } from "../components/ModalDialog";
import { DialogButton } from "../components/DialogButton";
import { OutsideName } from "../components/OutsideName";

export interface ForgetDialogProps {
  host: string;
  onCancel: () => void;
  onForget: () => void;
}

/** Asks before the saved server and its trusted fingerprint are removed. Cancelling is the default. */
export function ForgetDialog({ host, onCancel, onForget }: ForgetDialogProps) {
  return (
    <ModalDialog
      title="Forget this server?"
      onClose={onCancel}
      footer={
        <>
          <DialogButton kind="cancel" onClick={onCancel}>
            Cancel
          </DialogButton>
          <DialogButton kind="destructive" onClick={onForget}>
            Forget server
          </DialogButton>
        </>
      }
    >
      <p>
        Remove the saved profile and trusted fingerprint for <OutsideName name={host} />. You will need to
        verify the key again.
      </p>
    </ModalDialog>
  );
}
