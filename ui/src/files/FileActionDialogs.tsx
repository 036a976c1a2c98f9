import type { FileActionDialog } from "./fileActionDialog";
import { DeleteDialog } from "./DeleteDialog";
import { NameDialog } from "./NameDialog";
import type { FileActions } from "./useFileActions";

export interface FileActionDialogsProps {
  dialog: FileActionDialog;
  actions: FileActions;
  busy: boolean;
  onClose: () => void;
}

/** The dialog of a rename, a new folder or a deletion, answered through the Files view's actions. */
export function FileActionDialogs({ dialog, actions, busy, onClose }: FileActionDialogsProps) {
  if (dialog.kind === "name")
    return (
      <NameDialog
        purpose={dialog.purpose}
        remote={dialog.remote}
        current={dialog.row?.name}
        busy={busy}
        onSubmit={(name) => actions.submitName(dialog, name)}
        onClose={onClose}
      />
    );
  return (
    <DeleteDialog
      remote={dialog.remote}
      rows={dialog.rows}
      tally={dialog.tally}
      busy={busy}
      onDelete={() => actions.confirmDelete(dialog)}
      onCancel={onClose}
    />
  );
}
