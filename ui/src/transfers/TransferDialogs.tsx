import type { DialogName } from "../frame/views";
import { DiscardDialog } from "./DiscardDialog";
import { TransferDialog } from "./TransferDialog";
import type { TransferFlow } from "./useTransferFlow";

/** The transfer and discard dialogs, each shown while the frame's dialog slot names it. */
export function TransferDialogs({ dialog, flow }: { dialog: DialogName | undefined; flow: TransferFlow }) {
  if (dialog === "transfer" && flow.pending) {
    return (
      <TransferDialog pending={flow.pending} onCancel={flow.closeTransferDialog} onConfirm={flow.confirm} />
    );
  }
  if (dialog === "discard" && flow.jobToDiscard) {
    return <DiscardDialog job={flow.jobToDiscard} onKeep={flow.keepJob} onRemove={flow.removeJob} />;
  }
  return null;
}
