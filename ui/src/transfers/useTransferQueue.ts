import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import {
  failureMessage,
  runCommand,
  useShellEvent,
  type SftpProfile,
  type TransferOutcome,
  type TransferProgress,
} from "../bridge";
import { useLatest } from "../shared";
import { batchArguments, batchFinished, entryEnded, entryRemoved, withoutTransfers } from "./batchQueue";
import { loadJobs, storeJobs } from "./jobStorage";
import type { BatchEntry, PendingTransfer, TransferJob } from "./model";
import {
  attached,
  failed,
  finished,
  paused,
  removed,
  requeued,
  started,
  withoutFinished,
  withQueued,
  withStaged,
} from "./queueState";
import { discardPlan, nextJob, retryRefusal, type Connection } from "./rules";
import { useFrameLatest } from "./useFrameLatest";

export interface TransferQueueOptions {
  /** The frame's profile: while connected it carries the secrets the commands need. */
  profile: SftpProfile;
  connected: boolean;
  /** Whether published files keep their source's modification time (the Settings switch). */
  keepTimes: boolean;
  /** Called after each job that finished, with the back end's answer (a batch's: its total bytes). */
  onFinished: (job: TransferJob, outcome: TransferOutcome | { bytes: number }) => void;
  /** Called after each job that failed, with the back end's message. */
  onFailed: (job: TransferJob, message: string) => void;
}

export interface TransferQueue {
  jobs: readonly TransferJob[];
  /** The latest progress of the running job, drawn at most once a frame. */
  progress: TransferProgress | undefined;
  enqueue: (pending: PendingTransfer) => void;
  /** Queues a failed, interrupted or paused job again; throws the refusal's message when it cannot. */
  retry: (job: TransferJob) => void;
  /** Asks the running job to stop at its next block; it becomes "paused", resumable with `retry`. */
  pause: (job: TransferJob) => Promise<void>;
  /** Removes a job, discarding its partial first where one may exist; fails with the message. */
  discard: (job: TransferJob) => Promise<void>;
  /**
   * Drops earlier jobs and files of batches under these transfer IDs, their partials kept: a new batch
   * goes on with them. Never the running job, nor a job just queued (one whose ID is not among them).
   */
  forget: (transferIds: ReadonlySet<string>) => void;
  /** Removes one file of a batch job that is not running, discarding its partial first. */
  discardEntry: (job: TransferJob, entry: BatchEntry) => Promise<void>;
  clearFinished: () => void;
  /** A job is running: the connection must not change under it. */
  transferActive: boolean;
  /** A job is running or waiting to run. */
  hasWork: boolean;
  /** Jobs that are not finished (the sidebar's badge). */
  unfinished: number;
}

/** How the back end ends a run it was asked to stop. */
export const STOPPED_MESSAGE = "Transfer stopped. Resume it to continue from the part already saved.";

/** How often the page asks whether a run it took back from before a reload still runs. */
const ATTACHED_POLL_MS = 1000;
/** The running mark while the page has not yet heard which transfers the back end runs. */
const ASKING = "asking the back end";
/** How often a running job's staged bytes are written into the stored queue. */
const STAGED_STORE_MS = 2000;

function transferCommand(
  job: TransferJob,
  profile: SftpProfile,
  keepTimes: boolean,
): Promise<TransferOutcome> {
  const common = {
    profile,
    localPath: job.localPath,
    remotePath: job.remotePath,
    transferId: job.id,
    overwrite: false,
    keepModificationTime: keepTimes,
  };
  if (job.direction === "download") return runCommand("download_file", common);
  return runCommand(
    "upload_file",
    job.reviewedSha256 ? { ...common, reviewedSha256: job.reviewedSha256 } : common,
  );
}

/** What the batch's files that have not ended have staged, by their latest events. */
function bytesInFlight(files: ReadonlySet<string>, staged: ReadonlyMap<string, number>): number {
  let sum = 0;
  for (const [id, bytes] of staged) if (files.has(id)) sum += bytes;
  return sum;
}

/**
 * The transfer queue: a stored, ordered list of jobs and the runner that works through it one job at
 * a time, only for the server the page is connected to. It does not go through the frame's busy
 * runner: transfers go on while the user does other things.
 */
export function useTransferQueue({
  profile,
  connected,
  keepTimes,
  onFinished,
  onFailed,
}: TransferQueueOptions): TransferQueue {
  const [jobs, setJobs] = useState<TransferJob[]>(loadJobs);
  const [progress, postProgress, clearProgress] = useFrameLatest<TransferProgress>();

  // The running mark is set before the command is sent and cleared when it answers; it is read
  // synchronously, so a second start can never slip in between two renders.
  const running = useRef<string | undefined>(ASKING);
  // Set once the back end said which transfers it runs (and any taken back have ended): the runner
  // starts nothing before.
  const [asked, setAsked] = useState(false);
  // The job asked to pause, and the latest staged bytes each running transfer reported.
  const pausing = useRef<string>(undefined);
  const stagedBytes = useRef(new Map<string, number>());
  const stagedStored = useRef(0);
  const jobsNow = useLatest(jobs);
  const connection = useLatest<Connection>({ profile, connected });
  const callbacks = useLatest({ onFinished, onFailed });

  useEffect(() => storeJobs(jobs), [jobs]);

  // A batch's files report under their own IDs; `runningFiles` holds them while it runs. Several run
  // at once, so a batch's event carries in `bytes` what all its files in flight have staged.
  const runningFiles = useRef<ReadonlySet<string>>(new Set());
  useShellEvent("vellart-transfer-progress", (payload) => {
    if (running.current === undefined) return;
    stagedBytes.current.set(payload.transferId, payload.bytes);
    // Now and then the staged bytes go into the stored job too, for a card the page draws after a crash.
    const now = Date.now();
    if (payload.transferId === running.current && now - stagedStored.current >= STAGED_STORE_MS) {
      stagedStored.current = now;
      // Straight to storage: the page draws nothing for it.
      storeJobs(withStaged(jobsNow.current, payload.transferId, payload.bytes));
    }
    if (payload.transferId === running.current) postProgress(payload);
    else if (runningFiles.current.has(payload.transferId))
      postProgress({ ...payload, bytes: bytesInFlight(runningFiles.current, stagedBytes.current) });
  });
  useShellEvent("vellart-transfer-ended", (payload) => {
    if (!runningFiles.current.has(payload.transferId)) return;
    stagedBytes.current.delete(payload.transferId);
    setJobs((list) => entryEnded(list, payload));
  });

  // After a reload: the transfers the back end still runs are taken back (their jobs active again, with
  // live progress) and nothing else starts until each has ended; then its job runs once more under the
  // same ID, which finds the file published (or resumes what was saved) and answers as usual.
  useEffect(() => {
    let ended = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const stillRunning = async (ids: ReadonlySet<string>) => {
      const now = await runCommand("running_transfers", {}).catch(() => []);
      return now.some((entry) => ids.has(entry.transferId));
    };
    void runCommand("running_transfers", {})
      .catch(() => [])
      .then((runningNow) => {
        if (ended) return;
        if (runningNow.length === 0) {
          running.current = undefined;
          setAsked(true);
          return;
        }
        const ids = new Set(runningNow.map((entry) => entry.transferId));
        const owner = jobsNow.current.find(
          (job) => ids.has(job.id) || (job.batch?.entries.some((entry) => ids.has(entry.id)) ?? false),
        );
        if (owner) {
          running.current = owner.id;
          if (owner.batch) runningFiles.current = new Set(owner.batch.entries.map((entry) => entry.id));
          setJobs((list) => attached(list, owner.id));
          for (const entry of runningNow) postProgress(entry);
        }
        const poll = () => {
          void stillRunning(ids).then((still) => {
            if (ended) return;
            if (still) {
              timer = setTimeout(poll, ATTACHED_POLL_MS);
              return;
            }
            running.current = undefined;
            runningFiles.current = new Set();
            clearProgress();
            setAsked(true);
            if (owner) setJobs((list) => requeued(list, owner.id));
          });
        };
        timer = setTimeout(poll, ATTACHED_POLL_MS);
      });
    return () => {
      ended = true;
      if (timer !== undefined) clearTimeout(timer);
    };
  }, [clearProgress, jobsNow, postProgress]);

  useEffect(() => {
    if (!asked) return;
    const job = nextJob(jobs, { profile, connected }, running.current);
    if (!job) return;
    running.current = job.id;
    clearProgress();
    setJobs((list) => started(list, job.id));
    if (job.batch) {
      runningFiles.current = new Set(job.batch.entries.map((entry) => entry.id));
      runCommand("transfer_batch", {
        ...batchArguments(job, profile),
        keepModificationTimes: keepTimes,
      }).then(
        (outcome) => {
          running.current = undefined;
          runningFiles.current = new Set();
          clearProgress();
          const ended = batchFinished(jobsNow.current, job.id, outcome).find((entry) => entry.id === job.id);
          const wasPaused = pausing.current === job.id && ended?.status !== "finished";
          pausing.current = undefined;
          setJobs((list) => {
            const after = batchFinished(list, job.id, outcome);
            return wasPaused ? paused(after, job.id, 0) : after;
          });
          if (wasPaused) return;
          if (ended?.status === "finished") callbacks.current.onFinished(ended, { bytes: ended.done });
          else if (ended) callbacks.current.onFailed(ended, ended.error ?? "");
        },
        (failure: unknown) => {
          const message = failureMessage(failure);
          running.current = undefined;
          runningFiles.current = new Set();
          clearProgress();
          setJobs((list) => failed(list, job.id, message));
          callbacks.current.onFailed({ ...job, status: "failed", error: message }, message);
        },
      );
      return;
    }
    transferCommand(job, profile, keepTimes).then(
      (outcome) => {
        running.current = undefined;
        pausing.current = undefined;
        stagedBytes.current.delete(job.id);
        clearProgress();
        setJobs((list) => finished(list, job.id, outcome));
        const resumed = outcome.resumedBytes ?? 0;
        callbacks.current.onFinished({ ...job, status: "finished", done: outcome.bytes, resumed }, outcome);
      },
      (failure: unknown) => {
        const message = failureMessage(failure);
        const staged = stagedBytes.current.get(job.id) ?? 0;
        const wasPaused = message === STOPPED_MESSAGE;
        running.current = undefined;
        pausing.current = undefined;
        stagedBytes.current.delete(job.id);
        clearProgress();
        if (wasPaused) {
          setJobs((list) => paused(list, job.id, staged));
          return;
        }
        setJobs((list) => failed(list, job.id, message, staged));
        callbacks.current.onFailed({ ...job, status: "failed", error: message }, message);
      },
    );
  }, [jobs, asked, profile, connected, keepTimes, clearProgress, callbacks, jobsNow]);

  const enqueue = useCallback((pending: PendingTransfer) => setJobs((list) => withQueued(list, pending)), []);

  const retry = useCallback(
    (job: TransferJob) => {
      const refusal = retryRefusal(job, connection.current);
      if (refusal) throw new Error(refusal);
      // Only a failed, interrupted or paused job goes back into the queue; a finished one never runs again.
      setJobs((list) =>
        list.some(
          (entry) =>
            entry.id === job.id &&
            (entry.status === "failed" || entry.status === "interrupted" || entry.status === "paused"),
        )
          ? requeued(list, job.id)
          : list,
      );
    },
    [connection],
  );

  const discard = useCallback(
    async (job: TransferJob) => {
      const current = jobsNow.current.find((entry) => entry.id === job.id) ?? job;
      const plan = discardPlan(current, connection.current, running.current);
      if (plan.refused !== undefined) throw new Error(plan.refused);
      // A batch's partials are its files'.
      const ids = current.batch
        ? current.batch.entries.filter((entry) => entry.status !== "finished").map((entry) => entry.id)
        : [job.id];
      for (const transferId of ids) {
        if (plan.backEnd === "download") await runCommand("discard_transfer", { profile: null, transferId });
        if (plan.backEnd === "upload") {
          await runCommand("discard_transfer", { profile: connection.current.profile, transferId });
        }
      }
      // A job that started meanwhile stays: a running job is never removed.
      setJobs((list) => {
        const nowActive = list.some((entry) => entry.id === job.id && entry.status === "active");
        return nowActive ? list : removed(list, job.id);
      });
    },
    [connection, jobsNow],
  );

  const discardEntry = useCallback(
    async (job: TransferJob, entry: BatchEntry) => {
      const current = jobsNow.current.find((candidate) => candidate.id === job.id) ?? job;
      const plan = discardPlan(current, connection.current, running.current);
      if (plan.refused !== undefined) throw new Error(plan.refused);
      if (entry.status === "failed") {
        const profile = current.direction === "upload" ? connection.current.profile : null;
        await runCommand("discard_transfer", { profile, transferId: entry.id });
      }
      setJobs((list) => entryRemoved(list, job.id, entry.id));
    },
    [connection, jobsNow],
  );

  const pause = useCallback(async (job: TransferJob) => {
    if (running.current !== job.id) return;
    pausing.current = job.id;
    const ids = job.batch
      ? job.batch.entries.filter((entry) => entry.status !== "finished").map((entry) => entry.id)
      : [job.id];
    for (const transferId of ids) await runCommand("stop_transfer", { transferId });
  }, []);

  const forget = useCallback(
    (transferIds: ReadonlySet<string>) =>
      setJobs((list) => withoutTransfers(list, transferIds, running.current)),
    [],
  );

  const clearFinished = useCallback(() => setJobs(withoutFinished), []);

  const counts = useMemo(
    () => ({
      transferActive: jobs.some((job) => job.status === "active"),
      hasWork: jobs.some((job) => job.status === "active" || job.status === "queued"),
      unfinished: jobs.filter((job) => job.status !== "finished").length,
    }),
    [jobs],
  );

  return { jobs, progress, enqueue, retry, pause, discard, discardEntry, forget, clearFinished, ...counts };
}
