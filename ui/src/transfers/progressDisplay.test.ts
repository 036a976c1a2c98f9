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
      { done: 0, total: 1000, resumed: 0, bar: "indeterminate", chip: "Active" },
    ],
    [
      "while preparing (total from the size)",
      active,
      event({}),
      { done: 0, total: 1000, resumed: 0, bar: "indeterminate", chip: "Active" },
    ],
    [
      "while checking a partial",
      active,
      event({ phase: "checking", total: 1200, resumedBytes: 300 }),
      { done: 0, total: 1200, resumed: 300, bar: "indeterminate", chip: "Checking partial" },
    ],
    [
      "while transferring",
      active,
      event({ phase: "transferring", bytes: 600, total: 1200, resumedBytes: 300 }),
      { done: 600, total: 1200, resumed: 300, bar: "determinate", chip: "Active" },
    ],
    [
      "while verifying",
      active,
      event({ phase: "verifying", bytes: 1200, total: 1200 }),
      { done: 1200, total: 1200, resumed: 0, bar: "indeterminate", chip: "Verifying bytes" },
    ],
    [
      "with another job's event",
      active,
      event({ transferId: "other", phase: "transferring", bytes: 5, total: 9 }),
      { done: 0, total: 1000, resumed: 0, bar: "indeterminate", chip: "Active" },
    ],
    [
      "when finished after resuming",
      job({ status: "finished", size: 1000, done: 1000, resumed: 400 }),
      undefined,
      { done: 1000, total: 1000, resumed: 400, bar: "none", chip: "Finished" },
    ],
    [
      "when queued",
      job({ size: 0 }),
      undefined,
      { done: 0, total: 0, resumed: 0, bar: "none", chip: "Queued" },
    ],
    [
      "when interrupted",
      job({ status: "interrupted" }),
      undefined,
      { done: 0, total: 2048, resumed: 0, bar: "none", chip: "Interrupted" },
    ],
    [
      "with damaged stored numbers",
      job({ status: "failed", size: "big" as never, done: null as never }),
      undefined,
      { done: 0, total: 0, resumed: 0, bar: "none", chip: "Failed" },
    ],
  ])("%s", (_, subject, progress, expected) => {
    expect(progressDisplay(subject, progress)).toEqual(expected);
  });
});
