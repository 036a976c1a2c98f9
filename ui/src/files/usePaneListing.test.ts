import { NO_SELECTION } from "./selection";
import { act, renderHook } from "@testing-library/react";
import type { FileEntry } from "../bridge";
import { listing } from "../test/entries";
import { deferred, type Deferred } from "../test/shell";
import { usePaneListing } from "./usePaneListing";

const A = listing("/a", { one: "file" });
const B = listing("/b", { two: "file" });
const FRESH = listing(".", { fresh: "file" });

function pane() {
  const answers = new Map<string, Deferred<FileEntry[]>>();
  const read = (path: string) => {
    const answer = deferred<FileEntry[]>();
    answers.set(path, answer);
    return answer.promise;
  };
  return { answers, hook: renderHook(() => usePaneListing(".", read)) };
}

describe("a pane's listings", () => {
  it("lands only the newest call's answer, whatever order the answers come in", async () => {
    const { answers, hook } = pane();
    let first!: Promise<void>, second!: Promise<void>;
    act(() => {
      first = hook.result.current.list("/a");
      second = hook.result.current.list("/b");
    });
    await act(async () => {
      answers.get("/b")?.resolve(B);
      await second;
      answers.get("/a")?.resolve(A);
      await first;
    });
    expect(hook.result.current.pane).toEqual({ path: "/b", entries: B, selection: NO_SELECTION });
  });

  it("drops a listing still under way when a folder is shown directly (a new connection)", async () => {
    const { answers, hook } = pane();
    let late!: Promise<void>;
    act(() => {
      late = hook.result.current.list("/a");
    });
    act(() => hook.result.current.show(".", FRESH));
    await act(async () => {
      answers.get("/a")?.resolve(A);
      await late;
    });
    expect(hook.result.current.pane).toEqual({ path: ".", entries: FRESH, selection: NO_SELECTION });
  });
});
