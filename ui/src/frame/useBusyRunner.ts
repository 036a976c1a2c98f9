import { useCallback, useRef, useState } from "react";
import { failureMessage } from "../bridge";
import type { RunBusy } from "../shared";
import type { Notice } from "./notice";

export interface BusyRunner {
  /** Label of the running task; empty when idle. */
  busyLabel: string;
  notice: Notice | undefined;
  runBusy: RunBusy;
  notify: (message: string) => void;
  notifyError: (failure: unknown) => void;
  dismissNotice: () => void;
  /** True from the instant a task is started until it settles, before anything is redrawn. */
  isBusy: () => boolean;
}

/**
 * Runs one user-started task at a time. The flag is an ordinary variable set synchronously, so a
 * second click in the same instant is refused even before the busy label has been drawn.
 */
export function useBusyRunner(): BusyRunner {
  const busy = useRef(false);
  const [busyLabel, setBusyLabel] = useState("");
  const [notice, setNotice] = useState<Notice>();

  const notify = useCallback((message: string) => setNotice({ message, error: false }), []);
  const notifyError = useCallback(
    (failure: unknown) => setNotice({ message: failureMessage(failure), error: true }),
    [],
  );
  const dismissNotice = useCallback(() => setNotice(undefined), []);

  const runBusy = useCallback<RunBusy>(
    async (label, task) => {
      if (busy.current) return;
      busy.current = true;
      setBusyLabel(label);
      setNotice(undefined);
      try {
        await task();
      } catch (failure) {
        notifyError(failure);
      } finally {
        busy.current = false;
        setBusyLabel("");
      }
    },
    [notifyError],
  );

  const isBusy = useCallback(() => busy.current, []);

  return { busyLabel, notice, runBusy, notify, notifyError, dismissNotice, isBusy };
}
