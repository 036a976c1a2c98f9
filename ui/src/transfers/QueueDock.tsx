import type { TransferProgress } from "../bridge";
import type { TransferJob } from "./model";
import { TransferList } from "./TransferList";
import "./QueueDock.css";

export interface QueueDockProps {
  jobs: readonly TransferJob[];
  progress: TransferProgress | undefined;
  onOpenTransfers: () => void;
}

/** Under the file panes: the last two jobs of the queue, without actions. */
export function QueueDock({ jobs, progress, onOpenTransfers }: QueueDockProps) {
  return (
    <section className="queue-dock" aria-labelledby="queue-dock-heading">
      <div className="queue-dock-header">
        <h2 id="queue-dock-heading">Queue</h2>
        <button type="button" className="link-button" onClick={onOpenTransfers}>
          Open transfers →
        </button>
      </div>
      <TransferList label="Latest transfers" jobs={jobs.slice(-2)} progress={progress} />
    </section>
  );
}
