import type { TransferProgress } from "../bridge";
import type { TransferJob } from "./model";
import { progressDisplay } from "./progressDisplay";
import { job } from "./testJobs";

const active = job({ status: "active", size: 1000 });
const event = (fields: Partial<TransferProgress>): TransferProgress => ({
  transferId: active.id,
  bytes: 0,
  total: 0,
  resumedBytes: 0,
  phase: "preparing",
  passBytes: 0,
  passTotal: 0,
  ...fields,
});

describe("progress display", () => {
  it.each<[string, TransferJob, TransferProgress | undefined, ReturnType<typeof progressDisplay>]>([
    [
      "before the first event",
      active,
      undefined,
      { done: 0, total: 1000, resumed: 0, bar: "indeterminate", chip: "Active", staged: 0 },
    ],
    [
      "while reading the source (total from the size)",
      active,
      event({ passBytes: 500, passTotal: 1000 }),
      {
        done: 0,
        total: 1000,
        resumed: 0,
        bar: "determinate",
        chip: "Active",
        fraction: 500 / 3000,
        phase: "Reading source",
        staged: 0,
      },
    ],
    [
      "while checking a saved part",
      active,
      event({ phase: "checking", total: 1200, resumedBytes: 300, passBytes: 100, passTotal: 300 }),
      {
        done: 0,
        total: 1200,
        resumed: 300,
        bar: "determinate",
        chip: "Active",
        fraction: (1200 + 100) / (1200 + 300 + 1200 + 1200),
        phase: "Checking saved part",
        staged: 0,
      },
    ],
    [
      "while sending",
      active,
      event({
        phase: "transferring",
        bytes: 600,
        total: 1200,
        resumedBytes: 300,
        passBytes: 300,
        passTotal: 900,
      }),
      {
        done: 600,
        total: 1200,
        resumed: 300,
        bar: "determinate",
        chip: "Active",
        fraction: (1200 + 0 + 300) / (1200 + 0 + 900 + 1200),
        phase: "Sending",
        staged: 0,
      },
    ],
    [
      "while verifying",
      active,
      event({ phase: "verifying", bytes: 1200, total: 1200, passBytes: 1200, passTotal: 1200 }),
      {
        done: 1200,
        total: 1200,
        resumed: 0,
        bar: "determinate",
        chip: "Active",
        fraction: 1,
        phase: "Verifying",
        staged: 0,
      },
    ],
    [
      "with another job's event",
      active,
      event({ transferId: "other", phase: "transferring", bytes: 5, total: 9 }),
      { done: 0, total: 1000, resumed: 0, bar: "indeterminate", chip: "Active", staged: 0 },
    ],
    [
      "when finished after resuming",
      job({ status: "finished", size: 1000, done: 1000, resumed: 400 }),
      undefined,
      { done: 1000, total: 1000, resumed: 400, bar: "none", chip: "Finished", staged: 0 },
    ],
    [
      "when queued",
      job({ size: 0 }),
      undefined,
      { done: 0, total: 0, resumed: 0, bar: "none", chip: "Queued", staged: 0 },
    ],
    [
      "when paused with bytes staged",
      job({ status: "paused", staged: 700 }),
      undefined,
      { done: 0, total: 2048, resumed: 0, bar: "none", chip: "Paused", staged: 700 },
    ],
    [
      "when interrupted with bytes staged",
      job({ status: "interrupted", staged: 1500 }),
      undefined,
      { done: 0, total: 2048, resumed: 0, bar: "none", chip: "Interrupted", staged: 1500 },
    ],
    [
      "with damaged stored numbers",
      job({ status: "failed", size: "big" as never, done: null as never, staged: "x" as never }),
      undefined,
      { done: 0, total: 0, resumed: 0, bar: "none", chip: "Failed", staged: 0 },
    ],
  ])("%s", (_, subject, progress, expected) => {
    expect(progressDisplay(subject, progress)).toEqual(expected);
  });

  it("names the copy of a download as receiving", () => {
    const download = job({ status: "active", direction: "download", size: 10 });
    const shown = progressDisplay(download, { ...event({ phase: "transferring" }), transferId: download.id });
    expect(shown.phase).toBe("Receiving");
  });
});
