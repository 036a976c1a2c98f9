import { ROW_HEIGHT, rowWindow } from "./useVirtualRows";

describe("rowWindow", () => {
  it.each<[string, number, number, number, { first: number; last: number }]>([
    ["an empty list", 0, 0, 640, { first: 0, last: 0 }],
    ["a short list", 5, 0, 640, { first: 0, last: 5 }],
    ["the top of a long list", 100_000, 0, 640, { first: 0, last: 28 }],
    [
      "the middle, with a margin both sides",
      100_000,
      1000 * ROW_HEIGHT + ROW_HEIGHT,
      640,
      { first: 992, last: 1028 },
    ],
    ["the end", 100_000, 100_000 * ROW_HEIGHT, 640, { first: 99_991, last: 100_000 }],
    // a scroll position left over from a longer list
    ["beyond the end", 10, 100_000 * ROW_HEIGHT, 640, { first: 10, last: 10 }],
    ["an unmeasured viewport", 100_000, 0, 0, { first: 0, last: 28 }],
  ])("draws the right slice at %s", (_, count, scrollTop, viewport, slice) => {
    const window = rowWindow(count, scrollTop, viewport, ROW_HEIGHT);
    expect({ first: window.first, last: window.last }).toEqual(slice);
    // the spacers and the drawn rows always add up to the whole list
    expect(window.before + (window.last - window.first) * ROW_HEIGHT + window.after).toBe(count * ROW_HEIGHT);
  });
});
