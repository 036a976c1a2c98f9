import { memo, useId, useRef } from "react";
import type { TransferProgress } from "../bridge";
import { OutsideName } from "../components/OutsideName";
import { visibleName } from "../components/visibleName";
import { formatSize } from "../shared";
import { BatchEntries } from "./BatchEntries";
import { jobName, type BatchEntry, type TransferJob } from "./model";
import { formatTimeLeft, SpeedMeter, workLeft } from "./jobProgress";
import { progressDisplay } from "./progressDisplay";
import { TransferProgressBar } from "./TransferProgressBar";

export interface TransferCardProps {
  job: TransferJob;
  progress: TransferProgress | undefined;
  onRetry?: ((job: TransferJob) => void) | undefined;
  /** Asks the running job to stop at its next block ("Pause"). */
  onPause?: ((job: TransferJob) => void) | undefined;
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
  onPause,
  onDiscard,
  onDiscardEntry,
  retryDisabled = false,
}: TransferCardProps) {
  const nameId = useId();
  const shown = progressDisplay(job, progress);
  const rate = useSpeed(job, progress);
  const host = serverName(job);
  const canRetry = onRetry && (job.status === "failed" || job.status === "interrupted");
  const canResume = onRetry && job.status === "paused";
  const canPause = onPause && job.status === "active";
  const canDiscard = onDiscard && job.status !== "active" && job.status !== "finished";
  const [from, to] =
    job.direction === "upload" ? [job.localPath, job.remotePath] : [job.remotePath, job.localPath];
  const ends =
    job.direction === "upload"
      ? `${visibleName(from)} → ${host}:${visibleName(to)}`
      : `${host}:${visibleName(from)} → ${visibleName(to)}`;
  const left =
    progress && shown.bar === "determinate" && rate !== undefined && rate > 0
      ? formatTimeLeft(workLeft(progress, Number(job.size) || 0, Number(job.staged) || 0) / rate)
      : undefined;

  return (
    <li className="transfer-card">
      <span className="transfer-glyph" aria-hidden="true">
        {job.direction === "upload" ? "↗" : "↙"}
      </span>
      <div className="transfer-main">
        <p className="transfer-name" id={nameId}>
          <OutsideName name={jobName(job)} />
        </p>
        <p className="transfer-route" title={ends}>
          {job.direction === "upload" ? "Upload" : "Download"} ·{" "}
          <span title={visibleName(host)}>
            <OutsideName name={host} />
          </span>{" "}
          · <OutsideName name={job.remotePath} />
        </p>
        {job.error && <p className="transfer-error">{job.error}</p>}
        {job.stagedReadableByOthers && <p className="transfer-warning">{STAGED_READABLE}</p>}
        {job.batch && <BatchEntries job={job} onDiscardEntry={onDiscardEntry} />}
        {shown.resumed > 0 && <p className="transfer-resumed">Resumed from {formatSize(shown.resumed)}</p>}
        {shown.staged > 0 && <p className="transfer-resumed">{formatSize(shown.staged)} saved so far</p>}
        {shown.bar !== "none" && (
          <TransferProgressBar
            value={shown.fraction === undefined ? undefined : Math.floor(shown.fraction * BAR_STEPS)}
            max={BAR_STEPS}
          />
        )}
        {shown.phase !== undefined && (
          <p className="transfer-phase">
            {shown.phase} · {Math.floor((shown.fraction ?? 0) * 100)}%
            {rate !== undefined && ` · ${formatSize(rate)}/s`}
            {left !== undefined && ` · ${left} left`}
          </p>
        )}
      </div>
      <div className="transfer-state">
        <span className={`chip chip-${job.status}`}>{shown.chip}</span>
        <span className="transfer-bytes">
          {formatSize(shown.done)} / {formatSize(shown.total)}
        </span>
      </div>
      {(canRetry || canResume || canPause || canDiscard) && (
        <div className="transfer-actions">
          {canPause && (
            <button type="button" className="button" aria-describedby={nameId} onClick={() => onPause(job)}>
              Pause
            </button>
          )}
          {(canResume || canRetry) && (
            <button
              type="button"
              className="button"
              aria-describedby={nameId}
              disabled={retryDisabled}
              onClick={() => onRetry(job)}
            >
              {canResume ? "Resume" : "Retry"}
            </button>
          )}
          {canDiscard && (
            <button type="button" className="button" aria-describedby={nameId} onClick={() => onDiscard(job)}>
              {job.status === "queued" || job.status === "paused" ? "Cancel" : "Discard"}
            </button>
          )}
        </div>
      )}
    </li>
  );
});

/**
 * Said when the server ignored the owner-only mode of the staging file: the copy was verified and
 * published as always, but others with an account there could read it while it was being copied.
 */
export const STAGED_READABLE =
  "Other accounts on this server could read this file while it was being copied.";

/** The bar moves in tenths of a percent, so that a slow job is seen moving. */
const BAR_STEPS = 1000;

/** The server as the card names it: the host, with its port when that is not SSH's 22. */
function serverName(job: TransferJob): string {
  const host = String(job.target.host ?? "");
  const port = Number(job.target.port);
  return Number.isInteger(port) && port !== 22 && port > 0 ? `${host}:${port}` : host;
}

/**
 * The running pass's speed, a moving average over the last few seconds of its events; undefined
 * until it has two events apart in time. A new pass starts the average again.
 */
function useSpeed(job: TransferJob, progress: TransferProgress | undefined): number | undefined {
  const meter = useRef(new SpeedMeter());
  const seen = useRef<{ phase: string; bytes: number }>(undefined);
  if (job.status !== "active" || !progress) {
    meter.current.reset();
    seen.current = undefined;
    return undefined;
  }
  if (seen.current?.phase !== progress.phase) meter.current.reset();
  if (seen.current?.phase !== progress.phase || seen.current.bytes !== progress.passBytes) {
    meter.current.add(performance.now(), progress.passBytes);
    seen.current = { phase: progress.phase, bytes: progress.passBytes };
  }
  return meter.current.rate();
}
