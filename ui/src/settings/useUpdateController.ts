import { useCallback, useEffect, useRef, useState } from "react";
import { failureMessage, isDesktop, runCommand } from "../bridge";

export interface UpdateState {
  /** The version offered by the last successful check; none when up to date or after a failed check. */
  available: string | undefined;
  checking: boolean;
  installing: boolean;
  /** A check has succeeded at least once. */
  checked: boolean;
  /** The message of the last failed check or installation; empty when the next one starts. */
  error: string;
}

export interface UpdateController extends UpdateState {
  check: () => Promise<void>;
  install: () => Promise<void>;
}

const INITIAL: UpdateState = {
  available: undefined,
  checking: false,
  installing: false,
  checked: false,
  error: "",
};

/**
 * The update check and installation, one command at a time. Created once by the frame, which runs the
 * first check as the page loads. A successful installation ends the application's process, so its
 * answer normally never arrives; if it does, the state simply returns to what it was.
 */
export function useUpdateController(): UpdateController {
  const [state, setState] = useState<UpdateState>(INITIAL);
  // Set before anything is redrawn, so a second press in the same instant is refused.
  const inFlight = useRef(false);
  const available = useRef<string | undefined>(undefined);
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  const update = useCallback((change: Partial<UpdateState>) => {
    if (live.current) setState((previous) => ({ ...previous, ...change }));
  }, []);

  const check = useCallback(async () => {
    if (!isDesktop() || inFlight.current) return;
    inFlight.current = true;
    update({ checking: true, error: "" });
    try {
      const offered = (await runCommand("check_desktop_update")) ?? undefined;
      available.current = offered;
      update({ available: offered, checked: true });
    } catch (failure) {
      available.current = undefined;
      update({ available: undefined, error: failureMessage(failure) });
    } finally {
      inFlight.current = false;
      update({ checking: false });
    }
  }, [update]);

  const install = useCallback(async () => {
    const version = available.current;
    if (version === undefined || inFlight.current) return;
    inFlight.current = true;
    update({ installing: true, error: "" });
    try {
      await runCommand("install_desktop_update", { version });
    } catch (failure) {
      update({ error: failureMessage(failure) });
    } finally {
      inFlight.current = false;
      update({ installing: false });
    }
  }, [update]);

  return { ...state, check, install };
}
