import { STORAGE_KEYS } from "../storage";
import { loadJobs, storeJobs } from "./jobStorage";
import { job } from "./testJobs";

const good = { id: "a", localPath: "/l", remotePath: "r", target: { host: "h" }, direction: "upload" };

describe("loadJobs", () => {
  it.each<[string, string | null]>([
    ["nothing stored", null],
    ["text that is not JSON", "[{"],
    ["JSON null", "null"],
    ["an object", JSON.stringify({ jobs: [good] })],
    ["a string", JSON.stringify("queue")],
  ])("gives an empty queue for %s", (_, stored) => {
    if (stored !== null) localStorage.setItem(STORAGE_KEYS.transfers, stored);
    expect(loadJobs()).toEqual([]);
  });

  it.each<[string, unknown]>([
    ["not an object", "a"],
    ["null", null],
    ["an array", [good]],
    ["an id that is not text", { ...good, id: 7 }],
    ["no local path", { ...good, localPath: undefined }],
    ["a remote path that is not text", { ...good, remotePath: ["r"] }],
    ["no target", { ...good, target: undefined }],
    ["a null target", { ...good, target: null }],
    ["a target that is text", { ...good, target: "h" }],
    ["an unknown direction", { ...good, direction: "sideways" }],
  ])("drops an element with %s and keeps the others", (_, bad) => {
    localStorage.setItem(STORAGE_KEYS.transfers, JSON.stringify([bad, good]));
    expect(loadJobs()).toEqual([good]);
  });

  it.each<[string, string]>([
    ["active", "interrupted"],
    ["queued", "interrupted"],
    ["failed", "failed"],
    ["finished", "finished"],
    ["interrupted", "interrupted"],
    ["unheard-of", "unheard-of"],
  ])("brings a %s job back %s and changes nothing else", (status, after) => {
    const stored = { ...good, status, done: 5, error: "kept" };
    localStorage.setItem(STORAGE_KEYS.transfers, JSON.stringify([stored]));
    expect(loadJobs()).toEqual([{ ...stored, status: after }]);
  });

  it("reads back what was stored, leaving out fields without a value", () => {
    const jobs = [
      job({ status: "failed", error: "Connection lost" }),
      job({ reviewedSha256: "ab".repeat(32) }),
    ];
    storeJobs([...jobs, Object.assign(job(), { error: undefined })]);
    expect(localStorage.getItem(STORAGE_KEYS.transfers)).not.toContain('"error":null');
    expect(loadJobs().slice(0, 2)).toEqual([jobs[0], { ...jobs[1], status: "interrupted" }]);
  });

  it("ignores a write the storage refuses", () => {
    const setItem = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
    });
    expect(() => storeJobs([job()])).not.toThrow();
    setItem.mockRestore();
  });
});
