import type { BatchItemOutcome, BatchOutcome, CommandArgs, SftpProfile } from "../bridge";
import type { BatchEntry, TransferJob } from "./model";

// A batch job's changes as pure functions of the queue, like queueState's.

/** The "transfer_batch" call for a batch job: the entries not yet finished, in their order. */
export function batchArguments(job: TransferJob, profile: SftpProfile): CommandArgs<"transfer_batch"> {
  const entries = job.batch?.entries ?? [];
  return {
    profile,
    direction: job.direction,
    items: entries
      .filter((entry) => entry.status !== "finished")
      .map((entry) => ({
        localPath: entry.localPath,
        remotePath: entry.remotePath,
        overwrite: entry.overwrite,
        transferId: entry.id,
      })),
    folders: job.batch?.folders ?? [],
  };
}

function entryWith(entry: BatchEntry, item: BatchItemOutcome): BatchEntry {
  if (item.outcome) {
    const { error: _error, ...rest } = entry;
    return { ...rest, status: "finished" };
  }
  return { ...entry, status: "failed", error: item.message ?? "" };
}

/** One file of a batch ended: its entry takes its outcome at once. */
export function entryEnded(jobs: readonly TransferJob[], item: BatchItemOutcome): TransferJob[] {
  return jobs.map((job) => {
    if (!job.batch?.entries.some((entry) => entry.id === item.transferId)) return job;
    const entries = job.batch.entries.map((entry) =>
      entry.id === item.transferId ? entryWith(entry, item) : entry,
    );
    const readable = item.outcome?.stagedReadableByOthers ? { stagedReadableByOthers: true } : {};
    return { ...job, ...readable, batch: { ...job.batch, entries } };
  });
}

/** Bytes of the files of a batch that have finished. */
export function finishedBytes(job: TransferJob): number {
  return (job.batch?.entries ?? []).reduce(
    (sum, entry) => sum + (entry.status === "finished" ? entry.size : 0),
    0,
  );
}

/**
 * The batch answered: every entry takes its outcome; the job is finished when all its files are,
 * otherwise failed with a message that counts the rest and gives the first reason.
 */
export function batchFinished(
  jobs: readonly TransferJob[],
  id: string,
  outcome: BatchOutcome,
): TransferJob[] {
  let changed = [...jobs];
  for (const item of outcome.items) changed = entryEnded(changed, item);
  return changed.map((job) => {
    if (job.id !== id || !job.batch) return job;
    const left = job.batch.entries.filter((entry) => entry.status !== "finished");
    const folderFailure = outcome.folderFailures[0];
    if (left.length === 0 && !folderFailure) {
      const { error: _error, ...rest } = job;
      return { ...rest, status: "finished", done: finishedBytes(job) };
    }
    const reason = left[0]?.error ?? folderFailure?.message ?? "";
    const count = `${left.length} of ${job.batch.entries.length} files did not transfer`;
    return {
      ...job,
      status: "failed",
      done: finishedBytes(job),
      error: reason ? `${count}: ${reason}` : count,
    };
  });
}

/** A file of a batch removed (its partial discarded first); the job keeps the others. */
export function entryRemoved(jobs: readonly TransferJob[], jobId: string, entryId: string): TransferJob[] {
  return jobs.map((job) => {
    if (job.id !== jobId || !job.batch) return job;
    const entries = job.batch.entries.filter((entry) => entry.id !== entryId);
    const size = entries.reduce((sum, entry) => sum + entry.size, 0);
    return { ...job, size, batch: { ...job.batch, entries } };
  });
}

/**
 * The queue without the earlier transfers under `ids` (single jobs, and files of batches that are not
 * running), which a new batch takes over; a batch left with no file goes too. The newest job is the
 * one that took them over and stays.
 */
export function withoutTransfers(
  jobs: readonly TransferJob[],
  ids: ReadonlySet<string>,
  runningId: string | undefined,
): TransferJob[] {
  const newest = jobs[jobs.length - 1];
  return jobs.flatMap((job) => {
    if (job === newest || job.id === runningId || job.status === "active" || job.status === "finished")
      return [job];
    if (!job.batch) return ids.has(job.id) ? [] : [job];
    const entries = job.batch.entries.filter((entry) => !ids.has(entry.id));
    if (entries.length === job.batch.entries.length) return [job];
    if (entries.length === 0) return [];
    const size = entries.reduce((sum, entry) => sum + entry.size, 0);
    return [{ ...job, size, batch: { ...job.batch, entries } }];
  });
}
