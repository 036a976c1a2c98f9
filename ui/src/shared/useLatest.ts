import { useLayoutEffect, useRef, type RefObject } from "react";

/**
 * A ref that holds the value of the latest committed render, for callbacks that run later (an
 * answer, a timer, an event listener) and must see the current value without being made again.
 * Read it only outside rendering.
 */
export function useLatest<T>(value: T): RefObject<T> {
  const latest = useRef(value);
  useLayoutEffect(() => {
    latest.current = value;
  });
  return latest;
}
