import { isDesktop, runCommand, takeStartListing, type FileEntry } from "../bridge";

/** The home folder and its rows, as asked for at start. */
export interface HomeListing {
  home: Promise<string>;
  entries: Promise<FileEntry[]>;
  /** Both answers, once both are in. */
  landed?: { home: string; entries: FileEntry[] };
}

let early: HomeListing | undefined;

/**
 * The home folder and its rows at start: those the shell put into the page's document when it had
 * them ready, else asked for as soon as the page's script runs, so that the answers travel while the
 * page draws itself for the first time. Only inside the shell; the frame takes the answers when it
 * mounts. The promise settles when both answers are in or one failed.
 */
export function startHomeListing(): Promise<void> {
  if (!isDesktop() || early) return Promise.resolve();
  const given = takeStartListing();
  if (given) {
    early = {
      home: Promise.resolve(given.home),
      entries: Promise.resolve(given.entries),
      landed: { home: given.home, entries: given.entries },
    };
    performance.mark("vellart:home rows came with the document");
    performance.mark("vellart:home rows in");
    return Promise.resolve();
  }
  const home = runCommand("local_home");
  const entries = home.then((path) => runCommand("list_local", { path }));
  const listing: HomeListing = { home, entries };
  early = listing;
  // The frame reports a failure when it takes the answers; until then it is not an unhandled one.
  return Promise.all([home, entries]).then(
    ([path, rows]) => {
      listing.landed = { home: path, entries: rows };
      performance.mark("vellart:home rows in");
    },
    () => {},
  );
}

/** The listing started at load, handed out once. */
export function takeHomeListing(): HomeListing | undefined {
  const taken = early;
  early = undefined;
  return taken;
}

/** The home folder and its rows when both answers are in and not yet taken (it takes nothing). */
export function landedHomeListing(): HomeListing["landed"] {
  return early?.landed;
}
