import type { TransferPhase, TransferProgress } from "../bridge";

/**
 * A run reads or writes the file in up to four passes: the source read for its digest, a saved part
 * compared with the source, the copy of the rest, and the staged bytes read back. Each pass weighs
 * as many bytes as it moves, so one bar covers the whole job at an even pace.
 */
const PASS_ORDER: readonly TransferPhase[] = ["preparing", "checking", "transferring", "verifying"];

/** The passes' weights in bytes for a file of `size` bytes with `staged` bytes saved from before. */
export function passWeights(size: number, staged: number): Record<TransferPhase, number> {
  const saved = Math.min(Math.max(staged, 0), size);
  return { preparing: size, checking: saved, transferring: size - saved, verifying: size };
}

interface JobWork {
  done: number;
  whole: number;
}

/**
 * The job's work in weighted bytes given its latest event. The file's size and the saved part are the
 * job's own until the run reports them (the source's read, the check's and the copy's totals).
 */
function jobWork(progress: TransferProgress, size: number, staged: number): JobWork {
  const fileSize =
    progress.total > 0
      ? progress.total
      : progress.phase === "preparing" && progress.passTotal > 0
        ? progress.passTotal
        : size;
  const weights = passWeights(fileSize, staged);
  if (progress.phase === "checking") weights.checking = progress.passTotal;
  if (progress.phase === "transferring") weights.transferring = progress.passTotal;
  const whole = PASS_ORDER.reduce((sum, phase) => sum + weights[phase], 0);
  const index = PASS_ORDER.indexOf(progress.phase);
  const before = PASS_ORDER.slice(0, index).reduce((sum, phase) => sum + weights[phase], 0);
  return { done: before + Math.min(Math.max(progress.passBytes, 0), weights[progress.phase]), whole };
}

/** How much of the whole job is done, 0 to 1. */
export function jobFraction(progress: TransferProgress, size: number, staged: number): number {
  const { done, whole } = jobWork(progress, size, staged);
  if (whole <= 0) return progress.phase === "verifying" ? 1 : 0;
  return Math.min(1, done / whole);
}

/** The weighted bytes the job has left. */
export function workLeft(progress: TransferProgress, size: number, staged: number): number {
  const { done, whole } = jobWork(progress, size, staged);
  return Math.max(0, whole - done);
}

/** The line under the bar that says which pass runs. */
export function phaseLine(phase: TransferPhase, direction: "upload" | "download"): string {
  switch (phase) {
    case "preparing":
      return "Reading source";
    case "checking":
      return "Checking saved part";
    case "transferring":
      return direction === "upload" ? "Sending" : "Receiving";
    case "verifying":
      return "Verifying";
  }
}

/** Seconds over which the speed is averaged. */
export const SPEED_WINDOW_MS = 5000;

interface Sample {
  at: number;
  bytes: number;
}

/**
 * The speed of one pass: bytes per second over the samples of the last few seconds. A new pass (its
 * bytes going back) starts the average again.
 */
export class SpeedMeter {
  private samples: Sample[] = [];

  add(at: number, bytes: number): void {
    const last = this.samples[this.samples.length - 1];
    if (last && bytes < last.bytes) this.samples = [];
    this.samples.push({ at, bytes });
    while (this.samples.length > 2 && at - this.samples[1]!.at >= SPEED_WINDOW_MS) this.samples.shift();
  }

  reset(): void {
    this.samples = [];
  }

  /** Bytes per second; undefined until two samples span some time. */
  rate(): number | undefined {
    const first = this.samples[0];
    const last = this.samples[this.samples.length - 1];
    if (!first || !last || last.at <= first.at) return undefined;
    return ((last.bytes - first.bytes) * 1000) / (last.at - first.at);
  }
}

/** "12 s", "3 min 5 s", "2 h 10 min"; undefined for no estimate. */
export function formatTimeLeft(seconds: number | undefined): string | undefined {
  if (seconds === undefined || !Number.isFinite(seconds) || seconds < 0) return undefined;
  const whole = Math.ceil(seconds);
  if (whole < 60) return `${whole} s`;
  const minutes = Math.floor(whole / 60);
  if (minutes < 60) return `${minutes} min ${whole % 60} s`;
  return `${Math.floor(minutes / 60)} h ${minutes % 60} min`;
}
