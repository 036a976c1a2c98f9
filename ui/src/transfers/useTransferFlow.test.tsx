import { NO_SELECTION } from "../files/selection";
import { act, renderHook, waitFor } from "@testing-library/react";
import type { FileEntry, TransferOutcome } from "../bridge";
import { FrameStoreProvider, useFrameState } from "../frame/FrameStore";
import type { DialogKind } from "../frame/frameState";
import type { View } from "../frame/views";
import { STORAGE_KEYS } from "../storage";
import { deferred, installShell } from "../test/shell";
import { UNSAFE_REMOTE_NAME } from "./localName";
import type { TransferJob } from "./model";
import { SERVER_A, SERVER_B, targetFields } from "./testJobs";
import { useTransferFlow, type TransferFlowOptions } from "./useTransferFlow";

const row = (path: string, kind: FileEntry["kind"] = "file", size = 1536): FileEntry => ({
  name: path.split(/[\\/]/).pop()!,
  path,
  kind,
  size,
  modified: 0,
});

function frame(overrides: Partial<TransferFlowOptions> = {}) {
  const state = {
    dialog: undefined as DialogKind | undefined,
    /** The job the discard dialog asks about. */
    discarding: undefined as TransferJob | undefined,
    view: "Files" as View,
    notices: [] as string[],
    errors: [] as string[],
  };
  const options: TransferFlowOptions = {
    profile: SERVER_A,
    connected: true,
    connectionEpoch: 1,
    local: { path: "/home/ana", entries: [], selection: NO_SELECTION },
    remote: { path: "srv/www", entries: [], selection: NO_SELECTION },
    listLocal: vi.fn(async () => {}),
    listRemote: vi.fn(async () => {}),
    runBusy: async (_label, task) => {
      try {
        await task();
      } catch (failure) {
        state.errors.push((failure as Error).message);
      }
    },
    notify: (message) => state.notices.push(message),
    notifyError: (failure) => state.errors.push((failure as Error).message),
    ...overrides,
  };
  // The frame's first start would show the welcome dialog.
  localStorage.setItem(STORAGE_KEYS.welcome, "1");
  const hook = renderHook(
    (props: TransferFlowOptions) => {
      const flow = useTransferFlow(props);
      const { dialog, view } = useFrameState();
      state.dialog = dialog?.kind;
      state.discarding = dialog?.kind === "discard" ? dialog.job : undefined;
      state.view = view;
      return flow;
    },
    { initialProps: options, wrapper: FrameStoreProvider },
  );
  return { ...hook, options, state };
}

describe("starting a transfer from the Files view", () => {
  it.each<
    [
      string,
      "upload" | "download",
      Partial<TransferFlowOptions>,
      FileEntry,
      { localPath: string; remotePath: string },
    ]
  >([
    [
      "an upload into the remote folder",
      "upload",
      {},
      row("/home/ana/report.pdf"),
      { localPath: "/home/ana/report.pdf", remotePath: "srv/www/report.pdf" },
    ],
    [
      "an upload into the server's root",
      "upload",
      { remote: { path: "/", entries: [], selection: NO_SELECTION } },
      row("/home/ana/a.txt"),
      { localPath: "/home/ana/a.txt", remotePath: "/a.txt" },
    ],
    [
      "a download into the local folder",
      "download",
      {},
      row("srv/www/index.html"),
      { localPath: "/home/ana/index.html", remotePath: "srv/www/index.html" },
    ],
    [
      "a download into a Windows folder",
      "download",
      { local: { path: "C:\\Users\\ana", entries: [], selection: NO_SELECTION } },
      row("logs/app.log"),
      { localPath: "C:\\Users\\ana\\app.log", remotePath: "logs/app.log" },
    ],
  ])("offers %s for confirmation", (_, direction, overrides, subject, paths) => {
    const { result, state } = frame(overrides);
    act(() => result.current.startTransfer(direction, subject));
    expect(state.dialog).toBe("transfer");
    expect(result.current.pending).toEqual({
      direction,
      ...paths,
      size: 1536,
      target: targetFields(SERVER_A),
    });
  });

  it.each<[string, FileEntry | undefined, Partial<TransferFlowOptions>]>([
    ["no row", undefined, {}],
    ["a folder", row("/home/ana/Documents", "directory"), {}],
    ["a link", row("/home/ana/link", "symlink"), {}],
    ["a file while disconnected", row("/home/ana/a.txt"), { connected: false }],
  ])("does nothing for %s", (_, subject, overrides) => {
    const { result, state } = frame(overrides);
    act(() => result.current.startTransfer("upload", subject));
    expect(state.dialog).toBeUndefined();
    expect(result.current.pending).toBeUndefined();
  });

  it.each(["../../.config/autostart/x", "..", ".", "", "a\\b", "evil\0.txt"])(
    "refuses to download the listed name %j before anything is queued",
    (name) => {
      const { result, state } = frame();
      act(() => result.current.startTransfer("download", { ...row("srv/x"), name }));
      expect(state.errors).toEqual([UNSAFE_REMOTE_NAME]);
      expect(state.dialog).toBeUndefined();
      expect(result.current.pending).toBeUndefined();
    },
  );
});

describe("confirming", () => {
  it("queues the pending transfer, closes the dialog and shows the Transfers view", () => {
    installShell({ upload_file: () => new Promise(() => {}) });
    const { result, state } = frame();
    act(() => result.current.startTransfer("upload", row("/home/ana/report.pdf")));
    act(() => result.current.confirm());
    expect(result.current.queue.jobs).toMatchObject([
      { localPath: "/home/ana/report.pdf", remotePath: "srv/www/report.pdf" },
    ]);
    expect(result.current.pending).toBeUndefined();
    expect(state.dialog).toBeUndefined();
    expect(state.view).toBe("Transfers");
  });

  it.each<[string, Partial<TransferFlowOptions>]>([
    ["while disconnected", { connected: false }],
    ["while connected to another server", { profile: SERVER_B }],
  ])("does nothing %s", (_, change) => {
    const { result, rerender, options, state } = frame();
    act(() => result.current.startTransfer("upload", row("/home/ana/report.pdf")));
    rerender({ ...options, ...change });
    act(() => result.current.confirm());
    expect(result.current.queue.jobs).toEqual([]);
    expect(state.dialog).toBe("transfer");
  });

  it("drops the pending transfer and its dialog when the connection changes", () => {
    const { result, rerender, options, state } = frame();
    act(() => result.current.startTransfer("upload", row("/home/ana/report.pdf")));
    rerender({ ...options, connectionEpoch: 2 });
    expect(result.current.pending).toBeUndefined();
    expect(state.dialog).toBeUndefined();
  });
});

describe("an archive upload", () => {
  it("is inspected first and waits for review with the reviewed digest", async () => {
    const inspectArchive = vi.fn(async () => ({ sha256: "c0".repeat(32) }));
    const { result, state } = frame({ inspectArchive });
    act(() => result.current.startTransfer("upload", row("/home/ana/site.tar.gz")));
    await waitFor(() => expect(result.current.uploadPending).toBe(true));
    expect(inspectArchive).toHaveBeenCalledWith("/home/ana/site.tar.gz");
    expect(result.current.pending?.reviewedSha256).toBe("c0".repeat(32));
    expect(state.dialog).toBeUndefined();
    act(() => result.current.reviewPending());
    expect(state.dialog).toBe("transfer");
  });

  it("is dropped when the connection changed during the inspection", async () => {
    const report = deferred<{ sha256: string }>();
    const { result, rerender, options } = frame({ inspectArchive: () => report.promise });
    act(() => result.current.startTransfer("upload", row("/home/ana/site.zip")));
    rerender({ ...options, connectionEpoch: 2 });
    await act(async () => report.resolve({ sha256: "c0".repeat(32) }));
    expect(result.current.pending).toBeUndefined();
    expect(result.current.uploadPending).toBe(false);
  });
});

describe("when a job ends", () => {
  const answer = (bytes: number): TransferOutcome => ({
    direction: "upload",
    source: "",
    destination: "",
    bytes,
    hostFingerprint: "",
    resumedBytes: 0,
  });

  it("notes it in the log line and lists the pane that changed", async () => {
    const replies = [
      () => answer(1536),
      () => answer(3 * 1024 * 1024),
      () => {
        throw new Error("Local destination exists. Choose another name.");
      },
    ];
    installShell({ upload_file: () => replies.shift()!(), download_file: () => replies.shift()!() });
    const { result, options, state } = frame({
      listRemote: vi.fn(() => Promise.reject(new Error("Connection lost"))),
    });
    for (const [direction, subject] of [
      ["upload", row("/home/ana/report.pdf")],
      ["download", row("srv/www/movie.mp4")],
      ["download", row("srv/www/notes.txt")],
    ] as const) {
      act(() => result.current.startTransfer(direction, subject));
      act(() => result.current.confirm());
    }
    await waitFor(() => expect(state.notices).toHaveLength(3));
    expect(state.notices).toEqual([
      "Upload complete · report.pdf · 1.5 KB",
      "Download complete · movie.mp4 · 3 MB",
      "Download failed · notes.txt · Local destination exists. Choose another name.",
    ]);
    expect(options.listRemote).toHaveBeenCalledWith("srv/www");
    expect(options.listLocal).toHaveBeenCalledTimes(1);
    expect(options.listLocal).toHaveBeenCalledWith("/home/ana");
    await waitFor(() => expect(state.errors).toEqual(["Connection lost"]));
  });
});

describe("retry and discard from the frame", () => {
  it("shows a refused retry as an error and removes a queued job after the dialog without the back end", async () => {
    const shell = installShell({ upload_file: () => new Promise(() => {}) });
    const { result, rerender, options, state } = frame({ connected: false });
    rerender({ ...options, connected: true, profile: SERVER_B });
    act(() =>
      result.current.offerTransfer({
        direction: "upload",
        localPath: "/a",
        remotePath: "b",
        size: 1,
        target: targetFields(SERVER_A),
      }),
    );
    rerender({ ...options, connected: true, profile: SERVER_A });
    act(() => result.current.confirm());
    // A second job for this server waits behind the first.
    act(() =>
      result.current.offerTransfer({
        direction: "upload",
        localPath: "/c",
        remotePath: "d",
        size: 1,
        target: targetFields(SERVER_A),
      }),
    );
    act(() => result.current.confirm());
    const [, waiting] = result.current.queue.jobs;

    act(() => result.current.retry({ ...waiting!, status: "failed", target: targetFields(SERVER_B) }));
    expect(state.errors).toEqual(["Reconnect to the same verified server to retry this transfer."]);

    act(() => result.current.askDiscard(waiting!));
    expect(state.dialog).toBe("discard");
    expect(state.discarding).toBe(waiting);
    await act(async () => result.current.removeJob());
    expect(state.dialog).toBeUndefined();
    expect(result.current.queue.jobs.map((job) => job.localPath)).toEqual(["/a"]);
    expect(shell.callsOf("discard_transfer")).toEqual([]);
  });
});
