import type { SftpProfile } from "../bridge";
import { sameTarget, targetOf, type TransferJob } from "./model";

export const RETRY_REFUSED = "Reconnect to the same verified server to retry this transfer.";
export const DISCARD_ACTIVE = "Wait for this transfer to finish before removing it.";
export const DISCARD_UPLOAD_ELSEWHERE =
  "Reconnect to this saved server before discarding the remote partial.";

/** What the queue is connected to: the profile in use, and whether it is a verified session. */
export interface Connection {
  profile: SftpProfile;
  connected: boolean;
}

function connectedTo(connection: Connection, job: TransferJob): boolean {
  return connection.connected && sameTarget(job.target, targetOf(connection.profile));
}

/**
 * The job the runner starts next: none while disconnected or while a job runs; otherwise the first
 * queued job, in list order, made for the server the page is connected to. Jobs for other servers
 * are skipped and stay queued.
 */
export function nextJob(jobs: readonly TransferJob[], connection: Connection, runningId: string | undefined) {
  if (!connection.connected || runningId !== undefined) return undefined;
  return jobs.find((job) => job.status === "queued" && connectedTo(connection, job));
}

/** Why a job cannot be retried now, or undefined when it can. */
export function retryRefusal(job: TransferJob, connection: Connection): string | undefined {
  return connectedTo(connection, job) ? undefined : RETRY_REFUSED;
}

export type DiscardPlan =
  | { refused: string }
  /** Remove the job; first ask the back end to discard its partial when `backEnd` is set. */
  | { refused?: undefined; backEnd: "none" | "download" | "upload" };

/** How a job is removed from the queue: refused, removed at once, or after its partial is discarded. */
export function discardPlan(
  job: TransferJob,
  connection: Connection,
  runningId: string | undefined,
): DiscardPlan {
  if (job.status === "active" || job.id === runningId) return { refused: DISCARD_ACTIVE };
  if (job.status !== "failed" && job.status !== "interrupted" && job.status !== "paused")
    return { backEnd: "none" };
  if (job.direction === "download") return { backEnd: "download" };
  return connectedTo(connection, job) ? { backEnd: "upload" } : { refused: DISCARD_UPLOAD_ELSEWHERE };
}
