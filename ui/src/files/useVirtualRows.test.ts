import { renderHook } from "@testing-library/react";
import { ROW_HEIGHT, rowWindow, useVirtualRows } from "./useVirtualRows";

describe("rowWindow", () => {
  it.each<[string, number, number, number, { first: number; last: number }]>([
    ["an empty list", 0, 0, 640, { first: 0, last: 0 }],
    ["a short list", 5, 0, 640, { first: 0, last: 5 }],
    ["the top of a long list", 100_000, 0, 640, { first: 0, last: 44 }],
    [
      "the middle, with a margin both sides",
      100_000,
      1000 * ROW_HEIGHT + ROW_HEIGHT,
      640,
      { first: 992, last: 1036 },
    ],
    ["the end", 100_000, 100_000 * ROW_HEIGHT, 640, { first: 99_984, last: 100_000 }],
    // a scroll position left over from a longer list
    ["beyond the end", 10, 100_000 * ROW_HEIGHT, 640, { first: 10, last: 10 }],
    ["an unmeasured viewport", 100_000, 0, 0, { first: 0, last: 44 }],
  ])("draws the right slice at %s", (_, count, scrollTop, viewport, slice) => {
    const window = rowWindow(count, scrollTop, viewport, ROW_HEIGHT);
    expect({ first: window.first, last: window.last }).toEqual(slice);
    // the spacers and the drawn rows always add up to the whole list
    expect(window.before + (window.last - window.first) * ROW_HEIGHT + window.after).toBe(count * ROW_HEIGHT);
  });

  it.each([480, 640, 655, 1000])(
    "covers the view with a margin at every pixel, and moves once per eight rows (viewport %i px)",
    (viewport) => {
      const count = 10_000;
      const slices = new Set<string>();
      for (let scrollTop = 0; scrollTop <= 64 * ROW_HEIGHT; scrollTop += 1) {
        const { first, last } = rowWindow(count, scrollTop, viewport, ROW_HEIGHT);
        const topRow = Math.floor(Math.max(0, scrollTop - ROW_HEIGHT) / ROW_HEIGHT);
        const bottomRow = Math.ceil((scrollTop - ROW_HEIGHT + viewport) / ROW_HEIGHT);
        expect(first).toBeLessThanOrEqual(Math.max(0, topRow - 8));
        expect(last).toBeGreaterThanOrEqual(bottomRow + 8);
        slices.add(`${first}-${last}`);
      }
      // top rows 0 to 63: the slice starts at row 0 (up to row 15, within the margin), then 8, 16, ... 48
      expect(slices.size).toBe(7);
    },
  );
});

describe("useVirtualRows", () => {
  it("reads no layout while the table mounts, and draws every row the window can show", () => {
    const element = document.createElement("div");
    const heightReads = vi.fn(() => 600);
    Object.defineProperty(element, "clientHeight", { get: heightReads });
    const scroller = { current: element };
    const { result, rerender } = renderHook(({ count }) => useVirtualRows(scroller, count, ROW_HEIGHT), {
      initialProps: { count: 100_000 },
    });
    expect(heightReads).not.toHaveBeenCalled();
    expect(result.current.first).toBe(0);
    expect(result.current.last * ROW_HEIGHT).toBeGreaterThanOrEqual(window.innerHeight);

    // A new list is measured: it may leave the scroll position beyond its end.
    rerender({ count: 10 });
    expect(heightReads).toHaveBeenCalled();
    expect(result.current.last).toBe(10);
  });
});
