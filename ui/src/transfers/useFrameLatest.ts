import { useCallback, useEffect, useRef, useState } from "react";

/**
 * A value that may be posted many times a frame but is drawn at most once per animation frame: each
 * post replaces the waiting value, and one frame callback hands the latest to React. `clear` drops
 * any waiting value and empties the state at once.
 */
export function useFrameLatest<T>() {
  const [value, setValue] = useState<T>();
  const waiting = useRef<{ value: T }>(undefined);
  const frame = useRef<number>(undefined);

  const post = useCallback((next: T) => {
    waiting.current = { value: next };
    if (frame.current !== undefined) return;
    frame.current = requestAnimationFrame(() => {
      frame.current = undefined;
      const latest = waiting.current;
      waiting.current = undefined;
      if (latest) setValue(latest.value);
    });
  }, []);

  const clear = useCallback(() => {
    if (frame.current !== undefined) cancelAnimationFrame(frame.current);
    frame.current = undefined;
    waiting.current = undefined;
    setValue(undefined);
  }, []);

  useEffect(
    () => () => {
      if (frame.current !== undefined) cancelAnimationFrame(frame.current);
      frame.current = undefined;
    },
    [],
  );

  return [value, post, clear] as const;
}
