import { act, renderHook } from "@testing-library/react";
import { deferred, installShell } from "../test/shell";
import { useUpdateController } from "./useUpdateController";

function startWith(handlers: Parameters<typeof installShell>[0]) {
  const shell = installShell(handlers);
  const { result } = renderHook(() => useUpdateController());
  return { shell, controller: () => result.current };
}

describe("the update controller", () => {
  it("runs one check at a time, and no installation while it runs", async () => {
    const answer = deferred<string | null>();
    const { shell, controller } = startWith({
      check_desktop_update: () => answer.promise,
      install_desktop_update: () => null,
    });

    let first!: Promise<void>;
    act(() => {
      first = controller().check();
      void controller().check();
      void controller().install();
    });
    expect(controller().checking).toBe(true);
    await act(async () => {
      answer.resolve("0.4.0");
      await first;
    });
    expect(shell.calls.map(([name]) => name)).toEqual(["check_desktop_update"]);
    expect(controller()).toMatchObject({ available: "0.4.0", checked: true, checking: false, error: "" });
  });

  it("runs one installation at a time, and no check while it runs, with the version the check offered", async () => {
    const installing = deferred<null>();
    const { shell, controller } = startWith({
      check_desktop_update: () => "0.4.0",
      install_desktop_update: () => installing.promise,
    });
    await act(() => controller().check());

    let first!: Promise<void>;
    act(() => {
      first = controller().install();
      void controller().install();
      void controller().check();
    });
    expect(controller().installing).toBe(true);
    await act(async () => {
      installing.resolve(null);
      await first;
    });
    expect(shell.calls).toEqual([
      ["check_desktop_update", {}],
      ["install_desktop_update", { version: "0.4.0" }],
    ]);
    // An installation that answers instead of ending the process leaves the panel as it was.
    expect(controller()).toMatchObject({ available: "0.4.0", installing: false, error: "" });
  });

  it("installs nothing before a version is offered", async () => {
    const { shell, controller } = startWith({
      check_desktop_update: () => null,
      install_desktop_update: () => null,
    });
    await act(() => controller().install());
    await act(() => controller().check());
    await act(() => controller().install());
    expect(shell.calls.map(([name]) => name)).toEqual(["check_desktop_update"]);
    expect(controller()).toMatchObject({ available: undefined, checked: true });
  });

  it("clears the offered version when a later check fails, and the error when the next one starts", async () => {
    const answers: (() => unknown)[] = [
      () => "0.4.0",
      () => {
        throw new Error("Couldn’t check for updates. Check your connection and try again.");
      },
      () => null,
    ];
    const later = deferred<null>();
    const { controller } = startWith({ check_desktop_update: () => answers.shift()!() ?? later.promise });
    await act(() => controller().check());
    await act(() => controller().check());
    expect(controller()).toMatchObject({
      available: undefined,
      checked: true,
      error: "Couldn’t check for updates. Check your connection and try again.",
    });

    let third!: Promise<void>;
    act(() => {
      third = controller().check();
    });
    expect(controller().error).toBe("");
    await act(async () => {
      later.resolve(null);
      await third;
    });
    expect(controller()).toMatchObject({ available: undefined, checking: false, error: "" });
  });

  it("keeps the offered version when an installation fails, with its message", async () => {
    const { controller } = startWith({
      check_desktop_update: () => "0.4.0",
      install_desktop_update: () => {
        throw new Error("Wait for running file operations to finish before updating.");
      },
    });
    await act(() => controller().check());
    await act(() => controller().install());
    expect(controller()).toMatchObject({
      available: "0.4.0",
      installing: false,
      error: "Wait for running file operations to finish before updating.",
    });
  });

  it("calls nothing outside the shell", async () => {
    const { result } = renderHook(() => useUpdateController());
    await act(() => result.current.check());
    expect(result.current).toMatchObject({ checking: false, checked: false, error: "" });
  });
});
