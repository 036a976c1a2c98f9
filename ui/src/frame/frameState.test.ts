import type { TransferJob } from "../transfers/model";
import { frameReducer, type Dialog, type DialogKind, type FrameState } from "./frameState";

const state = (dialog: Dialog | undefined): FrameState => ({
  view: "Files",
  dialog,
  places: [],
  showHidden: false,
  keepTimes: true,
});
const job = { id: "j1" } as TransferJob;

describe("the frame store's dialog slot", () => {
  it.each<[string, Dialog | undefined, DialogKind | undefined, DialogKind | undefined]>([
    ["closes whatever is open", { kind: "forget", serverId: "s1" }, undefined, undefined],
    ["closes the dialog of the kind named", { kind: "discard", job }, "discard", undefined],
    ["keeps a dialog of another kind", { kind: "connect", serverId: undefined }, "transfer", "connect"],
    ["stays empty", undefined, "welcome", undefined],
  ])("%s", (_, open, kind, expected) => {
    expect(frameReducer(state(open), { type: "closeDialog", kind }).dialog?.kind).toBe(expected);
  });

  it("replaces an open dialog with the one opened, carrying its data", () => {
    const next = frameReducer(state({ kind: "welcome" }), {
      type: "openDialog",
      dialog: { kind: "discard", job },
    });
    expect(next.dialog).toEqual({ kind: "discard", job });
  });
});

describe("the frame store's places", () => {
  const docs = { id: "a", label: "Documents", path: "/home/ana/Documents" };
  const music = { id: "b", label: "Music", path: "/home/ana/Music" };

  it("adds a place last, replacing one of the same path, and removes by id", () => {
    let next = frameReducer(state(undefined), { type: "addPlace", place: docs });
    next = frameReducer(next, { type: "addPlace", place: music });
    next = frameReducer(next, { type: "addPlace", place: { ...docs, id: "c" } });
    expect(next.places).toEqual([music, { ...docs, id: "c" }]);
    expect(frameReducer(next, { type: "removePlace", id: "b" }).places).toEqual([{ ...docs, id: "c" }]);
  });
});
