import type { PlannedFile, TransferPlan } from "../bridge";
import {
  canOverwrite,
  conflictsOf,
  interruptedOf,
  pendingBatch,
  type BatchDraft,
  type ConflictChoice,
} from "./batchPlan";
import { job, SERVER_A, targetFields } from "./testJobs";

function planned(name: string, existing: PlannedFile["existing"] = null): PlannedFile {
  return {
    source: `/home/ana/site/${name}`,
    destination: `/srv/www/site/${name}`,
    size: 100,
    modified: 1_700_000_000,
    existing,
    alternative: existing ? `/srv/www/site/${name.replace(".", " (1).")}` : null,
  };
}

const taken = (kind: "file" | "directory" = "file") => ({ kind, size: 5, modified: 1_600_000_000 });

function draft(files: PlannedFile[], direction: "upload" | "download" = "upload"): BatchDraft {
  const plan: TransferPlan = {
    files,
    folders: ["/srv/www/site", "/srv/www/site/empty"],
    skipped: [{ path: "/home/ana/site/link", reason: "a link; links are not followed" }],
    totalBytes: files.length * 100,
  };
  return {
    direction,
    plan,
    selected: 2,
    target: targetFields(SERVER_A),
    localFolder: "/home/ana",
    remoteFolder: "/srv/www",
    interrupted: new Map(),
  };
}

describe("pendingBatch", () => {
  it("gives each file its own transfer ID and the destination its conflict's choice gives it", () => {
    const files = [
      planned("new.txt"),
      planned("over.txt", taken()),
      planned("both.txt", taken()),
      planned("skip.txt", taken()),
    ];
    const choices = new Map<string, ConflictChoice>([
      ["/home/ana/site/over.txt", "overwrite"],
      ["/home/ana/site/both.txt", "keep"],
      ["/home/ana/site/skip.txt", "skip"],
    ]);
    const pending = pendingBatch(draft(files), choices);
    const entries = pending.batch!.entries;
    expect(entries.map((entry) => [entry.localPath, entry.remotePath, entry.overwrite])).toEqual([
      ["/home/ana/site/new.txt", "/srv/www/site/new.txt", false],
      ["/home/ana/site/over.txt", "/srv/www/site/over.txt", true],
      ["/home/ana/site/both.txt", "/srv/www/site/both (1).txt", false],
    ]);
    expect(new Set(entries.map((entry) => entry.id)).size).toBe(3);
    expect(pending.size).toBe(300);
    expect(pending.batch!.folders).toEqual(["/srv/www/site", "/srv/www/site/empty"]);
    expect(pending.batch!.skipped.map((entry) => entry.path)).toEqual([
      "/home/ana/site/link",
      "/home/ana/site/skip.txt",
    ]);
    expect(pending.remotePath).toBe("/srv/www");
  });

  it("skips an undecided conflict rather than replacing anything, and maps a download's paths", () => {
    const pending = pendingBatch(draft([planned("a.txt", taken()), planned("b.txt")], "download"), new Map());
    expect(pending.batch!.entries.map((entry) => [entry.remotePath, entry.localPath])).toEqual([
      ["/home/ana/site/b.txt", "/srv/www/site/b.txt"],
    ]);
  });
});

describe("an interrupted transfer of a planned file", () => {
  it("is found in the queue by source and destination, and resuming takes its ID and overwrite choice", () => {
    const files = [planned("cut.bin"), planned("moved.bin"), planned("fresh.bin")];
    const jobs = [
      job({
        localPath: "/home/ana/site/cut.bin",
        remotePath: "/srv/www/site/cut.bin",
        status: "interrupted",
      }),
      job({ localPath: "/home/ana/site/moved.bin", remotePath: "/elsewhere/moved.bin", status: "failed" }),
      job({
        localPath: "/home/ana",
        remotePath: "/srv/www",
        status: "failed",
        batch: {
          selected: 1,
          entries: [
            {
              id: "kept-entry",
              localPath: "/home/ana/site/fresh.bin",
              remotePath: "/srv/www/site/fresh.bin",
              size: 1,
              overwrite: true,
              status: "failed",
            },
          ],
          folders: [],
          skipped: [],
        },
      }),
    ];
    const base = draft(files);
    const interrupted = interruptedOf(base.plan, jobs, "upload");
    expect([...interrupted.keys()]).toEqual(["/home/ana/site/cut.bin", "/home/ana/site/fresh.bin"]);
    const withInterrupted = { ...base, interrupted };
    expect(conflictsOf(withInterrupted).map((file) => file.source)).toEqual([
      "/home/ana/site/cut.bin",
      "/home/ana/site/fresh.bin",
    ]);
    const pending = pendingBatch(
      withInterrupted,
      new Map<string, ConflictChoice>([
        ["/home/ana/site/cut.bin", "resume"],
        ["/home/ana/site/fresh.bin", "resume"],
      ]),
    );
    expect(pending.batch!.entries.map((entry) => [entry.id, entry.overwrite])).toEqual([
      [jobs[0]!.id, false],
      [expect.any(String), false],
      ["kept-entry", true],
    ]);
  });
});

describe("conflicts", () => {
  it("are the files whose destination exists, and only a file can be overwritten", () => {
    const files = [planned("a.txt"), planned("b.txt", taken()), planned("c", taken("directory"))];
    expect(conflictsOf(draft(files)).map((file) => file.destination)).toEqual([
      "/srv/www/site/b.txt",
      "/srv/www/site/c",
    ]);
    expect(files.map(canOverwrite)).toEqual([false, true, false]);
  });
});
