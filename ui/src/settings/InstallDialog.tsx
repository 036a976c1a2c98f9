import { ModalDialog } from "../components/ModalDialog";
import { DialogButton } from "../components/DialogButton";

export interface InstallDialogProps {
  version: string;
  busy: boolean;
  installing: boolean;
  onInstall: () => void;
  onClose: () => void;
}

/** Confirms an installation. It cannot be closed while the installation runs. */
export function InstallDialog({ version, busy, installing, onInstall, onClose }: InstallDialogProps) {
  const close = () => {
    if (!installing) onClose();
  };
  return (
    <ModalDialog
      title={`Install Vellart ${version}?`}
      onClose={close}
      footer={
        <>
          <DialogButton kind="cancel" disabled={installing} onClick={close}>
            Later
          </DialogButton>
          <DialogButton kind="confirm" disabled={busy || installing} onClick={onInstall}>
            Install and restart
          </DialogButton>
        </>
      }
    >
      <p>
        Vellart will verify the signed update, install it and restart. Your preferences and saved locations
        will be kept.
      </p>
      {installing && (
        <p className="install-progress" role="status">
          Verifying and installing…
        </p>
      )}
    </ModalDialog>
  );
}
