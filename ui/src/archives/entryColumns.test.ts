import { formatEntryTime, formatPacked, formatRatio } from "./entryColumns";
import { fileEntry } from "./testReports";

describe("entry columns", () => {
  it.each<[number | null, string]>([
    [1_709_251_198, "2024-02-29 23:59"],
    [315_532_800, "1980-01-01 00:00"],
    [-86_400, "1969-12-31 00:00"],
    [null, "—"],
  ])("time %j is %j", (seconds, text) => {
    expect(formatEntryTime(seconds)).toBe(text);
  });

  it.each<[number, number | null, string, string]>([
    [4096, 1024, "1 KB", "75%"],
    [100, 100, "100 B", "0%"],
    [10, 25, "25 B", "-150%"],
    [0, 0, "0 B", "—"],
    [4096, null, "—", "—"],
  ])("%d bytes stored as %j: packed %j, ratio %j", (size, compressedSize, packed, ratio) => {
    const entry = { ...fileEntry("a", [], size), compressedSize };
    expect(formatPacked(entry)).toBe(packed);
    expect(formatRatio(entry)).toBe(ratio);
  });
});
