import { useId, useState } from "react";
import { OutsideName } from "../components/OutsideName";
import { baseName, formatSize } from "../shared";
import { jobName, type BatchEntry, type TransferJob } from "./model";

export interface BatchEntriesProps {
  job: TransferJob;
  /** Removes a file that is not running, discarding its partial; absent while it cannot. */
  onDiscardEntry?: ((job: TransferJob, entry: BatchEntry) => void) | undefined;
}

const ENTRY_STATUS = { queued: "Waiting", finished: "Finished", failed: "Failed" } as const;

/** A file's destination below the batch's destination folder ("pages/index.html"). */
function shownPath(path: string, folder: string): string {
  const prefix = folder.endsWith("/") ? folder : `${folder}/`;
  return path.startsWith(prefix) ? path.slice(prefix.length) : baseName(path);
}

/** A batch's files, shown on request: each with its own status, and its message when it failed. */
export function BatchEntries({ job, onDiscardEntry }: BatchEntriesProps) {
  const [open, setOpen] = useState(false);
  const listId = useId();
  const entries = job.batch?.entries ?? [];
  const upload = job.direction === "upload";
  return (
    <div className="batch-entries">
      <button
        type="button"
        className="button"
        aria-expanded={open}
        aria-controls={listId}
        onClick={() => setOpen((shown) => !shown)}
      >
        {open ? "Hide files" : `Show ${entries.length === 1 ? "1 file" : `${entries.length} files`}`}
      </button>
      {open && (
        // A list that scrolls is reached by keyboard too.
        <ul id={listId} className="batch-entry-list" tabIndex={0} aria-label={`Files of ${jobName(job)}`}>
          {entries.map((entry) => {
            const path = upload ? entry.remotePath : entry.localPath;
            const name = shownPath(path, upload ? job.remotePath : job.localPath);
            return (
              <li key={entry.id} className="batch-entry">
                <span className="batch-entry-name" title={path}>
                  <OutsideName name={name} />
                </span>
                <span className={`chip chip-${entry.status}`}>{ENTRY_STATUS[entry.status]}</span>
                <span className="transfer-bytes">{formatSize(entry.size)}</span>
                {entry.error && <span className="transfer-error">{entry.error}</span>}
                {onDiscardEntry && entry.status === "failed" && job.status !== "active" && (
                  <button type="button" className="button" onClick={() => onDiscardEntry(job, entry)}>
                    Discard <OutsideName name={name} />
                  </button>
                )}
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}
