import { act, renderHook, waitFor } from "@testing-library/react";
import type { SftpProfile, TransferOutcome, TransferProgress } from "../bridge";
import { STORAGE_KEYS } from "../storage";
import { deferred, installShell, type Deferred, type TestShell } from "../test/shell";
import type { PendingTransfer, TransferJob } from "./model";
import { DISCARD_ACTIVE, DISCARD_UPLOAD_ELSEWHERE, RETRY_REFUSED } from "./rules";
import { job, SERVER_A, SERVER_B, targetFields } from "./testJobs";
import { STOPPED_MESSAGE, useTransferQueue, type TransferQueueOptions } from "./useTransferQueue";

function outcome(bytes: number, resumedBytes = 0): TransferOutcome {
  return {
    direction: "upload",
    source: "",
    destination: "",
    bytes,
    hostFingerprint: SERVER_A.expectedFingerprint,
    resumedBytes,
  };
}

/** The calls the queue made besides asking which transfers the back end runs (it asks once at the start). */
function sent(shell: TestShell) {
  return shell.calls.filter(([name]) => name !== "running_transfers");
}

/** A shell whose transfer commands answer only when the test says so, in the order they were sent. */
function transferShell(extra: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  const answers: Deferred<TransferOutcome>[] = [];
  const run = () => {
    const answer = deferred<TransferOutcome>();
    answers.push(answer);
    return answer.promise;
  };
  const shell = installShell({ upload_file: run, download_file: run, running_transfers: () => [], ...extra });
  return { shell, answers };
}

function pending(
  name: string,
  server: SftpProfile = SERVER_A,
  fields: Partial<PendingTransfer> = {},
): PendingTransfer {
  return {
    direction: "upload",
    localPath: `/home/ana/${name}`,
    remotePath: `up/${name}`,
    size: 10,
    target: targetFields(server),
    ...fields,
  };
}

function startQueue(initial: Partial<TransferQueueOptions> = {}) {
  const options: TransferQueueOptions = {
    profile: SERVER_A,
    connected: true,
    keepTimes: true,
    onFinished: vi.fn(),
    onFailed: vi.fn(),
    ...initial,
  };
  const hook = renderHook((props: TransferQueueOptions) => useTransferQueue(props), {
    initialProps: options,
  });
  return { ...hook, options };
}

const statuses = (jobs: readonly TransferJob[]) =>
  jobs.map((entry) => `${entry.localPath.split("/").pop()}:${entry.status}`);
const stored = () => JSON.parse(localStorage.getItem(STORAGE_KEYS.transfers) ?? "null") as TransferJob[];

describe("the runner", () => {
  it("runs one job at a time, in the order they were added, with the job's own arguments", async () => {
    const { shell, answers } = transferShell();
    const { result, options } = startQueue();
    act(() => {
      result.current.enqueue(pending("one.bin"));
      result.current.enqueue(pending("two.tar", SERVER_A, { reviewedSha256: "ab".repeat(32) }));
      result.current.enqueue(pending("three.bin", SERVER_A, { direction: "download" }));
    });
    const [one, two, three] = result.current.jobs;
    await waitFor(() =>
      expect(statuses(result.current.jobs)).toEqual(["one.bin:active", "two.tar:queued", "three.bin:queued"]),
    );
    expect(sent(shell).map(([name]) => name)).toEqual(["upload_file"]);
    expect(result.current.transferActive).toBe(true);

    await act(async () => answers[0]!.resolve(outcome(10, 4)));
    await waitFor(() =>
      expect(statuses(result.current.jobs)).toEqual([
        "one.bin:finished",
        "two.tar:active",
        "three.bin:queued",
      ]),
    );
    expect(result.current.jobs[0]).toMatchObject({ done: 10, resumed: 4 });
    expect(options.onFinished).toHaveBeenCalledWith(
      expect.objectContaining({ id: one!.id, status: "finished" }),
      outcome(10, 4),
    );

    await act(async () => answers[1]!.reject(new Error("Inspect and review this archive before upload.")));
    await waitFor(() =>
      expect(statuses(result.current.jobs)).toEqual([
        "one.bin:finished",
        "two.tar:failed",
        "three.bin:active",
      ]),
    );
    expect(result.current.jobs[1]!.error).toBe("Inspect and review this archive before upload.");
    expect(options.onFailed).toHaveBeenCalledWith(
      expect.objectContaining({ id: two!.id }),
      "Inspect and review this archive before upload.",
    );

    await act(async () => answers[2]!.resolve(outcome(10)));
    await waitFor(() => expect(result.current.transferActive).toBe(false));
    expect(result.current.hasWork).toBe(false);
    expect(result.current.unfinished).toBe(1);

    expect(sent(shell)).toEqual([
      [
        "upload_file",
        {
          profile: SERVER_A,
          localPath: "/home/ana/one.bin",
          remotePath: "up/one.bin",
          transferId: one!.id,
          overwrite: false,
          keepModificationTime: true,
        },
      ],
      [
        "upload_file",
        {
          profile: SERVER_A,
          localPath: "/home/ana/two.tar",
          remotePath: "up/two.tar",
          transferId: two!.id,
          overwrite: false,
          keepModificationTime: true,
          reviewedSha256: "ab".repeat(32),
        },
      ],
      [
        "download_file",
        {
          profile: SERVER_A,
          localPath: "/home/ana/three.bin",
          remotePath: "up/three.bin",
          transferId: three!.id,
          overwrite: false,
          keepModificationTime: true,
        },
      ],
    ]);
  });

  it("keeps on the finished job that the server let others read its staging file", async () => {
    const { answers } = transferShell();
    const { result } = startQueue();
    act(() => {
      result.current.enqueue(pending("open.bin"));
      result.current.enqueue(pending("private.bin"));
    });
    await waitFor(() => expect(answers).toHaveLength(1));
    await act(async () => answers[0]!.resolve({ ...outcome(10), stagedReadableByOthers: true }));
    await waitFor(() => expect(answers).toHaveLength(2));
    await act(async () => answers[1]!.resolve(outcome(10)));
    await waitFor(() => expect(result.current.transferActive).toBe(false));
    expect(result.current.jobs.map((entry) => entry.stagedReadableByOthers)).toEqual([true, undefined]);
  });

  it("leaves another server's job queued and starts it once connected to that server", async () => {
    const { shell, answers } = transferShell();
    const { result, rerender, options } = startQueue({ connected: false });
    act(() => result.current.enqueue(pending("for-b.bin", SERVER_B)));
    rerender({ ...options, connected: true });
    expect(statuses(result.current.jobs)).toEqual(["for-b.bin:queued"]);
    expect(sent(shell)).toEqual([]);

    rerender({ ...options, profile: { ...SERVER_B, password: "b-secret" }, connected: true });
    await waitFor(() => expect(statuses(result.current.jobs)).toEqual(["for-b.bin:active"]));
    expect(shell.callsOf("upload_file")[0]!.profile).toEqual({ ...SERVER_B, password: "b-secret" });
    await act(async () => answers[0]!.resolve(outcome(10)));
  });

  it("stores the list after every change and brings running and waiting jobs back interrupted", async () => {
    const { answers } = transferShell();
    const first = startQueue();
    expect(stored()).toEqual([]);
    act(() => {
      first.result.current.enqueue(pending("a.bin"));
      first.result.current.enqueue(pending("b.bin"));
    });
    await waitFor(() => expect(stored().map((entry) => entry.status)).toEqual(["active", "queued"]));
    first.unmount();

    const second = startQueue({ connected: false });
    expect(statuses(second.result.current.jobs)).toEqual(["a.bin:interrupted", "b.bin:interrupted"]);
    expect(second.result.current.unfinished).toBe(2);
    // The first page's command answers late: nothing of it reaches the new queue.
    await act(async () => answers[0]!.resolve(outcome(10)));
    expect(statuses(second.result.current.jobs)).toEqual(["a.bin:interrupted", "b.bin:interrupted"]);
  });
});

describe("a batch job", () => {
  const entry = (id: string, name: string) => ({
    id,
    localPath: `/home/ana/site/${name}`,
    remotePath: `/srv/www/site/${name}`,
    size: 10,
    overwrite: false,
    status: "queued" as const,
  });

  it("runs as one batch whose files end one by one, under the Settings switch for times", async () => {
    const answer = deferred<unknown>();
    const shell = installShell({ transfer_batch: () => answer.promise });
    const { result, options } = startQueue({ keepTimes: false });
    act(() =>
      result.current.enqueue(
        pending("site", SERVER_A, {
          localPath: "/home/ana",
          remotePath: "/srv/www",
          size: 20,
          batch: {
            selected: 1,
            entries: [entry("a", "a.html"), entry("b", "b.html")],
            folders: [],
            skipped: [],
          },
        }),
      ),
    );
    await waitFor(() => expect(shell.callsOf("transfer_batch")).toHaveLength(1));
    const call = shell.callsOf("transfer_batch")[0]!;
    expect(call.keepModificationTimes).toBe(false);
    expect((call.items as { transferId: string }[]).map((item) => item.transferId)).toEqual(["a", "b"]);

    const ended = (id: string, message: string | null) => ({
      transferId: id,
      outcome: message ? null : { ...outcome(10), destination: id },
      message,
    });
    act(() => shell.emit("vellart-transfer-ended", ended("a", null)));
    await waitFor(() => expect(result.current.jobs[0]!.batch!.entries[0]!.status).toBe("finished"));
    expect(result.current.jobs[0]!.status).toBe("active");

    await act(async () =>
      answer.resolve({
        hostFingerprint: SERVER_A.expectedFingerprint,
        folderFailures: [],
        items: [ended("a", null), ended("b", "Local source was not found")],
      }),
    );
    await waitFor(() => expect(result.current.jobs[0]!.status).toBe("failed"));
    expect(result.current.jobs[0]!.error).toBe("1 of 2 files did not transfer: Local source was not found");
    expect(options.onFailed).toHaveBeenCalled();
  });
});

describe("progress", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it("keeps only the running job's events and draws the latest at most once a frame", async () => {
    vi.useFakeTimers({ toFake: ["requestAnimationFrame", "cancelAnimationFrame"] });
    const nextFrame = () => act(() => vi.advanceTimersToNextFrame());
    const { shell, answers } = transferShell();
    let renders = 0;
    const { result } = renderHook(() => {
      renders += 1;
      return useTransferQueue({
        profile: SERVER_A,
        connected: true,
        keepTimes: true,
        onFinished: () => {},
        onFailed: () => {},
      });
    });
    act(() => result.current.enqueue(pending("big.iso")));
    await waitFor(() => expect(result.current.transferActive).toBe(true));
    const id = result.current.jobs[0]!.id;
    const event = (bytes: number, transferId = id): TransferProgress => ({
      transferId,
      bytes,
      total: 100,
      resumedBytes: 0,
      passBytes: 0,
      passTotal: 0,
      phase: "transferring",
    });

    act(() => shell.emit("vellart-transfer-progress", event(5, "another-transfer")));
    nextFrame();
    expect(result.current.progress).toBeUndefined();

    // Each event arrives on its own, as the shell delivers them; none is drawn before the frame.
    const before = renders;
    for (let bytes = 1; bytes <= 20; bytes += 1)
      act(() => shell.emit("vellart-transfer-progress", event(bytes)));
    expect(renders).toBe(before);
    nextFrame();
    expect(result.current.progress).toEqual(event(20));
    expect(renders).toBe(before + 1);

    act(() => shell.emit("vellart-transfer-progress", event(60)));
    await act(async () => answers[0]!.resolve(outcome(100)));
    nextFrame();
    expect(result.current.progress).toBeUndefined();

    // Events that arrive after the job ended are dropped.
    act(() => shell.emit("vellart-transfer-progress", event(100)));
    nextFrame();
    expect(result.current.progress).toBeUndefined();
  });
});

describe("retry, discard and clearing", () => {
  function storedQueue(jobs: TransferJob[]) {
    localStorage.setItem(STORAGE_KEYS.transfers, JSON.stringify(jobs));
  }

  it("retries only on the job's own server, then runs it again with the same id", async () => {
    const failedJob = job({ status: "failed", error: "Connection lost" });
    storedQueue([failedJob]);
    const { answers, shell } = transferShell();
    const { result, rerender, options } = startQueue({ profile: SERVER_B });

    expect(() => result.current.retry(failedJob)).toThrow(new Error(RETRY_REFUSED));
    rerender({ ...options, connected: false, profile: SERVER_A });
    expect(() => result.current.retry(failedJob)).toThrow(new Error(RETRY_REFUSED));
    expect(result.current.jobs[0]!.status).toBe("failed");

    rerender({ ...options, profile: SERVER_A });
    act(() => result.current.retry(failedJob));
    await waitFor(() => expect(result.current.jobs[0]!.status).toBe("active"));
    expect(result.current.jobs[0]!.error).toBeUndefined();
    expect(shell.callsOf("upload_file")[0]!.transferId).toBe(failedJob.id);
    await act(async () => answers[0]!.resolve(outcome(2048, 1024)));
  });

  it("never runs a finished job again", () => {
    const done = job({ status: "finished" });
    storedQueue([done]);
    const { shell } = transferShell();
    const { result } = startQueue();
    act(() => result.current.retry(done));
    expect(result.current.jobs[0]!.status).toBe("finished");
    expect(sent(shell)).toEqual([]);
  });

  it("discards through the back end where a partial may exist, and refuses what it must", async () => {
    const download = job({ status: "interrupted", direction: "download" });
    const upload = job({ status: "failed" });
    const stubborn = job({ status: "failed" });
    storedQueue([download, upload, stubborn]);
    const { shell } = transferShell({
      discard_transfer: (args) => {
        if (args.transferId === stubborn.id)
          throw new Error("Another transfer is updating this checkpoint. Try again.");
        return null;
      },
    });
    const { result, rerender, options } = startQueue({ connected: false });
    act(() => result.current.enqueue(pending("waiting.bin", SERVER_B)));
    const queued = result.current.jobs.at(-1)!;

    await expect(result.current.discard(upload)).rejects.toThrow(DISCARD_UPLOAD_ELSEWHERE);
    await act(() => result.current.discard(queued));
    await act(() => result.current.discard(download));
    rerender({ ...options, connected: true });
    await act(() => result.current.discard(upload));
    await act(() =>
      expect(result.current.discard(stubborn)).rejects.toThrow(
        "Another transfer is updating this checkpoint. Try again.",
      ),
    );

    expect(result.current.jobs.map((entry) => entry.id)).toEqual([stubborn.id]);
    expect(sent(shell)).toEqual([
      ["discard_transfer", { profile: null, transferId: download.id }],
      ["discard_transfer", { profile: SERVER_A, transferId: upload.id }],
      ["discard_transfer", { profile: SERVER_A, transferId: stubborn.id }],
    ]);
    expect(stored().map((entry) => entry.id)).toEqual([stubborn.id]);
  });

  it("refuses to remove the running job", async () => {
    const { answers } = transferShell();
    const { result } = startQueue();
    act(() => result.current.enqueue(pending("busy.bin")));
    await waitFor(() => expect(result.current.transferActive).toBe(true));
    await expect(result.current.discard(result.current.jobs[0]!)).rejects.toThrow(DISCARD_ACTIVE);
    await act(async () => answers[0]!.resolve(outcome(10)));
  });

  it("clears every finished job and only those", () => {
    storedQueue([job({ status: "finished" }), job({ status: "failed" }), job({ status: "finished" })]);
    transferShell();
    const { result } = startQueue({ connected: false });
    act(() => result.current.clearFinished());
    expect(result.current.jobs.map((entry) => entry.status)).toEqual(["failed"]);
  });
});

describe("pausing and taking back running transfers", () => {
  const progressOf = (transferId: string, bytes: number): TransferProgress => ({
    transferId,
    bytes,
    total: 2048,
    resumedBytes: 0,
    phase: "transferring",
    passBytes: bytes,
    passTotal: 2048,
  });

  it("pauses the running job when its run stops, keeps what it staged and resumes it under its id", async () => {
    const { shell, answers } = transferShell({ stop_transfer: () => true });
    const { result, options } = startQueue();
    act(() => result.current.enqueue(pending("big.iso")));
    await waitFor(() => expect(result.current.transferActive).toBe(true));
    const running = result.current.jobs[0]!;
    act(() => shell.emit("vellart-transfer-progress", progressOf(running.id, 700)));

    await act(() => result.current.pause(running));
    expect(shell.callsOf("stop_transfer")).toEqual([{ transferId: running.id }]);
    await act(async () => answers[0]!.reject(new Error(STOPPED_MESSAGE)));
    expect(result.current.jobs[0]).toMatchObject({ status: "paused", staged: 700 });
    expect(result.current.jobs[0]!.error).toBeUndefined();
    expect(options.onFailed).not.toHaveBeenCalled();

    act(() => result.current.retry(result.current.jobs[0]!));
    await waitFor(() => expect(shell.callsOf("upload_file")).toHaveLength(2));
    expect(shell.callsOf("upload_file")[1]!.transferId).toBe(running.id);
    await act(async () => answers[1]!.resolve(outcome(2048, 700)));
    expect(result.current.jobs[0]!.status).toBe("finished");
  });

  it("takes back a run that went on through a reload and starts nothing beside it", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const left = job({ status: "active", size: 2048 });
    localStorage.setItem(STORAGE_KEYS.transfers, JSON.stringify([left]));
    let backEnd: TransferProgress[] = [progressOf(left.id, 512)];
    const { shell, answers } = transferShell({ running_transfers: () => backEnd });
    const { result } = startQueue();

    await vi.waitFor(() => expect(result.current.jobs[0]!.status).toBe("active"));
    act(() => result.current.enqueue(pending("next.bin")));
    act(() => shell.emit("vellart-transfer-progress", progressOf(left.id, 1024)));
    await act(async () => vi.advanceTimersByTime(1000));
    expect(shell.callsOf("upload_file")).toEqual([]);
    expect(result.current.jobs.map((entry) => entry.status)).toEqual(["active", "queued"]);

    // The run ended while the page was away from it: the job runs once more under its id and finds
    // its file in place; only then does the next job start.
    backEnd = [];
    await act(async () => vi.advanceTimersByTime(1000));
    await vi.waitFor(() => expect(shell.callsOf("upload_file")).toHaveLength(1));
    expect(shell.callsOf("upload_file")[0]!.transferId).toBe(left.id);
    await act(async () => answers[0]!.resolve(outcome(2048, 2048)));
    await vi.waitFor(() => expect(shell.callsOf("upload_file")).toHaveLength(2));
    expect(result.current.jobs[0]!.status).toBe("finished");
    vi.useRealTimers();
  });
});
