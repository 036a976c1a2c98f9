import { useCallback, useLayoutEffect, useRef } from "react";
import { useArchiveInspection, type ArchiveInspection } from "../archives/useArchiveInspection";
import { useTransferFlow, type TransferFlow, type TransferFlowOptions } from "../transfers/useTransferFlow";

/**
 * The archive inspection and the transfer flow, tied both ways: an archive upload is inspected on
 * the Archives page before it may go, and an archive opened there replaces an upload that waits for
 * another file.
 */
export function useArchiveTransfers(options: Omit<TransferFlowOptions, "inspectArchive">): {
  archive: ArchiveInspection;
  transfers: TransferFlow;
} {
  // The flow is made after the inspection it uses, so the inspection reaches it through this ref.
  const flow = useRef<TransferFlow>(undefined);
  const dropUnrelatedUpload = useCallback((path: string) => {
    const current = flow.current;
    if (current?.pending && current.pending.localPath !== path) current.dropPending();
  }, []);
  const archive = useArchiveInspection({ runBusy: options.runBusy, onOpening: dropUnrelatedUpload });
  const transfers = useTransferFlow({ ...options, inspectArchive: archive.inspectArchive });
  useLayoutEffect(() => {
    flow.current = transfers;
  });
  return { archive, transfers };
}
