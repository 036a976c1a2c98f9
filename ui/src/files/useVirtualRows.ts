import { useCallback, useLayoutEffect, useState, type RefObject } from "react";

/** Height of one table row in pixels; the style sheet draws rows exactly this high. */
export const ROW_HEIGHT = 32;
const OVERSCAN = 8;
// Before the first layout (and where nothing is laid out, as in a test document) the viewport is
// assumed to be this high, so the first rows show at once.
const FALLBACK_VIEWPORT = 640;

export interface RowWindow {
  first: number;
  last: number;
  before: number;
  after: number;
}

export function rowWindow(
  count: number,
  scrollTop: number,
  viewport: number,
  headerHeight: number,
): RowWindow {
  const height = viewport > 0 ? viewport : FALLBACK_VIEWPORT;
  const top = Math.max(0, scrollTop - headerHeight);
  const first = Math.max(0, Math.min(count, Math.floor(top / ROW_HEIGHT) - OVERSCAN));
  const last = Math.min(count, Math.ceil((top + height) / ROW_HEIGHT) + OVERSCAN);
  return {
    first,
    last: Math.max(first, last),
    before: first * ROW_HEIGHT,
    after: (count - Math.max(first, last)) * ROW_HEIGHT,
  };
}

/**
 * Which rows of a long table to draw: only those in view of the scrolling element, plus a margin.
 * The drawn slice follows scrolling and resizing; everything else is represented by spacers.
 */
export function useVirtualRows(
  scroller: RefObject<HTMLElement | null>,
  count: number,
  headerHeight: number,
): RowWindow {
  const [view, setView] = useState({ scrollTop: 0, height: 0 });

  const measure = useCallback(() => {
    const element = scroller.current;
    if (!element) return;
    setView((current) =>
      current.scrollTop === element.scrollTop && current.height === element.clientHeight
        ? current
        : { scrollTop: element.scrollTop, height: element.clientHeight },
    );
  }, [scroller]);

  useLayoutEffect(() => {
    const element = scroller.current;
    if (!element) return;
    measure();
    element.addEventListener("scroll", measure, { passive: true });
    const resize = typeof ResizeObserver === "undefined" ? undefined : new ResizeObserver(measure);
    resize?.observe(element);
    return () => {
      element.removeEventListener("scroll", measure);
      resize?.disconnect();
    };
  }, [scroller, measure]);

  // A new, shorter list may leave the old scroll position beyond its end.
  useLayoutEffect(measure, [count, measure]);

  return rowWindow(count, view.scrollTop, view.height, headerHeight);
}
