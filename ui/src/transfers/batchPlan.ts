import type { PlannedFile, TransferPlan } from "../bridge";
import { randomId } from "../shared";
import type { BatchEntry, PendingTransfer, TransferDirection, TransferTarget } from "./model";

/** What the user chose for a destination that already exists. */
export type ConflictChoice = "overwrite" | "skip" | "keep";

/** A planned batch before its conflicts are decided. */
export interface BatchDraft {
  direction: TransferDirection;
  plan: TransferPlan;
  selected: number;
  target: TransferTarget;
  /** The local and remote folders the transfer goes between (the panes' folders). */
  localFolder: string;
  remoteFolder: string;
}

/** The planned files whose destination name is taken, in plan order. */
export function conflictsOf(plan: TransferPlan): PlannedFile[] {
  return plan.files.filter((file) => file.existing !== null);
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
    const choice = file.existing ? (choices.get(file.source) ?? "skip") : undefined;
    if (choice === "skip") {
      skipped.push({ path: file.source, reason: "the destination exists and you chose to skip it" });
      continue;
    }
    const destination = choice === "keep" && file.alternative ? file.alternative : file.destination;
    entries.push({
      id: randomId(),
      localPath: upload ? file.source : destination,
      remotePath: upload ? destination : file.source,
      size: file.size,
      overwrite: choice === "overwrite",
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
