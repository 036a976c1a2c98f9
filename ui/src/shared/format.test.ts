import { deviceLabel } from "./device";
import { formatDate, formatDateTime, formatFullDateTime, formatSize } from "./format";

describe("formatSize", () => {
  it.each<[number, string]>([
    [0, "0 B"],
    [1, "1 B"],
    [1023, "1023 B"],
    [1024, "1 KB"],
    [1536, "1.5 KB"],
    [1024 * 1024 - 1, "1,024 KB"],
    [1024 ** 2, "1 MB"],
    [1024 ** 3, "1 GB"],
    [1024 ** 4, "1 TB"],
    [1.25 * 1024 ** 4, "1.3 TB"],
    // TB is the largest unit
    [1024 ** 5, "1,024 TB"],
    [Number.MAX_SAFE_INTEGER, "8,192 TB"],
  ])("formatSize(%d) is %j", (bytes, text) => {
    expect(formatSize(bytes, "en-US")).toBe(text);
  });

  it("writes the number in the given locale", () => {
    expect(formatSize(1536, "de-DE")).toBe("1,5 KB");
  });
});

describe("formatDate", () => {
  // Times at noon UTC read as the same day in every time zone.
  it.each<[number | null | undefined, string]>([
    [undefined, "—"],
    [null, "—"],
    [0, "—"],
    [86400 * 365 + 43200, "Jan 1, 1971"],
    [1_699_963_200, "Nov 14, 2023"],
  ])("formatDate(%j) is %j", (seconds, text) => {
    expect(formatDate(seconds, "en-US")).toBe(text);
  });
});

describe("formatDateTime", () => {
  // The time of day depends on the zone the test runs in: it is compared with the same moment
  // written by the zone's own clock.
  const moment = 1_699_963_200;
  const local = new Date(moment * 1000);
  const hours = local.getHours() % 12 || 12;
  const minutes = String(local.getMinutes()).padStart(2, "0");

  it("gives the day and the time of day", () => {
    expect(formatDateTime(moment, "en-US")).toMatch(new RegExp(`, 2023, 0?${hours}:${minutes} [AP]M$`));
    expect(formatDateTime(null, "en-US")).toBe("—");
  });

  it("gives the full time with seconds for the tooltip", () => {
    expect(formatFullDateTime(moment, "en-US")).toMatch(new RegExp(`2023 at 0?${hours}:${minutes}:00 [AP]M`));
    expect(formatFullDateTime(0, "en-US")).toBeUndefined();
  });
});

describe("deviceLabel", () => {
  it.each<[string, string]>([
    ["MacIntel", "This Mac"],
    ["macOS", "This Mac"],
    ["Win32", "This PC"],
    ["Windows", "This PC"],
    ["Linux x86_64", "This device"],
    ["", "This device"],
  ])("deviceLabel(%j) is %j", (platform, label) => {
    expect(deviceLabel(platform)).toBe(label);
  });
});
