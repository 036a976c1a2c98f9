import type { TransferOutcome } from "../bridge";
import { randomId } from "../shared";
import type { PendingTransfer, TransferJob } from "./model";

// The queue's changes as pure functions of the list, so that the hook applies them in order
// through the state updater and none is lost when several land between two renders.

export function withQueued(jobs: readonly TransferJob[], pending: PendingTransfer): TransferJob[] {
  return [...jobs, { ...pending, id: randomId(), status: "queued", done: 0, resumed: 0 }];
}

function withJob(
  jobs: readonly TransferJob[],
  id: string,
  change: (job: TransferJob) => TransferJob,
): TransferJob[] {
  return jobs.map((job) => (job.id === id ? change(job) : job));
}

function withoutError({ error: _error, ...job }: TransferJob): TransferJob {
  return job;
}

export const started = (jobs: readonly TransferJob[], id: string) =>
  withJob(jobs, id, (job) => ({ ...withoutError(job), status: "active" }));

export const finished = (jobs: readonly TransferJob[], id: string, outcome: TransferOutcome) =>
  withJob(jobs, id, (job) => ({
    ...job,
    status: "finished",
    done: outcome.bytes,
    resumed: outcome.resumedBytes ?? 0,
    ...(outcome.stagedReadableByOthers ? { stagedReadableByOthers: true } : {}),
  }));

export const failed = (jobs: readonly TransferJob[], id: string, message: string, staged = 0) =>
  withJob(jobs, id, (job) => ({ ...job, status: "failed", error: message, staged }));

/** The bytes a running job has staged so far, noted for a card drawn after the page is lost. */
export const withStaged = (jobs: readonly TransferJob[], id: string, staged: number) =>
  withJob(jobs, id, (job) => ({ ...job, staged }));

/** A job whose run stopped when asked: resumable, with the bytes its run had staged. */
export const paused = (jobs: readonly TransferJob[], id: string, staged: number) =>
  withJob(jobs, id, (job) => ({ ...withoutError(job), status: "paused", staged }));

/** A job whose run went on in the back end while the page was gone: running again, as it was. */
export const attached = (jobs: readonly TransferJob[], id: string) =>
  withJob(jobs, id, (job) => ({ ...job, status: "active" }));

export const requeued = (jobs: readonly TransferJob[], id: string) =>
  withJob(jobs, id, (job) => ({ ...withoutError(job), status: "queued" }));

export const removed = (jobs: readonly TransferJob[], id: string) => jobs.filter((job) => job.id !== id);

export const withoutFinished = (jobs: readonly TransferJob[]) =>
  jobs.filter((job) => job.status !== "finished");
