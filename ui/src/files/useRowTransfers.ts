import { useCallback } from "react";
import type { FileEntry } from "../bridge";
import type { TransferDirection } from "../transfers/model";
import type { TransferFlow } from "../transfers/useTransferFlow";

/**
 * Transfers the chosen rows: one file alone goes through the one-file flow (its dialog, and the
 * review of an archive); anything else (several rows, or a folder) is planned and confirmed as one
 * batch, whose plan lists the links and special files it leaves out.
 *
 * The one place the Files view hands rows to the transfers.
 */
export function useRowTransfers(
  flow: TransferFlow,
): (direction: TransferDirection, rows: readonly FileEntry[]) => void {
  const { startTransfer, startBatch } = flow;
  return useCallback(
    (direction: TransferDirection, rows: readonly FileEntry[]) => {
      const [only] = rows;
      if (rows.length === 1 && only?.kind === "file") startTransfer(direction, only);
      else if (rows.length > 0) startBatch(direction, rows);
    },
    [startTransfer, startBatch],
  );
}
