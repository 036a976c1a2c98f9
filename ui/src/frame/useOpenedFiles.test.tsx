import { renderHook, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { installShell } from "../test/shell";
import { FrameStoreProvider } from "./FrameStore";
import { useOpenedFiles } from "./useOpenedFiles";

const wrapper = FrameStoreProvider;

/** A shell holding `waiting` files, handing them out one at a time. */
function shellWith(waiting: string[]) {
  const queue = [...waiting];
  const shell = installShell({ "shell:take_opened_file": () => queue.shift() ?? null });
  return { shell, queue };
}

describe("files handed to the application from outside", () => {
  it("opens the file the application started with, then each one a later launch passes on", async () => {
    const { shell, queue } = shellWith(["/home/u/start.zip"]);
    const openArchive = vi.fn(async () => {});
    renderHook(() => useOpenedFiles(false, openArchive), { wrapper });
    await waitFor(() => expect(openArchive).toHaveBeenCalledWith("/home/u/start.zip"));
    await waitFor(() => expect(shell.callsOf("shell:take_opened_file")).toHaveLength(2));

    queue.push("/home/u/second.tar.gz");
    shell.emit("vellart-file-opened", {});
    await waitFor(() => expect(openArchive).toHaveBeenLastCalledWith("/home/u/second.tar.gz"));
    expect(openArchive).toHaveBeenCalledTimes(2);
  });

  it("takes nothing while the window is busy, and the waiting file once it is not", async () => {
    const { shell } = shellWith(["/home/u/later.zip"]);
    const openArchive = vi.fn(async () => {});
    const { rerender } = renderHook(({ busy }) => useOpenedFiles(busy, openArchive), {
      initialProps: { busy: true },
      wrapper,
    });
    shell.emit("vellart-file-opened", {});
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(shell.callsOf("shell:take_opened_file")).toHaveLength(0);
    rerender({ busy: false });
    await waitFor(() => expect(openArchive).toHaveBeenCalledWith("/home/u/later.zip"));
  });
});
