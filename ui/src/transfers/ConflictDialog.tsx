import { useId, useState } from "react";
import type { ExistingEntry, PlannedFile } from "../bridge";
import { ModalDialog } from "../components/ModalDialog";
import { OutsideName } from "../components/OutsideName";
import { baseName, formatDate, formatSize } from "../shared";
import { canOverwrite, type ConflictChoice } from "./batchPlan";
import "./TransferDialog.css";

export interface ConflictDialogProps {
  /** The planned files whose destination exists, in order; at least one. */
  conflicts: readonly PlannedFile[];
  /** By source path: the files an interrupted transfer in the queue already moves there. */
  resumable: ReadonlyMap<string, unknown>;
  onCancel: () => void;
  /** Every conflict decided: the choice for each, by source path. */
  onDecided: (choices: ReadonlyMap<string, ConflictChoice>) => void;
}

/**
 * Asks what to do with each destination that already exists, one at a time, showing both sides:
 * Overwrite, Skip, or Keep both (the new copy takes the next free name). "Apply to all" answers the
 * remaining ones the same way; a choice that cannot apply to one (overwriting a folder) skips it.
 */
function describeExisting(existing: ExistingEntry): string {
  if (existing.kind === "file") return formatSize(existing.size);
  return existing.kind === "directory" ? "a folder" : "a link or special file";
}

export function ConflictDialog({ conflicts, resumable, onCancel, onDecided }: ConflictDialogProps) {
  const [index, setIndex] = useState(0);
  const [choices] = useState(() => new Map<string, ConflictChoice>());
  const [applyToAll, setApplyToAll] = useState(false);
  const applyId = useId();
  const file = conflicts[index];
  if (!file) return null;
  const existing = file.existing;
  const remaining = conflicts.length - index;

  const choose = (choice: ConflictChoice) => {
    const upto = applyToAll ? conflicts.length : index + 1;
    for (const each of conflicts.slice(index, upto)) {
      const applies =
        (choice !== "overwrite" || canOverwrite(each)) && (choice !== "resume" || resumable.has(each.source));
      choices.set(each.source, applies ? choice : "skip");
    }
    if (upto >= conflicts.length) onDecided(choices);
    else setIndex(upto);
  };

  return (
    <ModalDialog
      title={
        existing
          ? `“${baseName(file.destination)}” already exists`
          : `“${baseName(file.destination)}” was interrupted`
      }
      onClose={onCancel}
      className="transfer-dialog conflict-dialog"
      footer={
        <>
          <button type="button" className="button" onClick={onCancel}>
            Cancel
          </button>
          {resumable.has(file.source) && (
            <button type="button" className="button" onClick={() => choose("resume")}>
              Resume
            </button>
          )}
          <button type="button" className="button" onClick={() => choose("skip")}>
            Skip
          </button>
          <button type="button" className="button" onClick={() => choose("keep")} disabled={!existing}>
            Keep both
          </button>
          <button
            type="button"
            className="button"
            onClick={() => choose("overwrite")}
            disabled={!canOverwrite(file)}
          >
            Overwrite
          </button>
        </>
      }
    >
      <p>
        {remaining === 1 ? "1 conflict" : `${remaining} conflicts`} left.{" "}
        {resumable.has(file.source) &&
          "An earlier transfer of this file was interrupted: Resume goes on from it. "}
        {existing && (
          <>
            Keep both gives the new copy the name <OutsideName name={baseName(file.alternative ?? "")} />.
          </>
        )}
      </p>
      <dl className="transfer-facts">
        <dt>Destination</dt>
        <dd>
          <OutsideName name={file.destination} />
        </dd>
        <dt>New copy</dt>
        <dd>
          {formatSize(file.size)} · {formatDate(file.modified)}
        </dd>
        <dt>Already there</dt>
        <dd>
          {existing ? `${describeExisting(existing)} · ${formatDate(existing.modified)}` : "nothing yet"}
        </dd>
      </dl>
      {conflicts.length > 1 && (
        <p>
          <input
            type="checkbox"
            id={applyId}
            checked={applyToAll}
            onChange={(event) => setApplyToAll(event.target.checked)}
          />{" "}
          <label htmlFor={applyId}>Apply to all</label>
        </p>
      )}
    </ModalDialog>
  );
}
