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
import { loadJobs, storeJobs } from "./jobStorage";
import type { PendingTransfer, TransferJob } from "./model";
import { failed, finished, removed, requeued, started, withoutFinished, withQueued } from "./queueState";
import { discardPlan, nextJob, retryRefusal, type Connection } from "./rules";
import { useFrameLatest } from "./useFrameLatest";

export interface TransferQueueOptions {
  /** The frame's profile: while connected it carries the secrets the commands need. */
  profile: SftpProfile;
  connected: boolean;
  /** Called after each job that finished, with the back end's answer. */
  onFinished: (job: TransferJob, outcome: TransferOutcome) => void;
  /** Called after each job that failed, with the back end's message. */
  onFailed: (job: TransferJob, message: string) => void;
}

export interface TransferQueue {
  jobs: readonly TransferJob[];
  /** The latest progress of the running job, drawn at most once a frame. */
  progress: TransferProgress | undefined;
  enqueue: (pending: PendingTransfer) => void;
  /** Queues a failed or interrupted job again; throws the refusal's message when it cannot. */
  retry: (job: TransferJob) => void;
  /** Removes a job, discarding its partial first where one may exist; fails with the message. */
  discard: (job: TransferJob) => Promise<void>;
  clearFinished: () => void;
  /** A job is running: the connection must not change under it. */
  transferActive: boolean;
  /** A job is running or waiting to run. */
  hasWork: boolean;
  /** Jobs that are not finished (the sidebar's badge). */
  unfinished: number;
}

function transferCommand(job: TransferJob, profile: SftpProfile): Promise<TransferOutcome> {
  const common = {
    profile,
    localPath: job.localPath,
    remotePath: job.remotePath,
    transferId: job.id,
    overwrite: false,
  };
  if (job.direction === "download") return runCommand("download_file", common);
  return runCommand(
    "upload_file",
    job.reviewedSha256 ? { ...common, reviewedSha256: job.reviewedSha256 } : common,
  );
}

/**
 * The transfer queue: a stored, ordered list of jobs and the runner that works through it one job at
 * a time, only for the server the page is connected to. It does not go through the frame's busy
 * runner: transfers go on while the user does other things.
 */
export function useTransferQueue({
  profile,
  connected,
  onFinished,
  onFailed,
}: TransferQueueOptions): TransferQueue {
  const [jobs, setJobs] = useState<TransferJob[]>(loadJobs);
  const [progress, postProgress, clearProgress] = useFrameLatest<TransferProgress>();

  // The running mark is set before the command is sent and cleared when it answers; it is read
  // synchronously, so a second start can never slip in between two renders.
  const running = useRef<string>(undefined);
  const jobsNow = useLatest(jobs);
  const connection = useLatest<Connection>({ profile, connected });
  const callbacks = useLatest({ onFinished, onFailed });

  useEffect(() => storeJobs(jobs), [jobs]);

  useShellEvent("vellart-transfer-progress", (payload) => {
    if (running.current !== undefined && payload.transferId === running.current) postProgress(payload);
  });

  useEffect(() => {
    const job = nextJob(jobs, { profile, connected }, running.current);
    if (!job) return;
    running.current = job.id;
    clearProgress();
    setJobs((list) => started(list, job.id));
    transferCommand(job, profile).then(
      (outcome) => {
        running.current = undefined;
        clearProgress();
        setJobs((list) => finished(list, job.id, outcome));
        const resumed = outcome.resumedBytes ?? 0;
        callbacks.current.onFinished({ ...job, status: "finished", done: outcome.bytes, resumed }, outcome);
      },
      (failure: unknown) => {
        const message = failureMessage(failure);
        running.current = undefined;
        clearProgress();
        setJobs((list) => failed(list, job.id, message));
        callbacks.current.onFailed({ ...job, status: "failed", error: message }, message);
      },
    );
  }, [jobs, profile, connected, clearProgress, callbacks]);

  const enqueue = useCallback((pending: PendingTransfer) => setJobs((list) => withQueued(list, pending)), []);

  const retry = useCallback(
    (job: TransferJob) => {
      const refusal = retryRefusal(job, connection.current);
      if (refusal) throw new Error(refusal);
      // Only a failed or interrupted job goes back into the queue; a finished one is never run again.
      setJobs((list) =>
        list.some(
          (entry) => entry.id === job.id && (entry.status === "failed" || entry.status === "interrupted"),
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
      if (plan.backEnd === "download")
        await runCommand("discard_transfer", { profile: null, transferId: job.id });
      if (plan.backEnd === "upload") {
        await runCommand("discard_transfer", { profile: connection.current.profile, transferId: job.id });
      }
      // A job that started meanwhile stays: a running job is never removed.
      setJobs((list) => {
        const nowActive = list.some((entry) => entry.id === job.id && entry.status === "active");
        return nowActive ? list : removed(list, job.id);
      });
    },
    [connection, jobsNow],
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

  return { jobs, progress, enqueue, retry, discard, clearFinished, ...counts };
}
