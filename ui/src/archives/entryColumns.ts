import type { ArchiveEntry } from "../bridge";
import { formatSize } from "../shared";

const TIME_FORMAT = new Intl.DateTimeFormat("en-CA", {
  timeZone: "UTC",
  year: "numeric",
  month: "2-digit",
  day: "2-digit",
  hour: "2-digit",
  minute: "2-digit",
  hourCycle: "h23",
});

/**
 * A modification time as "2024-02-29 23:59", in UTC: a ZIP entry's MS-DOS time carries no zone and is
 * shown as the archive stores it. "—" when the archive records none.
 */
export function formatEntryTime(seconds: number | null): string {
  if (seconds === null) return "—";
  const parts = Object.fromEntries(
    TIME_FORMAT.formatToParts(new Date(seconds * 1000)).map((part) => [part.type, part.value]),
  );
  return `${parts.year}-${parts.month}-${parts.day} ${parts.hour}:${parts.minute}`;
}

/** The stored size of a ZIP entry; "—" for TAR entries, which are not compressed one by one. */
export function formatPacked(entry: ArchiveEntry): string {
  return entry.compressedSize === null ? "—" : formatSize(entry.compressedSize);
}

/** How much smaller the stored data is than the entry, as archive tools show it ("75%"); "—" when not known. */
export function formatRatio(entry: ArchiveEntry): string {
  if (entry.compressedSize === null || entry.size === 0) return "—";
  const saved = 1 - entry.compressedSize / entry.size;
  return `${Math.round(Math.max(saved, -9.99) * 100)}%`;
}
