import { isDesktop } from "./shell";
import type { FileEntry } from "./types";

/** The home folder and its rows, as the shell read them while the window started. */
export interface StartListing {
  home: string;
  entries: FileEntry[];
}

/** The data element the shell puts into the first page's document (shell/start_listing.h). */
const ELEMENT_ID = "vellart-start-listing";

function isStartListing(value: unknown): value is { home: string; rows: FileEntry[] } {
  if (typeof value !== "object" || value === null) return false;
  const { home, rows } = value as Record<string, unknown>;
  return typeof home === "string" && Array.isArray(rows);
}

/**
 * The home listing that came with the page's document, handed out once: the answers of "local_home"
 * and "list_local" of that folder, in their usual form. Nothing outside the shell, when the shell
 * had no listing ready for the document (the page then asks), or once taken.
 */
export function takeStartListing(): StartListing | undefined {
  if (!isDesktop()) return undefined;
  const element = document.getElementById(ELEMENT_ID);
  if (!element) return undefined;
  element.remove();
  try {
    const data: unknown = JSON.parse(element.textContent ?? "");
    return isStartListing(data) ? { home: data.home, entries: data.rows } : undefined;
  } catch {
    return undefined;
  }
}
