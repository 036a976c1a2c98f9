import { readStored, STORAGE_KEYS, writeStored } from "../storage";
import type { TransferJob } from "./model";

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function isStoredJob(value: unknown): value is TransferJob {
  if (!isRecord(value)) return false;
  return (
    typeof value.id === "string" &&
    typeof value.localPath === "string" &&
    typeof value.remotePath === "string" &&
    isRecord(value.target) &&
    (value.direction === "upload" || value.direction === "download")
  );
}

/**
 * The stored queue. Anything that is not a list gives an empty queue and malformed elements are
 * dropped (a job's target must at least be an object: every view reads its host). Nothing runs
 * any more when the page comes back, so a job that was running or waiting returns interrupted, to be
 * retried or discarded by the user rather than restarted on its own (the queue then takes back the
 * ones the back end still runs). A paused job stays paused.
 */
export function loadJobs(): TransferJob[] {
  const stored = readStored<unknown>(STORAGE_KEYS.transfers, []);
  if (!Array.isArray(stored)) return [];
  return stored
    .filter(isStoredJob)
    .map((job) =>
      job.status === "active" || job.status === "queued" ? { ...job, status: "interrupted" } : job,
    );
}

/** Writes the whole queue; a write the storage refuses is ignored (the queue lives on in memory). */
export function storeJobs(jobs: readonly TransferJob[]): void {
  try {
    writeStored(STORAGE_KEYS.transfers, jobs);
  } catch {
    // Storage full or unavailable: nothing to do but keep going.
  }
}
