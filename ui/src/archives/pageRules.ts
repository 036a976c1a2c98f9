import { baseName, joinPath } from "../shared";

/** The recent shelf holds at most this many archives. */
export const RECENT_LIMIT = 16;

const ARCHIVE_SUFFIX = /(\.tar\.gz|\.zip|\.tar|\.tgz)$/i;

/** The archive goes first; an earlier mention of the same path is removed; the list is cut to 16. */
export function withRecent(recent: readonly string[], path: string): string[] {
  return [path, ...recent.filter((item) => item !== path)].slice(0, RECENT_LIMIT);
}

/** Adds paths after the existing ones, keeping the first occurrence of each and the order of arrival. */
export function withSources(sources: readonly string[], added: readonly string[]): string[] {
  const next = [...sources];
  const seen = new Set(sources);
  for (const path of added) {
    if (seen.has(path)) continue;
    seen.add(path);
    next.push(path);
  }
  return next;
}

/** A new folder beside nothing else: the archive's name without its suffix, and "-extracted". */
export function extractionDestination(archivePath: string, chosenFolder: string): string {
  const name = baseName(archivePath).replace(ARCHIVE_SUFFIX, "") || "archive";
  return joinPath(chosenFolder, `${name}-extracted`);
}

export type Segment = "Inspect" | "Create";

/** The window title's text after "Archives": what the segment shows. */
export function archiveTitle(
  segment: Segment,
  inspectedPath: string | undefined,
  failedPath: string | undefined,
): string {
  if (segment === "Create") return "New archive";
  const path = inspectedPath ?? failedPath;
  return path === undefined ? "Local archives" : baseName(path);
}

export interface DropState {
  /** The Archives view shows and no dialog covers it. */
  visible: boolean;
  busy: boolean;
  /** An extraction destination is set (the extract dialog is open). */
  extracting: boolean;
  uploadPending: boolean;
  segment: Segment;
}

export type DropAction =
  | { kind: "ignore" }
  | { kind: "add"; paths: string[] }
  | { kind: "one-at-a-time" }
  | { kind: "inspect"; path: string };

/** What a drop of paths from the operating system does on the page. */
export function dropAction(state: DropState, paths: readonly string[]): DropAction {
  const [first, ...others] = paths;
  if (!state.visible || state.busy || state.extracting || state.uploadPending || first === undefined) {
    return { kind: "ignore" };
  }
  if (state.segment === "Create") return { kind: "add", paths: [...paths] };
  if (others.length > 0) return { kind: "one-at-a-time" };
  return { kind: "inspect", path: first };
}
