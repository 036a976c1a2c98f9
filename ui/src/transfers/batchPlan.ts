import type { PlannedFile, TransferPlan } from "../bridge";
import { randomId } from "../shared";
import type { BatchEntry, PendingTransfer, TransferDirection, TransferJob, TransferTarget } from "./model";

/**
 * What the user chose for a destination that already exists, or for a file an earlier transfer of
 * which was interrupted: going on with that transfer.
 */
export type ConflictChoice = "resume" | "overwrite" | "skip" | "keep";

/** An earlier transfer of the same file to the same place that did not finish, still in the queue. */
export interface InterruptedTransfer {
  /** Its transfer ID: resuming goes on from its checkpoint. */
  id: string;
  overwrite: boolean;
}

/** A planned batch before its conflicts are decided. */
export interface BatchDraft {
  direction: TransferDirection;
  plan: TransferPlan;
  selected: number;
  target: TransferTarget;
  /** The local and remote folders the transfer goes between (the panes' folders). */
  localFolder: string;
  remoteFolder: string;
  /** By source path: the planned files that an interrupted transfer in the queue already moves. */
  interrupted: ReadonlyMap<string, InterruptedTransfer>;
}

/**
 * The interrupted transfers in the queue by the source of a `direction` transfer: single jobs and the
 * files of batches that failed or were cut off, with the destination each was going to.
 */
export function interruptedTransfers(
  jobs: readonly TransferJob[],
  direction: TransferDirection,
): Map<string, InterruptedTransfer & { destination: string }> {
  const found = new Map<string, InterruptedTransfer & { destination: string }>();
  const source = (local: string, remote: string) => (direction === "upload" ? local : remote);
  const destination = (local: string, remote: string) => (direction === "upload" ? remote : local);
  for (const job of jobs) {
    if (job.direction !== direction || (job.status !== "failed" && job.status !== "interrupted")) continue;
    if (!job.batch) {
      found.set(source(job.localPath, job.remotePath), {
        id: job.id,
        overwrite: false,
        destination: destination(job.localPath, job.remotePath),
      });
      continue;
    }
    for (const entry of job.batch.entries) {
      if (entry.status === "finished") continue;
      found.set(source(entry.localPath, entry.remotePath), {
        id: entry.id,
        overwrite: entry.overwrite,
        destination: destination(entry.localPath, entry.remotePath),
      });
    }
  }
  return found;
}

/** The interrupted transfers of the queue that move a planned file to its planned destination. */
export function interruptedOf(
  plan: TransferPlan,
  jobs: readonly TransferJob[],
  direction: TransferDirection,
): Map<string, InterruptedTransfer> {
  const queued = interruptedTransfers(jobs, direction);
  const matching = new Map<string, InterruptedTransfer>();
  for (const file of plan.files) {
    const earlier = queued.get(file.source);
    if (earlier && earlier.destination === file.destination)
      matching.set(file.source, { id: earlier.id, overwrite: earlier.overwrite });
  }
  return matching;
}

/** The planned files to ask about, in plan order: those whose destination name is taken or whose earlier transfer was interrupted. */
export function conflictsOf(draft: BatchDraft): PlannedFile[] {
  return draft.plan.files.filter((file) => file.existing !== null || draft.interrupted.has(file.source));
}

/** Overwriting replaces a file only: a folder or link under the name is never replaced. */
export function canOverwrite(file: PlannedFile): boolean {
  return file.existing?.kind === "file";
}

/**
 * The pending batch: every planned file whose conflict (if any) was not skipped, with the overwrite
 * flag or the free name the choice gives it; each file gets its own transfer ID.
 */
export function pendingBatch(
  draft: BatchDraft,
  choices: ReadonlyMap<string, ConflictChoice>,
): PendingTransfer {
  const upload = draft.direction === "upload";
  const entries: BatchEntry[] = [];
  const skipped = [...draft.plan.skipped];
  for (const file of draft.plan.files) {
    const earlier = draft.interrupted.get(file.source);
    const asked = file.existing !== null || earlier !== undefined;
    const choice = asked ? (choices.get(file.source) ?? "skip") : undefined;
    if (choice === "skip") {
      skipped.push({ path: file.source, reason: "you chose to skip it" });
      continue;
    }
    const destination = choice === "keep" && file.alternative ? file.alternative : file.destination;
    const resumed = choice === "resume" && earlier !== undefined;
    entries.push({
      id: resumed ? earlier.id : randomId(),
      localPath: upload ? file.source : destination,
      remotePath: upload ? destination : file.source,
      size: file.size,
      overwrite: resumed ? earlier.overwrite : choice === "overwrite",
      status: "queued",
    });
  }
  return {
    direction: draft.direction,
    localPath: draft.localFolder,
    remotePath: draft.remoteFolder,
    size: entries.reduce((sum, entry) => sum + entry.size, 0),
    target: draft.target,
    batch: { selected: draft.selected, entries, folders: draft.plan.folders, skipped },
  };
}
