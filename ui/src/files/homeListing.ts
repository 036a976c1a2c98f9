import { isDesktop, runCommand, type FileEntry } from "../bridge";

/** The home folder and its rows, as asked for at start. */
export interface HomeListing {
  home: Promise<string>;
  entries: Promise<FileEntry[]>;
}

let early: HomeListing | undefined;

/**
 * Asks the back end for the home folder and its rows as soon as the page's script runs, so that the
 * answers travel while the page draws itself for the first time. Only inside the shell; the frame
 * takes the answers when it mounts.
 */
export function startHomeListing(): void {
  if (!isDesktop() || early) return;
  const home = runCommand("local_home");
  const entries = home.then((path) => runCommand("list_local", { path }));
  // The frame reports a failure when it takes the answers; until then it is not an unhandled one.
  home.catch(() => {});
  entries.catch(() => {});
  early = { home, entries };
}

/** The listing started at load, handed out once. */
export function takeHomeListing(): HomeListing | undefined {
  const taken = early;
  early = undefined;
  return taken;
}
