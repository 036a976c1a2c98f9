import type { TransferProgress } from "../bridge";
import { SegmentedControl } from "../components/SegmentedControl";
import type { BatchEntry, TransferJob } from "./model";
import { countLine, jobsIn, SEGMENTS, type Segment } from "./segments";
import { TransferList } from "./TransferList";
import "./TransfersPage.css";

export interface TransfersPageProps {
  jobs: readonly TransferJob[];
  progress: TransferProgress | undefined;
  segment: Segment;
  onSegment: (segment: Segment) => void;
  onClearFinished: () => void;
  onRetry: (job: TransferJob) => void;
  onPause?: ((job: TransferJob) => void) | undefined;
  onDiscard: (job: TransferJob) => void;
  /** Removes one file of a batch, discarding its partial. */
  onDiscardEntry?: ((job: TransferJob, entry: BatchEntry) => void) | undefined;
  busy: boolean;
}

/** The whole queue, by segment, with retry and discard. */
export function TransfersPage(props: TransfersPageProps) {
  const {
    jobs,
    progress,
    segment,
    onSegment,
    onClearFinished,
    onRetry,
    onPause,
    onDiscard,
    onDiscardEntry,
    busy,
  } = props;
  const anyFinished = jobs.some((job) => job.status === "finished");
  return (
    <div className="page transfers-page">
      <div className="transfers-header">
        <div>
          <h1>Transfers</h1>
          <p className="transfers-count">{countLine(jobs.length)}</p>
        </div>
        <button type="button" className="button" disabled={!anyFinished} onClick={onClearFinished}>
          Clear finished
        </button>
      </div>
      <SegmentedControl
        label="Show transfers"
        segments={SEGMENTS.map((name) => ({ value: name, label: name }))}
        value={segment}
        onChange={onSegment}
      />
      <TransferList
        label={`${segment} transfers`}
        jobs={jobsIn(segment, jobs)}
        progress={progress}
        onRetry={onRetry}
        onPause={onPause}
        onDiscard={onDiscard}
        onDiscardEntry={onDiscardEntry}
        retryDisabled={busy}
      />
    </div>
  );
}
