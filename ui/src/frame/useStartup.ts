import { useEffect, useState } from "react";
import { appVersion, isDesktop, runCommand } from "../bridge";
import { landedHomeListing, takeHomeListing } from "../files/homeListing";
import { usePaneListing, type PaneListing } from "../files/usePaneListing";
import { BUILD_VERSION } from "../shared";

export interface Startup {
  /** The local pane, showing the home folder once it is listed. */
  local: PaneListing;
  /** The user's home folder; empty until the shell has named it. */
  homePath: string;
  /** The application's version: the build's until the shell has answered. */
  version: string;
}

export interface StartupOptions {
  notifyError: (failure: unknown) => void;
  /** The update check made once the home rows are in. */
  checkForUpdate: () => Promise<void>;
}

/**
 * The window's start, only inside the shell: the home folder is listed unless the user opened a
 * folder first (the page's entry script has usually asked for it already, files/homeListing.ts);
 * then the version and the update check, which asked for beside the home rows only slow them down.
 */
export function useStartup({ notifyError, checkForUpdate }: StartupOptions): Startup {
  // The home rows, when they came in before the first render (main.tsx waits a moment for them).
  const [landedHome] = useState(landedHomeListing);
  const [homePath, setHomePath] = useState(landedHome?.home ?? "");
  const [version, setVersion] = useState(BUILD_VERSION);
  const local = usePaneListing(
    landedHome?.home ?? "",
    (path) => runCommand("list_local", { path }),
    landedHome?.entries,
  );

  const { list: listLocal, show: showLocal, requestNumber: localRequests } = local;
  // Settled once the home rows are in or their listing failed.
  const [homeSettled, setHomeSettled] = useState(() => !isDesktop() || landedHome !== undefined);
  useEffect(() => {
    if (!isDesktop()) return;
    let live = true;
    const early = takeHomeListing();
    // Shown in the first render already.
    if (landedHome) return;
    (early?.home ?? runCommand("local_home"))
      .then(async (home) => {
        if (!live) return;
        setHomePath(home);
        if (localRequests.current !== 0) return;
        if (!early) return listLocal(home);
        const entries = await early.entries;
        if (live && localRequests.current === 0) showLocal(home, entries);
      })
      .catch((failure: unknown) => live && notifyError(failure))
      .finally(() => live && setHomeSettled(true));
    return () => {
      live = false;
    };
  }, [landedHome, listLocal, showLocal, localRequests, notifyError]);

  useEffect(() => {
    if (!isDesktop() || !homeSettled) return;
    let live = true;
    appVersion().then(
      (text) => live && setVersion(text),
      () => {},
    );
    return () => {
      live = false;
    };
  }, [homeSettled]);

  // Outside the shell the check does nothing.
  useEffect(() => {
    if (homeSettled) void checkForUpdate();
  }, [homeSettled, checkForUpdate]);

  return { local, homePath, version };
}
