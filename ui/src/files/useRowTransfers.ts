import { useCallback, useEffect, useRef } from "react";
import type { FileEntry } from "../bridge";
import type { TransferDirection } from "../transfers/model";
import type { TransferFlow } from "../transfers/useTransferFlow";

/**
 * Transfers several chosen files with the one-file flow: each is offered in the transfer dialog in
 * turn, the next once the last was confirmed; cancelling one drops the rest. Folders and links among
 * the rows are left out (a transfer moves one regular file).
 *
 * The one place the Files view hands rows to the transfers: a flow that takes several files at once
 * replaces this function.
 */
export function useRowTransfers(
  flow: TransferFlow,
): (direction: TransferDirection, rows: readonly FileEntry[]) => void {
  const waiting = useRef<{ direction: TransferDirection; rows: FileEntry[]; jobs: number } | undefined>(
    undefined,
  );
  const { startTransfer, pending } = flow;
  const jobs = flow.queue.jobs.length;

  const transferRows = useCallback(
    (direction: TransferDirection, rows: readonly FileEntry[]) => {
      const [first, ...rest] = rows.filter((row) => row.kind === "file");
      if (!first) return;
      waiting.current = rest.length > 0 ? { direction, rows: rest, jobs } : undefined;
      startTransfer(direction, first);
    },
    [startTransfer, jobs],
  );

  useEffect(() => {
    const next = waiting.current;
    if (!next || pending) return;
    // The offer is answered: confirmed when the queue grew, otherwise cancelled.
    if (jobs <= next.jobs) {
      waiting.current = undefined;
      return;
    }
    const [row, ...rest] = next.rows;
    waiting.current = rest.length > 0 && row ? { direction: next.direction, rows: rest, jobs } : undefined;
    if (row) startTransfer(next.direction, row);
  }, [pending, jobs, startTransfer]);

  return transferRows;
}
