const UNITS = ["B", "KB", "MB", "GB", "TB"] as const;

const numberFormats = new Map<string, Intl.NumberFormat>();
const dateFormats = new Map<string, Intl.DateTimeFormat>();

function numberFormat(locale: string | undefined): Intl.NumberFormat {
  const key = locale ?? "";
  let format = numberFormats.get(key);
  if (!format) {
    format = new Intl.NumberFormat(locale, { maximumFractionDigits: 1 });
    numberFormats.set(key, format);
  }
  return format;
}

function dateFormat(locale: string | undefined): Intl.DateTimeFormat {
  const key = locale ?? "";
  let format = dateFormats.get(key);
  if (!format) {
    format = new Intl.DateTimeFormat(locale, { month: "short", day: "numeric", year: "numeric" });
    dateFormats.set(key, format);
  }
  return format;
}

/**
 * A byte count for people: below 1024 as "N B", otherwise in the largest binary unit up to TB that
 * keeps the number at least 1, with at most one fraction digit in the user's number format.
 */
export function formatSize(bytes: number, locale?: string): string {
  if (bytes < 1024) return `${bytes} B`;
  let exponent = 0;
  // Whole powers are compared exactly rather than through a floating-point logarithm, which lands
  // just below an integer for some exact powers of 1024.
  while (exponent < UNITS.length - 1 && bytes >= 1024 ** (exponent + 1)) exponent += 1;
  return `${numberFormat(locale).format(bytes / 1024 ** exponent)} ${UNITS[exponent]}`;
}

/** A modification time as an abbreviated month, day and year; "—" when unknown. */
export function formatDate(seconds: number | null | undefined, locale?: string): string {
  if (!seconds) return "—";
  return dateFormat(locale).format(new Date(seconds * 1000));
}

const dateTimeFormats = new Map<string, Intl.DateTimeFormat>();

function dateTimeFormat(locale: string | undefined, full: boolean): Intl.DateTimeFormat {
  const key = `${locale ?? ""}|${full}`;
  let format = dateTimeFormats.get(key);
  if (!format) {
    format = new Intl.DateTimeFormat(
      locale,
      full
        ? { dateStyle: "full", timeStyle: "long" }
        : { month: "short", day: "numeric", year: "numeric", hour: "2-digit", minute: "2-digit" },
    );
    dateTimeFormats.set(key, format);
  }
  return format;
}

/** A modification time with its time of day ("Nov 14, 2023, 12:00 PM"); "—" when unknown. */
export function formatDateTime(seconds: number | null | undefined, locale?: string): string {
  if (!seconds) return "—";
  return dateTimeFormat(locale, false).format(new Date(seconds * 1000));
}

/** The same time in full, with seconds and time zone, for a tooltip; nothing when unknown. */
export function formatFullDateTime(seconds: number | null | undefined, locale?: string): string | undefined {
  if (!seconds) return undefined;
  return dateTimeFormat(locale, true).format(new Date(seconds * 1000));
}
