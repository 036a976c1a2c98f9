import type { Dialog } from "../frame/frameState";
import { BatchDialog } from "./BatchDialog";
import { conflictsOf } from "./batchPlan";
import { ConflictDialog } from "./ConflictDialog";
import { DiscardDialog } from "./DiscardDialog";
import { TransferDialog } from "./TransferDialog";
import type { TransferFlow } from "./useTransferFlow";

/** The transfer, conflict, batch and discard dialogs, each shown while the frame's dialog slot holds it. */
export function TransferDialogs({ dialog, flow }: { dialog: Dialog | undefined; flow: TransferFlow }) {
  if (dialog?.kind === "transfer") {
    return (
      <TransferDialog pending={dialog.pending} onCancel={flow.closeTransferDialog} onConfirm={flow.confirm} />
    );
  }
  if (dialog?.kind === "conflicts") {
    return (
      <ConflictDialog
        conflicts={conflictsOf(dialog.draft)}
        resumable={dialog.draft.interrupted}
        onCancel={flow.closeTransferDialog}
        onDecided={flow.decideConflicts}
      />
    );
  }
  if (dialog?.kind === "batch") {
    return (
      <BatchDialog pending={dialog.pending} onCancel={flow.closeTransferDialog} onConfirm={flow.confirm} />
    );
  }
  if (dialog?.kind === "discard") {
    return <DiscardDialog job={dialog.job} onKeep={flow.keepJob} onRemove={flow.removeJob} />;
  }
  return null;
}
