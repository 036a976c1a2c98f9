import { memo, useId } from "react";
import type { TransferProgress } from "../bridge";
import { OutsideName } from "../components/OutsideName";
import { visibleName } from "../components/visibleName";
import { formatSize } from "../shared";
import { BatchEntries } from "./BatchEntries";
import { jobName, type BatchEntry, type TransferJob } from "./model";
import { progressDisplay } from "./progressDisplay";
import { TransferProgressBar } from "./TransferProgressBar";

export interface TransferCardProps {
  job: TransferJob;
  progress: TransferProgress | undefined;
  onRetry?: ((job: TransferJob) => void) | undefined;
  onDiscard?: ((job: TransferJob) => void) | undefined;
  onDiscardEntry?: ((job: TransferJob, entry: BatchEntry) => void) | undefined;
  /** Retrying is held back while the frame runs a task (a discard may be under way). */
  retryDisabled?: boolean | undefined;
}

/** One job: what moves where, its state and byte counts, and what the user can do with it. */
export const TransferCard = memo(function TransferCard({
  job,
  progress,
  onRetry,
  onDiscard,
  onDiscardEntry,
  retryDisabled = false,
}: TransferCardProps) {
  const nameId = useId();
  const shown = progressDisplay(job, progress);
  const host = String(job.target.host ?? "");
  const canRetry = onRetry && (job.status === "failed" || job.status === "interrupted");
  const canDiscard = onDiscard && job.status !== "active" && job.status !== "finished";

  return (
    <li className="transfer-card">
      <span className="transfer-glyph" aria-hidden="true">
        {job.direction === "upload" ? "↗" : "↙"}
      </span>
      <div className="transfer-main">
        <p className="transfer-name" id={nameId}>
          <OutsideName name={jobName(job)} />
        </p>
        <p className="transfer-route" title={visibleName(job.remotePath)}>
          {job.direction === "upload" ? "Upload" : "Download"} ·{" "}
          <span title={visibleName(host)}>
            <OutsideName name={host} />
          </span>{" "}
          · <OutsideName name={job.remotePath} />
        </p>
        {job.error && <p className="transfer-error">{job.error}</p>}
        {job.batch && <BatchEntries job={job} onDiscardEntry={onDiscardEntry} />}
        {shown.resumed > 0 && <p className="transfer-resumed">Resumed from {formatSize(shown.resumed)}</p>}
        {shown.bar !== "none" && (
          <TransferProgressBar
            value={shown.bar === "determinate" ? shown.done : undefined}
            max={shown.total}
          />
        )}
      </div>
      <div className="transfer-state">
        <span className={`chip chip-${job.status}`}>{shown.chip}</span>
        <span className="transfer-bytes">
          {formatSize(shown.done)} / {formatSize(shown.total)}
        </span>
      </div>
      {(canRetry || canDiscard) && (
        <div className="transfer-actions">
          {canRetry && (
            <button
              type="button"
              className="button"
              aria-describedby={nameId}
              disabled={retryDisabled}
              onClick={() => onRetry(job)}
            >
              Retry
            </button>
          )}
          {canDiscard && (
            <button type="button" className="button" aria-describedby={nameId} onClick={() => onDiscard(job)}>
              {job.status === "queued" ? "Cancel" : "Discard"}
            </button>
          )}
        </div>
      )}
    </li>
  );
});
