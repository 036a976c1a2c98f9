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

export type TransferStatus = "queued" | "active" | "finished" | "failed" | "interrupted";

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

/** The name a job is known by: the local file of an upload, the remote file of a download. */
export function jobName(job: PendingTransfer): string {
  return baseName(job.direction === "upload" ? job.localPath : job.remotePath);
}
