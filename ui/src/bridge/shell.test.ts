import { chooseFolderDialog, openFilesDialog, saveZipDialog } from "./dialogs";
import { subscribe } from "./events";
import { isDesktop, OUTSIDE_SHELL_MESSAGE, runCommand } from "./shell";

const OUTSIDE = "Open the installed Vellart app to work with local files and SFTP servers.";

describe("outside the desktop shell", () => {
  it("is not the desktop and fails every command with the install message", async () => {
    expect(isDesktop()).toBe(false);
    expect(OUTSIDE_SHELL_MESSAGE).toBe(OUTSIDE);
    await expect(runCommand("local_home")).rejects.toThrow(new Error(OUTSIDE));
    await expect(runCommand("list_local", { path: "/" })).rejects.toThrow(new Error(OUTSIDE));
    await expect(chooseFolderDialog()).rejects.toThrow(new Error(OUTSIDE));
  });

  it("subscribes to nothing", () => {
    const release = subscribe("vellart-file-drop", () => {});
    expect(release).not.toThrow();
  });
});

// A stand-in for the object the shell injects: it records what the page asked for and answers the way
// the shell's contract says. The real shell is exercised by the end-to-end tests.
function installShell(answer: (name: string, args: unknown) => unknown) {
  const calls: [string, unknown][] = [];
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  let resolveListen: (() => void) | undefined;
  let listenGate = Promise.resolve();
  window.__VELLART__ = {
    async invoke(name, args) {
      calls.push([name, args]);
      return answer(name, args);
    },
    async listen(event, handler) {
      await listenGate;
      const set = listeners.get(event) ?? new Set();
      set.add(handler);
      listeners.set(event, set);
      return () => set.delete(handler);
    },
  };
  return {
    calls,
    listeners,
    holdSubscriptions() {
      listenGate = new Promise((resolve) => (resolveListen = resolve));
    },
    releaseSubscriptions() {
      resolveListen?.();
    },
    emit(event: string, payload: unknown) {
      for (const handler of listeners.get(event) ?? []) handler(payload);
    },
  };
}

describe("inside the desktop shell", () => {
  it("sends the command name and arguments and passes the answer or the message through", async () => {
    const shell = installShell((name) => {
      if (name === "local_home") return "/home/ana";
      throw new Error("Cannot open /x: No such file or directory (os error 2)");
    });
    expect(isDesktop()).toBe(true);
    await expect(runCommand("local_home")).resolves.toBe("/home/ana");
    await expect(runCommand("list_local", { path: "/x" })).rejects.toThrow(
      new Error("Cannot open /x: No such file or directory (os error 2)"),
    );
    expect(shell.calls).toEqual([
      ["local_home", {}],
      ["list_local", { path: "/x" }],
    ]);
  });

  it("turns a rejection that is not an Error into an Error with its text", async () => {
    installShell(() => Promise.reject("plain text"));
    await expect(runCommand("local_home")).rejects.toThrow(new Error("plain text"));
  });

  it.each<[string, () => Promise<unknown>, string, unknown, unknown, unknown]>([
    [
      "one file",
      () => openFilesDialog(),
      "shell:open_files",
      { multiple: false, archive: false },
      ["/a"],
      ["/a"],
    ],
    [
      "archives",
      () => openFilesDialog({ multiple: true, archive: true }),
      "shell:open_files",
      { multiple: true, archive: true },
      ["/a.zip", "/b.tar"],
      ["/a.zip", "/b.tar"],
    ],
    [
      "cancelled files",
      () => openFilesDialog(),
      "shell:open_files",
      { multiple: false, archive: false },
      null,
      undefined,
    ],
    ["a folder", () => chooseFolderDialog(), "shell:choose_folder", {}, "/home/ana", "/home/ana"],
    ["cancelled folder", () => chooseFolderDialog(), "shell:choose_folder", {}, null, undefined],
    ["a ZIP name", () => saveZipDialog(), "shell:save_zip", {}, "/tmp/archive.zip", "/tmp/archive.zip"],
    ["cancelled save", () => saveZipDialog(), "shell:save_zip", {}, null, undefined],
  ])(
    "the dialog for %s asks the shell and yields its choice",
    async (_, open, name, args, answer, chosen) => {
      const shell = installShell(() => answer);
      await expect(open()).resolves.toEqual(chosen);
      expect(shell.calls).toEqual([[name, args]]);
    },
  );

  it("delivers events until released", async () => {
    const shell = installShell(() => null);
    const seen: unknown[] = [];
    const release = subscribe("vellart-file-drop", (payload) => seen.push(payload));
    await vi.waitFor(() => expect(shell.listeners.get("vellart-file-drop")?.size).toBe(1));
    shell.emit("vellart-file-drop", { paths: ["/a"] });
    release();
    shell.emit("vellart-file-drop", { paths: ["/b"] });
    expect(seen).toEqual([{ paths: ["/a"] }]);
    expect(shell.listeners.get("vellart-file-drop")?.size).toBe(0);
  });

  it("releases at once a subscription that arrives after its owner went away", async () => {
    const shell = installShell(() => null);
    shell.holdSubscriptions();
    const seen: unknown[] = [];
    const release = subscribe("vellart-file-drop", (payload) => seen.push(payload));
    release();
    shell.releaseSubscriptions();
    await vi.waitFor(() => expect(shell.listeners.get("vellart-file-drop")).toBeDefined());
    await vi.waitFor(() => expect(shell.listeners.get("vellart-file-drop")?.size).toBe(0));
    shell.emit("vellart-file-drop", { paths: ["/late"] });
    expect(seen).toEqual([]);
  });
});
