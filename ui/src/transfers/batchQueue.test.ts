import {
  batchArguments,
  batchFinished,
  entryEnded,
  entryRemoved,
  finishedBytes,
  withoutTransfers,
} from "./batchQueue";
import type { BatchEntry, TransferJob } from "./model";
import { job, SERVER_A } from "./testJobs";

function entry(id: string, fields: Partial<BatchEntry> = {}): BatchEntry {
  return {
    id,
    localPath: `/l/${id}`,
    remotePath: `/r/${id}`,
    size: 10,
    overwrite: false,
    status: "queued",
    ...fields,
  };
}

function batchJob(entries: BatchEntry[], fields: Partial<TransferJob> = {}): TransferJob {
  return job({
    status: "active",
    size: entries.length * 10,
    batch: { selected: 1, entries, folders: ["/r"], skipped: [] },
    ...fields,
  });
}

const outcome = (id: string) => ({
  transferId: id,
  outcome: {
    direction: "upload",
    source: `/l/${id}`,
    destination: `/r/${id}`,
    bytes: 10,
    hostFingerprint: SERVER_A.expectedFingerprint,
    resumedBytes: 0,
  },
  message: null,
});
const refusal = (id: string, message: string) => ({ transferId: id, outcome: null, message });

describe("a batch in the queue", () => {
  it("sends only the files not yet finished, each under its own ID", () => {
    const queued = batchJob([
      entry("a", { status: "finished" }),
      entry("b", { status: "failed", error: "x" }),
      entry("c"),
    ]);
    const args = batchArguments(queued, SERVER_A);
    expect(args.items.map((item) => item.transferId)).toEqual(["b", "c"]);
    expect(args.folders).toEqual(["/r"]);
    expect(args.direction).toBe("upload");
  });

  it("marks each file as it ends and the batch finished only when every file is", () => {
    let jobs = [batchJob([entry("a"), entry("b")])];
    jobs = entryEnded(jobs, outcome("a"));
    expect(jobs[0]!.batch!.entries.map((each) => each.status)).toEqual(["finished", "queued"]);
    expect(finishedBytes(jobs[0]!)).toBe(10);

    const done = batchFinished(jobs, jobs[0]!.id, {
      hostFingerprint: "",
      folderFailures: [],
      items: [outcome("a"), outcome("b")],
    });
    expect(done[0]).toMatchObject({ status: "finished", done: 20 });
    expect(done[0]!.error).toBeUndefined();
  });

  it("keeps, once any file says so, that the server let others read a staging file", () => {
    const readable = { ...outcome("b"), outcome: { ...outcome("b").outcome, stagedReadableByOthers: true } };
    let jobs = [batchJob([entry("a"), entry("b"), entry("c")])];
    jobs = entryEnded(jobs, outcome("a"));
    expect(jobs[0]!.stagedReadableByOthers).toBeUndefined();
    jobs = entryEnded(jobs, readable);
    jobs = entryEnded(jobs, outcome("c"));
    expect(jobs[0]!.stagedReadableByOthers).toBe(true);
  });

  it("fails with a count and the first reason when a file did not transfer; the others stay finished", () => {
    const jobs = [batchJob([entry("a"), entry("b"), entry("c")])];
    const ended = batchFinished(jobs, jobs[0]!.id, {
      hostFingerprint: "",
      folderFailures: [],
      items: [outcome("a"), refusal("b", "Local source was not found"), outcome("c")],
    });
    expect(ended[0]).toMatchObject({
      status: "failed",
      done: 20,
      error: "1 of 3 files did not transfer: Local source was not found",
    });
    expect(ended[0]!.batch!.entries[1]).toMatchObject({
      status: "failed",
      error: "Local source was not found",
    });

    const removed = entryRemoved(ended, ended[0]!.id, "b");
    expect(removed[0]!.batch!.entries.map((each) => each.id)).toEqual(["a", "c"]);
    expect(removed[0]!.size).toBe(20);
  });
});

describe("a batch that resumes earlier transfers", () => {
  it("takes them out of their jobs, never out of the running one or itself", () => {
    const single = job({ status: "interrupted" });
    const older = batchJob([entry("a", { status: "failed" }), entry("b", { status: "failed" })], {
      status: "failed",
    });
    const emptied = batchJob([entry("c", { status: "failed" })], { status: "failed" });
    const running = batchJob([entry("d")], { status: "active" });
    const newest = batchJob([entry("a"), entry("c"), entry("d")], { status: "queued" });
    const kept = withoutTransfers(
      [single, older, emptied, running, newest],
      new Set([single.id, "a", "c", "d"]),
      running.id,
    );
    expect(kept.map((each) => each.id)).toEqual([older.id, running.id, newest.id]);
    expect(kept[0]!.batch!.entries.map((each) => each.id)).toEqual(["b"]);
    expect(kept[0]!.size).toBe(10);
    expect(kept[2]!.batch!.entries).toHaveLength(3);
  });
});
