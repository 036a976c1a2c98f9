import type { TransferProgress } from "../bridge";
import { finishedBytes } from "./batchQueue";
import { jobFraction, phaseLine } from "./jobProgress";
import type { TransferJob } from "./model";

/** How one job's progress is drawn. */
export interface ProgressDisplay {
  done: number;
  total: number;
  /** Bytes that were in place before this run; 0 shows no resumed line. */
  resumed: number;
  /** The bar, only for a running job: determinate once the run reports, indeterminate before. */
  bar: "none" | "determinate" | "indeterminate";
  chip: string;
  /** The whole job's share done (0 to 1), weighted by passes; only while the bar is determinate. */
  fraction?: number;
  /** Which pass runs ("Reading source", "Checking saved part", "Sending", "Verifying"). */
  phase?: string;
  /** Bytes an earlier run left staged, for a job that is not running; 0 shows nothing. */
  staged: number;
}

function count(value: unknown): number {
  return typeof value === "number" ? value : 0;
}

function capitalised(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

/**
 * The display of a job given the latest progress event, which counts only when it names this job.
 * Stored numbers that are not numbers count as 0, so a damaged record still draws.
 */
export function progressDisplay(job: TransferJob, latest: TransferProgress | undefined): ProgressDisplay {
  if (job.batch) return batchDisplay(job, latest);
  const progress = latest?.transferId === job.id ? latest : undefined;
  const total = progress && progress.total !== 0 ? progress.total : count(job.size);
  const resumed = progress && progress.resumedBytes !== 0 ? progress.resumedBytes : count(job.resumed);
  const staged =
    job.status === "paused" || job.status === "interrupted" || job.status === "failed"
      ? count(job.staged)
      : 0;
  // A job that stopped counts what its run had staged.
  const done = progress ? progress.bytes : Math.max(count(job.done), staged);
  const chip = capitalised(String(job.status));
  if (job.status !== "active") return { done, total, resumed, bar: "none", chip, staged };
  if (!progress) return { done, total, resumed, bar: "indeterminate", chip, staged: 0 };
  return {
    done,
    total,
    resumed,
    bar: "determinate",
    chip,
    fraction: jobFraction(progress, count(job.size), count(job.staged)),
    phase: phaseLine(progress.phase, job.direction),
    staged: 0,
  };
}

/**
 * A batch: its files' bytes together, the finished ones whole and those in flight as far as the
 * latest event says (a batch's event counts all of them); the bar runs whenever the batch does.
 */
function batchDisplay(job: TransferJob, latest: TransferProgress | undefined): ProgressDisplay {
  const entries = job.batch?.entries ?? [];
  const current = entries.find((entry) => entry.id === latest?.transferId && entry.status !== "finished");
  const done = finishedBytes(job) + (current && latest ? latest.bytes : 0);
  const finishedCount = entries.filter((entry) => entry.status === "finished").length;
  let chip = capitalised(String(job.status));
  if (job.status === "active") chip = `${finishedCount} of ${entries.length} files`;
  return {
    done,
    total: count(job.size),
    resumed: 0,
    bar: job.status === "active" ? "determinate" : "none",
    chip,
    staged: 0,
  };
}
