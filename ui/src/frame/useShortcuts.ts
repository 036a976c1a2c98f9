import { useEffect } from "react";
import { useLatest } from "../shared";

export interface ShortcutOptions {
  /** Shortcuts act only while no dialog is open and nothing is busy. */
  active: boolean;
  onConnect: () => void;
  onFind: () => void;
}

/** Ctrl or Meta with K opens the connect dialog; with F it moves to the search box. */
export function useShortcuts(options: ShortcutOptions): void {
  const latest = useLatest(options);

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const { active, onConnect, onFind } = latest.current;
      if (!active || !(event.ctrlKey || event.metaKey)) return;
      const key = event.key.toLowerCase();
      if (key === "k") {
        event.preventDefault();
        onConnect();
      } else if (key === "f") {
        event.preventDefault();
        onFind();
      }
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [latest]);
}
