import { useEffect, type RefObject } from "react";

// What takes the focus when it would fall to the document: the Files view's grid, else the view's
// heading (made focusable for this), else its first control.
const LANDING = "main [role=grid], main h1, main button:not(:disabled)";

/**
 * Keeps the keyboard focus inside the window's views: when the focused element goes away (a view
 * changes under it, the dialog or button it was in is removed) and nothing else took the focus, it
 * lands on the current view's main control instead of the document, where a keyboard user would have
 * to start again from the top. A focus given up on purpose (blur on an element that is still there) is
 * left alone, and an open modal dialog places its own focus.
 */
export function useFocusFloor(frame: RefObject<HTMLElement | null>): void {
  useEffect(() => {
    const root = frame.current;
    if (!root) return;
    let last: HTMLElement | null = null;
    let request = 0;

    const land = () => {
      const active = document.activeElement;
      if ((active && active !== document.body) || !last || last.isConnected) return;
      if (document.querySelector("dialog[open]")) return;
      const target = root.querySelector<HTMLElement>(LANDING);
      if (!target) return;
      if (!target.hasAttribute("tabindex") && target.tabIndex < 0) target.setAttribute("tabindex", "-1");
      last = null;
      target.focus({ preventScroll: true });
    };
    const soon = () => {
      cancelAnimationFrame(request);
      request = requestAnimationFrame(land);
    };
    const onFocusIn = (event: FocusEvent) => {
      if (event.target instanceof HTMLElement) last = event.target;
    };

    document.addEventListener("focusin", onFocusIn);
    root.addEventListener("focusout", soon);
    // A removed element sends no focusout: the removal itself is the sign.
    const removals = new MutationObserver(() => {
      if (last && !last.isConnected) soon();
    });
    removals.observe(root, { childList: true, subtree: true });
    return () => {
      cancelAnimationFrame(request);
      document.removeEventListener("focusin", onFocusIn);
      root.removeEventListener("focusout", soon);
      removals.disconnect();
    };
  }, [frame]);
}
