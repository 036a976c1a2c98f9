import type { TransferProgress } from "../bridge";
import { formatTimeLeft, jobFraction, passWeights, SpeedMeter, workLeft } from "./jobProgress";

const at = (fields: Partial<TransferProgress>): TransferProgress => ({
  transferId: "t",
  bytes: 0,
  total: 0,
  resumedBytes: 0,
  phase: "preparing",
  passBytes: 0,
  passTotal: 0,
  ...fields,
});

describe("the whole job's bar", () => {
  it("weighs each pass by the bytes it moves", () => {
    expect(passWeights(1000, 0)).toEqual({
      preparing: 1000,
      checking: 0,
      transferring: 1000,
      verifying: 1000,
    });
    expect(passWeights(1000, 400)).toEqual({
      preparing: 1000,
      checking: 400,
      transferring: 600,
      verifying: 1000,
    });
    // A saved part longer than the file counts as the whole file.
    expect(passWeights(1000, 5000)).toEqual({
      preparing: 1000,
      checking: 1000,
      transferring: 0,
      verifying: 1000,
    });
  });

  it.each<[string, Partial<TransferProgress>, number, number]>([
    ["the run has only started", {}, 0, 0],
    ["half the source is read", { passBytes: 500, passTotal: 1000 }, 0, 500 / 3000],
    [
      "a saved part is half checked",
      { phase: "checking", total: 1000, passBytes: 200, passTotal: 400 },
      400,
      1200 / 3000,
    ],
    [
      "the copy starts after the saved part",
      { phase: "transferring", total: 1000, passBytes: 0, passTotal: 600 },
      400,
      1400 / 3000,
    ],
    [
      "the copy is done",
      { phase: "transferring", total: 1000, passBytes: 600, passTotal: 600 },
      400,
      2000 / 3000,
    ],
    ["the read-back is done", { phase: "verifying", total: 1000, passBytes: 1000, passTotal: 1000 }, 400, 1],
  ])("when %s", (_, fields, staged, fraction) => {
    expect(jobFraction(at(fields), 1000, staged)).toBeCloseTo(fraction, 10);
  });

  it("counts an empty file as done once it is verified", () => {
    expect(jobFraction(at({ phase: "verifying" }), 0, 0)).toBe(1);
  });

  it("counts an empty file as done once it is verified", () => {
    expect(jobFraction(at({ phase: "verifying" }), 0, 0)).toBe(1);
  });

  it("only grows as a fresh run goes through its passes", () => {
    const events = [
      at({ passBytes: 0, passTotal: 1000 }),
      at({ passBytes: 1000, passTotal: 1000 }),
      at({ phase: "checking", total: 1000 }),
      at({ phase: "transferring", total: 1000, passTotal: 1000 }),
      at({ phase: "transferring", total: 1000, passBytes: 1000, passTotal: 1000 }),
      at({ phase: "verifying", total: 1000, passTotal: 1000, passBytes: 300 }),
    ];
    const fractions = events.map((event) => jobFraction(event, 1000, 0));
    expect(fractions).toEqual([...fractions].sort((a, b) => a - b));
    expect(workLeft(events[5]!, 1000, 0)).toBe(700);
  });
});

describe("speed and time left", () => {
  it("averages over the last five seconds and restarts with a new pass", () => {
    const meter = new SpeedMeter();
    expect(meter.rate()).toBeUndefined();
    meter.add(0, 0);
    expect(meter.rate()).toBeUndefined();
    meter.add(1000, 8_000_000);
    expect(meter.rate()).toBe(8_000_000);
    // A fast burst long ago no longer counts once five seconds have passed.
    for (let second = 2; second <= 8; second += 1)
      meter.add(second * 1000, 8_000_000 + (second - 1) * 1_000_000);
    expect(meter.rate()).toBe(1_000_000);
    // The next pass counts from its own start.
    meter.add(9000, 100);
    expect(meter.rate()).toBeUndefined();
    meter.add(9500, 1_000_100);
    expect(meter.rate()).toBe(2_000_000);
  });

  it.each<[number | undefined, string | undefined]>([
    [undefined, undefined],
    [Infinity, undefined],
    [-1, undefined],
    [0.2, "1 s"],
    [59, "59 s"],
    [185, "3 min 5 s"],
    [7800, "2 h 10 min"],
  ])("time left for %s s reads %j", (seconds, text) => {
    expect(formatTimeLeft(seconds)).toBe(text);
  });
});
