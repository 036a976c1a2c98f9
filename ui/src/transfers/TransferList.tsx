import type { TransferProgress } from "../bridge";
import type { BatchEntry, TransferJob } from "./model";
import { TransferCard } from "./TransferCard";
import "./TransferList.css";

export interface TransferListProps {
  jobs: readonly TransferJob[];
  progress: TransferProgress | undefined;
  onRetry?: ((job: TransferJob) => void) | undefined;
  onPause?: ((job: TransferJob) => void) | undefined;
  onDiscard?: ((job: TransferJob) => void) | undefined;
  onDiscardEntry?: ((job: TransferJob, entry: BatchEntry) => void) | undefined;
  retryDisabled?: boolean | undefined;
  /** The list's accessible name. */
  label: string;
}

// A batch's progress comes under its files' transfer IDs.
function belongsTo(job: TransferJob, transferId: string): boolean {
  return transferId === job.id || (job.batch?.entries.some((entry) => entry.id === transferId) ?? false);
}

export function TransferList({
  jobs,
  progress,
  onRetry,
  onPause,
  onDiscard,
  onDiscardEntry,
  retryDisabled,
  label,
}: TransferListProps) {
  if (jobs.length === 0) {
    return <p className="transfer-empty">Nothing queued. Select a file in Files to upload or download it.</p>;
  }
  return (
    <ul className="transfer-list" aria-label={label}>
      {jobs.map((job) => (
        <TransferCard
          key={job.id}
          job={job}
          progress={progress && belongsTo(job, progress.transferId) ? progress : undefined}
          onRetry={onRetry}
          onPause={onPause}
          onDiscard={onDiscard}
          onDiscardEntry={onDiscardEntry}
          retryDisabled={retryDisabled}
        />
      ))}
    </ul>
  );
}
