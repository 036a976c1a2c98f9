import type { TransferOutcome } from "../bridge";
import { baseName, formatSize } from "../shared";
import { jobName, type TransferJob } from "./model";

const VERB = { upload: "Upload", download: "Download" } as const;

/**
 * The log line after a job finished, e.g. "Upload complete · report.pdf · 1.5 MB", or for a batch
 * "Upload complete · 51 files · 1.2 MB".
 */
export function finishedNotice(job: TransferJob, outcome: TransferOutcome | { bytes: number }): string {
  const name = job.batch ? jobName(job) : baseName(job.localPath);
  return `${VERB[job.direction]} complete · ${name} · ${formatSize(outcome.bytes)}`;
}

/** The log line after a job failed; the job's card keeps the message. */
export function failedNotice(job: TransferJob, message: string): string {
  return `${VERB[job.direction]} failed · ${jobName(job)} · ${message}`;
}
