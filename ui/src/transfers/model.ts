import type { SftpProfile } from "../bridge";
import { baseName } from "../shared";

/** The server a job belongs to: the profile's identity without its secrets. */
export interface TransferTarget {
  host: string;
  port: number;
  username: string;
  expectedFingerprint: string;
}

export type TransferDirection = "upload" | "download";

export type TransferStatus = "queued" | "active" | "paused" | "finished" | "failed" | "interrupted";

export type BatchEntryStatus = "queued" | "finished" | "failed";

/** One file of a batch: its own transfer ID, paths and outcome. */
export interface BatchEntry {
  id: string;
  localPath: string;
  remotePath: string;
  size: number;
  overwrite: boolean;
  status: BatchEntryStatus;
  error?: string;
}

/** Several files and folders moved as one job over one session ("transfer_batch"). */
export interface TransferBatch {
  /** How many rows the user selected. */
  selected: number;
  entries: BatchEntry[];
  /** Destination folders to create, parents first (empty ones too). */
  folders: string[];
  /** What the plan left out, and the conflicts the user chose to skip. */
  skipped: { path: string; reason: string }[];
}

/** A transfer the user has started but not yet confirmed. */
export interface PendingTransfer {
  direction: TransferDirection;
  localPath: string;
  remotePath: string;
  /** Bytes, from the selected row. */
  size: number;
  target: TransferTarget;
  /** For an archive upload: the lowercase hex SHA-256 the user reviewed. */
  reviewedSha256?: string;
  /**
   * Several files: the job is the group. Its paths are then the two folders, its size the total.
   */
  batch?: TransferBatch;
}

/** One entry of the queue. The id is also the back end's transfer ID, so a retry resumes its checkpoint. */
export interface TransferJob extends PendingTransfer {
  id: string;
  status: TransferStatus;
  /** Bytes transferred: 0 until finished, then the answer's byte count. */
  done: number;
  /** Bytes already in place from an earlier attempt: 0 until finished. */
  resumed: number;
  /** The back end's message of the last failure. */
  error?: string;
  /** Bytes a stopped or cut run left staged (its latest progress), kept for the card. */
  staged?: number;
  /** The server let its other accounts read an upload's staging file while it was copied (said on the card). */
  stagedReadableByOthers?: boolean;
}

export function targetOf(profile: SftpProfile): TransferTarget {
  return {
    host: profile.host,
    port: profile.port,
    username: profile.username,
    expectedFingerprint: profile.expectedFingerprint,
  };
}

/** True when all four fields are equal, compared exactly. */
export function sameTarget(a: TransferTarget, b: TransferTarget): boolean {
  return (
    a.host === b.host &&
    a.port === b.port &&
    a.username === b.username &&
    a.expectedFingerprint === b.expectedFingerprint
  );
}

/** "1 item", "3 items". */
export function itemCount(count: number, noun = "item"): string {
  return `${count} ${noun}${count === 1 ? "" : "s"}`;
}

/**
 * The name a job is known by: the local file of an upload, the remote file of a download; for a
 * batch, its file count.
 */
export function jobName(job: PendingTransfer): string {
  if (job.batch) return itemCount(job.batch.entries.length, "file");
  return baseName(job.direction === "upload" ? job.localPath : job.remotePath);
}
