import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from "react";
import { createPortal } from "react-dom";
import "./ContextMenu.css";

export interface ContextMenuItem<C extends string> {
  command: C;
  label: string;
  disabled: boolean;
}

export interface ContextMenuProps<C extends string> {
  /** The menu's accessible name. */
  label: string;
  items: readonly ContextMenuItem<C>[];
  /** Where it opens, in window coordinates; it moves inside the window when it would not fit. */
  x: number;
  y: number;
  onChoose: (command: C) => void;
  /** Escape, Tab, a click elsewhere, or a choice: the owner removes the menu and places the focus. */
  onClose: () => void;
}

/**
 * A menu of commands drawn by the page (the web view's own never shows): a real ARIA menu whose
 * items are reached with the arrow keys, Home and End or their first letter, and run with Enter or a
 * click. Disabled items stay in the list, announced as unavailable, and are skipped by the arrows.
 */
export function ContextMenu<C extends string>({
  label,
  items,
  x,
  y,
  onChoose,
  onClose,
}: ContextMenuProps<C>) {
  const menu = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState({ left: x, top: y });
  const enabled = items.map((item, index) => (item.disabled ? -1 : index)).filter((index) => index >= 0);
  const [active, setActive] = useState(enabled[0] ?? -1);

  useLayoutEffect(() => {
    const element = menu.current;
    if (!element) return;
    const { width, height } = element.getBoundingClientRect();
    setPlace({
      left: Math.max(4, Math.min(x, window.innerWidth - width - 4)),
      top: Math.max(4, Math.min(y, window.innerHeight - height - 4)),
    });
  }, [x, y]);

  useLayoutEffect(() => {
    const element = menu.current?.querySelectorAll<HTMLElement>('[role="menuitem"]')[active] ?? menu.current;
    element?.focus();
    // A menu opened by a pointer opens while that pointer's press is still being handled, and the
    // web view may hand the focus back to where the press began; the next frame takes it again.
    const frame = requestAnimationFrame(() => {
      if (element && element.isConnected && document.activeElement !== element) element.focus();
    });
    return () => cancelAnimationFrame(frame);
  }, [active]);

  const closeNow = useRef(onClose);
  useEffect(() => {
    closeNow.current = onClose;
  });
  useEffect(() => {
    const outside = (event: MouseEvent) => {
      if (!menu.current?.contains(event.target as Node)) closeNow.current();
    };
    window.addEventListener("mousedown", outside, true);
    window.addEventListener("blur", closeNow.current);
    return () => {
      window.removeEventListener("mousedown", outside, true);
      window.removeEventListener("blur", closeNow.current);
    };
  }, []);

  const move = (step: number) => {
    if (enabled.length === 0) return;
    const at = enabled.indexOf(active);
    setActive(enabled[(at + step + enabled.length) % enabled.length] ?? -1);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const key = event.key;
    if (key === "ArrowDown") move(1);
    else if (key === "ArrowUp") move(-1);
    else if (key === "Home") setActive(enabled[0] ?? -1);
    else if (key === "End") setActive(enabled.at(-1) ?? -1);
    else if (key === "Escape" || key === "Tab") onClose();
    else if (key === "Enter" || key === " ") {
      const item = items[active];
      if (item && !item.disabled) onChoose(item.command);
    } else if (key.length === 1 && !event.ctrlKey && !event.metaKey && !event.altKey) {
      const letter = key.toLowerCase();
      const found = enabled.find((index) => items[index]?.label.toLowerCase().startsWith(letter));
      if (found === undefined) return;
      setActive(found);
    } else return;
    event.preventDefault();
    event.stopPropagation();
  };

  return createPortal(
    <div
      ref={menu}
      role="menu"
      aria-label={label}
      className="context-menu"
      style={{ left: place.left, top: place.top }}
      tabIndex={-1}
      onKeyDown={onKeyDown}
      onContextMenu={(event) => event.preventDefault()}
    >
      {items.map((item, index) => (
        <div
          key={item.command}
          role="menuitem"
          className="context-menu-item"
          tabIndex={index === active ? 0 : -1}
          aria-disabled={item.disabled || undefined}
          onMouseEnter={() => !item.disabled && setActive(index)}
          onClick={() => !item.disabled && onChoose(item.command)}
        >
          {item.label}
        </div>
      ))}
    </div>,
    document.body,
  );
}
