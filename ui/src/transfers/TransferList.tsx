import type { TransferProgress } from "../bridge";
import type { TransferJob } from "./model";
import { TransferCard } from "./TransferCard";
import "./TransferList.css";

export interface TransferListProps {
  jobs: readonly TransferJob[];
  progress: TransferProgress | undefined;
  onRetry?: ((job: TransferJob) => void) | undefined;
  onDiscard?: ((job: TransferJob) => void) | undefined;
  retryDisabled?: boolean | undefined;
  /** The list's accessible name. */
  label: string;
}

export function TransferList({
  jobs,
  progress,
  onRetry,
  onDiscard,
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
          progress={progress?.transferId === job.id ? progress : undefined}
          onRetry={onRetry}
          onDiscard={onDiscard}
          retryDisabled={retryDisabled}
        />
      ))}
    </ul>
  );
}
