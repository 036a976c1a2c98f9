import { useCallback, useEffect, useRef, useState } from "react";
import { runCommand, type FileEntry, type SftpProfile, type TransferOutcome } from "../bridge";
import type { PaneState } from "../files/usePaneListing";
import { useFrameActions, useFrameState } from "../frame/FrameStore";
import { isArchiveName, joinPath, useLatest, type RunBusy } from "../shared";
import { conflictsOf, interruptedOf, pendingBatch, type BatchDraft, type ConflictChoice } from "./batchPlan";
import { failedNotice, finishedNotice } from "./finishedNotice";
import { isPlainName, UNSAFE_REMOTE_NAME } from "./localName";
import {
  sameTarget,
  targetOf,
  type BatchEntry,
  type PendingTransfer,
  type TransferDirection,
  type TransferJob,
} from "./model";
import type { Segment } from "./segments";
import { useTransferQueue, type TransferQueue } from "./useTransferQueue";

/** What the frame lends the transfers: its connection, panes and busy runner. */
export interface TransferFlowOptions {
  profile: SftpProfile;
  connected: boolean;
  /** Advances whenever the page connects, disconnects or forgets a server. */
  connectionEpoch: number;
  local: PaneState;
  remote: PaneState;
  listLocal: (path: string) => Promise<void>;
  listRemote: (path: string) => Promise<void>;
  runBusy: RunBusy;
  notify: (message: string) => void;
  notifyError: (failure: unknown) => void;
  /**
   * Inspects an archive before it may be uploaded (and shows the Archives page); yields the digest
   * of the reviewed bytes, or nothing when the inspection was abandoned.
   */
  inspectArchive?: (path: string) => Promise<{ sha256: string } | undefined>;
}

export interface TransferFlow {
  queue: TransferQueue;
  /** The transfer offered and neither confirmed nor dropped; it outlives its dialog. */
  pending: PendingTransfer | undefined;
  /** The pending transfer is an archive upload waiting for review on the Archives page. */
  uploadPending: boolean;
  /** The Transfers page's segment; kept here so that it outlives a change of view. */
  segment: Segment;
  setSegment: (segment: Segment) => void;
  startTransfer: (direction: TransferDirection, row: FileEntry | undefined) => void;
  /**
   * Plans several rows (files and folders) as one batch: asks about destinations that exist, then
   * offers the batch for confirmation.
   */
  startBatch: (direction: TransferDirection, rows: readonly FileEntry[]) => void;
  /** The conflicts of the planned batch are decided: offers it for confirmation. */
  decideConflicts: (choices: ReadonlyMap<string, ConflictChoice>) => void;
  /**
   * Offers a transfer for confirmation in the transfer dialog. The Archives page uses it to hand
   * over a reviewed archive (with `reviewedSha256`) when the user asks to review the destination.
   */
  offerTransfer: (pending: PendingTransfer) => void;
  /** Opens the transfer dialog for the transfer already pending, if any. */
  reviewPending: () => void;
  /** Forgets the pending transfer (the archive upload was cancelled, or the connection changed). */
  dropPending: () => void;
  confirm: () => void;
  closeTransferDialog: () => void;
  retry: (job: TransferJob) => void;
  /** Asks the running job to stop at its next block; it becomes "Paused". */
  pause: (job: TransferJob) => void;
  askDiscard: (job: TransferJob) => void;
  /** Removes one file of a batch, discarding its partial first. */
  discardEntry: (job: TransferJob, entry: BatchEntry) => void;
  keepJob: () => void;
  removeJob: () => void;
}

/**
 * The frame's side of transfers: starting one from the Files view, the pending transfer and its
 * dialog, the discard dialog, and what happens when a job ends (a notice, a fresh listing). The
 * dialogs are opened and closed through the frame store.
 */
export function useTransferFlow(options: TransferFlowOptions): TransferFlow {
  const { profile, connected, connectionEpoch, local, remote, runBusy, notifyError } = options;
  const { dialog, keepTimes } = useFrameState();
  const { openDialog, closeDialog, showView } = useFrameActions();
  const [pending, setPending] = useState<PendingTransfer>();
  const [uploadPending, setUploadPending] = useState(false);
  const [segment, setSegment] = useState<Segment>("All");

  // Read when an answer arrives, which may be long after the render that started the work.
  const frameNow = useLatest({
    connected,
    connectionEpoch,
    localPath: local.path,
    remotePath: remote.path,
    options,
  });

  const onFinished = useCallback(
    (job: TransferJob, outcome: TransferOutcome | { bytes: number }) => {
      const frame = frameNow.current;
      frame.options.notify(finishedNotice(job, outcome));
      // These listings run outside the busy runner; only their failure is reported.
      if (job.direction === "upload" && frame.connected) {
        frame.options.listRemote(frame.remotePath).catch(frame.options.notifyError);
      }
      if (job.direction === "download" && frame.localPath !== "") {
        frame.options.listLocal(frame.localPath).catch(frame.options.notifyError);
      }
    },
    [frameNow],
  );

  const onFailed = useCallback(
    (job: TransferJob, message: string) => frameNow.current.options.notify(failedNotice(job, message)),
    [frameNow],
  );

  const queue = useTransferQueue({ profile, connected, keepTimes, onFinished, onFailed });
  const queueNow = useLatest(queue);

  // Its dialog goes with it: a transfer dropped cannot be confirmed.
  const dropPending = useCallback(() => {
    setPending(undefined);
    setUploadPending(false);
    closeDialog("transfer");
  }, [closeDialog]);

  // A pending transfer belongs to the connection it was made on.
  const firstEpoch = useRef(connectionEpoch);
  useEffect(() => {
    if (connectionEpoch === firstEpoch.current) return;
    firstEpoch.current = connectionEpoch;
    dropPending();
  }, [connectionEpoch, dropPending]);

  const offerTransfer = useCallback(
    (transfer: PendingTransfer) => {
      setUploadPending(false);
      setPending(transfer);
      openDialog({ kind: "transfer", pending: transfer });
    },
    [openDialog],
  );

  const startTransfer = useCallback(
    (direction: TransferDirection, row: FileEntry | undefined) => {
      if (!row || row.kind !== "file" || !connected) return;
      const epoch = connectionEpoch;
      if (direction === "download" && !isPlainName(row.name)) {
        notifyError(new Error(UNSAFE_REMOTE_NAME));
        return;
      }
      const paths =
        direction === "upload"
          ? { localPath: row.path, remotePath: joinPath(remote.path, row.name, true) }
          : { localPath: joinPath(local.path, row.name), remotePath: row.path };
      const transfer: PendingTransfer = { direction, ...paths, size: row.size, target: targetOf(profile) };

      const inspect = frameNow.current.options.inspectArchive;
      if (direction === "upload" && inspect && isArchiveName(row.name)) {
        void runBusy("Inspecting before upload", async () => {
          const report = await inspect(row.path);
          if (!report || frameNow.current.connectionEpoch !== epoch) return;
          setPending({ ...transfer, reviewedSha256: report.sha256 });
          setUploadPending(true);
        });
        return;
      }
      offerTransfer(transfer);
    },
    [
      connected,
      connectionEpoch,
      profile,
      local.path,
      remote.path,
      runBusy,
      notifyError,
      offerTransfer,
      frameNow,
    ],
  );

  const startBatch = useCallback(
    (direction: TransferDirection, rows: readonly FileEntry[]) => {
      if (rows.length === 0 || !connected) return;
      const epoch = connectionEpoch;
      const localFolder = local.path;
      const remoteFolder = remote.path;
      void runBusy("Planning the transfer", async () => {
        const plan = await runCommand("plan_transfer", {
          profile,
          direction,
          sources: rows.map((row) => row.path),
          destination: direction === "upload" ? remoteFolder : localFolder,
        });
        if (frameNow.current.connectionEpoch !== epoch) return;
        const draft: BatchDraft = {
          direction,
          plan,
          selected: rows.length,
          target: targetOf(profile),
          localFolder,
          remoteFolder,
          interrupted: interruptedOf(plan, queueNow.current.jobs, direction),
        };
        if (conflictsOf(draft).length > 0) openDialog({ kind: "conflicts", draft });
        else openDialog({ kind: "batch", pending: pendingBatch(draft, new Map()) });
      });
    },
    [connected, connectionEpoch, local.path, remote.path, runBusy, profile, frameNow, queueNow, openDialog],
  );

  const decideConflicts = useCallback(
    (choices: ReadonlyMap<string, ConflictChoice>) => {
      if (dialog?.kind !== "conflicts") return;
      openDialog({ kind: "batch", pending: pendingBatch(dialog.draft, choices) });
    },
    [dialog, openDialog],
  );

  const reviewPending = useCallback(() => {
    if (pending) openDialog({ kind: "transfer", pending });
  }, [pending, openDialog]);

  const confirm = useCallback(() => {
    if (dialog?.kind !== "transfer" && dialog?.kind !== "batch") return;
    const offered = dialog.pending;
    if (!connected || !sameTarget(offered.target, targetOf(profile))) return;
    // A resumed file leaves the job it was in: the batch goes on with its checkpoint.
    const resumed = new Set((offered.batch?.entries ?? []).map((entry) => entry.id));
    queue.enqueue(offered);
    if (resumed.size > 0) queue.forget(resumed);
    if (dialog.kind === "transfer") dropPending();
    else closeDialog("batch");
    showView("Transfers");
  }, [dialog, connected, profile, queue, dropPending, closeDialog, showView]);

  // Closes whichever transfer dialog is open; a planned batch is dropped with its dialog.
  const closeTransferDialog = useCallback(() => {
    if (dialog?.kind === "conflicts" || dialog?.kind === "batch") closeDialog(dialog.kind);
    else closeDialog("transfer");
  }, [dialog, closeDialog]);

  const retry = useCallback(
    (job: TransferJob) => {
      try {
        queue.retry(job);
      } catch (failure) {
        notifyError(failure);
      }
    },
    [queue, notifyError],
  );

  const pause = useCallback(
    (job: TransferJob) => void queue.pause(job).catch(notifyError),
    [queue, notifyError],
  );

  const askDiscard = useCallback((job: TransferJob) => openDialog({ kind: "discard", job }), [openDialog]);

  const discardEntry = useCallback(
    (job: TransferJob, entry: BatchEntry) =>
      void runBusy("Removing file", () => queue.discardEntry(job, entry)),
    [queue, runBusy],
  );

  const keepJob = useCallback(() => closeDialog("discard"), [closeDialog]);

  const removeJob = useCallback(() => {
    if (dialog?.kind !== "discard") return;
    const { job } = dialog;
    closeDialog("discard");
    void runBusy("Removing transfer", () => queue.discard(job));
  }, [dialog, queue, runBusy, closeDialog]);

  return {
    queue,
    pending,
    uploadPending,
    segment,
    setSegment,
    startTransfer,
    startBatch,
    decideConflicts,
    offerTransfer,
    reviewPending,
    dropPending,
    confirm,
    closeTransferDialog,
    retry,
    pause,
    askDiscard,
    discardEntry,
    keepJob,
    removeJob,
  };
}
