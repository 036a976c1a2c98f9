import { useCallback, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { flushSync } from "react-dom";

/** Height of one table row in pixels; the style sheet draws rows exactly this high. */
export const ROW_HEIGHT = 32;
/** Rows drawn beyond each edge of the view. */
const OVERSCAN = 8;
/** The drawn slice starts at a multiple of this many rows, so that it moves once per so many rows scrolled. */
const BLOCK = 8;
// Where nothing is laid out (a test document) the viewport is assumed to be this high.
const FALLBACK_VIEWPORT = 640;

/**
 * The viewport assumed before the table is laid out: the window's height, which the table's scrolling
 * area never exceeds. Reading the window's size forces no layout, so the first render draws every row
 * that can be in view without laying the page out first; the first resize observation then trims the
 * slice to the area's real height.
 */
function viewportBeforeLayout(): number {
  return typeof window === "undefined" ? 0 : window.innerHeight;
}

export interface RowWindow {
  first: number;
  last: number;
  before: number;
  after: number;
}

/** Where the drawn slice begins and how many rows it holds, whatever the list's length. */
interface SliceAnchor {
  start: number;
  span: number;
}

/**
 * Every row in view plus at least OVERSCAN rows each side. The slice begins at a multiple of BLOCK
 * and its length depends only on the viewport, so scrolling keeps it unchanged for BLOCK rows at a time.
 */
function sliceAnchor(scrollTop: number, viewport: number, headerHeight: number): SliceAnchor {
  const height = viewport > 0 ? viewport : FALLBACK_VIEWPORT;
  const topRow = Math.floor(Math.max(0, scrollTop - headerHeight) / ROW_HEIGHT);
  return {
    start: Math.floor(Math.max(0, topRow - OVERSCAN) / BLOCK) * BLOCK,
    span: 2 * OVERSCAN + BLOCK + Math.ceil(height / ROW_HEIGHT),
  };
}

function windowOf(count: number, { start, span }: SliceAnchor): RowWindow {
  const first = Math.min(count, start);
  const last = Math.min(count, start + span);
  return { first, last, before: first * ROW_HEIGHT, after: (count - last) * ROW_HEIGHT };
}

/** The slice of a list of `count` rows to draw for a viewport scrolled to `scrollTop`, under a heading. */
export function rowWindow(
  count: number,
  scrollTop: number,
  viewport: number,
  headerHeight: number,
): RowWindow {
  return windowOf(count, sliceAnchor(scrollTop, viewport, headerHeight));
}

/**
 * Which rows of a long table to draw: only those in view of the scrolling element, plus a margin.
 * The drawn slice follows scrolling and resizing; everything else is represented by spacers. A scroll
 * or resize that keeps the same slice renders nothing.
 */
export function useVirtualRows(
  scroller: RefObject<HTMLElement | null>,
  count: number,
  headerHeight: number,
): RowWindow {
  const [anchor, setAnchor] = useState<SliceAnchor>(() =>
    sliceAnchor(0, viewportBeforeLayout(), headerHeight),
  );
  // A new scrolling element starts at the top, where the first slice already is; reading its height
  // now would lay the page out in the middle of the first render.
  const measured = useRef(false);

  const measure = useCallback(() => {
    const element = scroller.current;
    if (!element) return;
    const next = sliceAnchor(element.scrollTop, element.clientHeight, headerHeight);
    setAnchor((current) => (current.start === next.start && current.span === next.span ? current : next));
  }, [scroller, headerHeight]);

  useLayoutEffect(() => {
    const element = scroller.current;
    if (!element) return;
    if (measured.current) measure();
    // The page sends scroll events just before it draws a frame; the slice is rendered then and
    // there, so the frame that shows a new scroll position shows its rows too, not the spacer.
    const onScroll = () => flushSync(measure);
    element.addEventListener("scroll", onScroll, { passive: true });
    const resize = typeof ResizeObserver === "undefined" ? undefined : new ResizeObserver(measure);
    resize?.observe(element);
    return () => {
      element.removeEventListener("scroll", onScroll);
      resize?.disconnect();
    };
  }, [scroller, measure]);

  // A new, shorter list may leave the old scroll position beyond its end.
  useLayoutEffect(() => {
    if (measured.current) measure();
    measured.current = true;
  }, [count, measure]);

  return windowOf(count, anchor);
}
