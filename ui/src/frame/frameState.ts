import { withPlace, type Place } from "../storage";
import type { BatchDraft } from "../transfers/batchPlan";
import type { PendingTransfer, TransferJob } from "../transfers/model";
import type { FileActionDialog } from "../files/fileActionDialog";
import type { View } from "./views";

/** The dialog slot holds at most one of these, each with what it shows. */
export type Dialog =
  | { kind: "welcome" }
  /** `serverId`: the saved server to connect to or edit; none for a new one. */
  | { kind: "connect"; serverId: string | undefined }
  | { kind: "forget"; serverId: string }
  | { kind: "transfer"; pending: PendingTransfer }
  /** Several files and folders planned, with destinations that exist: what to do with each. */
  | { kind: "conflicts"; draft: BatchDraft }
  /** Several files and folders planned and decided: the one confirmation. */
  | { kind: "batch"; pending: PendingTransfer }
  | { kind: "discard"; job: TransferJob }
  | FileActionDialog;

export type DialogKind = Dialog["kind"];

/** What the views of the window share: changed only through `FrameAction`s. */
export interface FrameState {
  view: View;
  dialog: Dialog | undefined;
  /** The user's local bookmarks, in the order they were added. */
  places: readonly Place[];
  /** Whether the Files view shows names that start with a dot. */
  showHidden: boolean;
  /** Whether transferred files keep their source's modification time. */
  keepTimes: boolean;
}

export type FrameAction =
  | { type: "showView"; view: View }
  | { type: "openDialog"; dialog: Dialog }
  /** Closes the open dialog, or only a dialog of the given kind. */
  | { type: "closeDialog"; kind?: DialogKind | undefined }
  /** Adds a bookmark last, replacing one of the same path. */
  | { type: "addPlace"; place: Place }
  | { type: "removePlace"; id: string }
  | { type: "setShowHidden"; showHidden: boolean }
  | { type: "setKeepTimes"; keepTimes: boolean };

export function frameReducer(state: FrameState, action: FrameAction): FrameState {
  switch (action.type) {
    case "showView":
      return state.view === action.view ? state : { ...state, view: action.view };
    case "openDialog":
      return { ...state, dialog: action.dialog };
    case "closeDialog":
      if (state.dialog === undefined) return state;
      if (action.kind !== undefined && state.dialog.kind !== action.kind) return state;
      return { ...state, dialog: undefined };
    case "addPlace":
      return { ...state, places: withPlace(state.places, action.place) };
    case "removePlace":
      return { ...state, places: state.places.filter((place) => place.id !== action.id) };
    case "setShowHidden":
      return { ...state, showHidden: action.showHidden };
    case "setKeepTimes":
      return { ...state, keepTimes: action.keepTimes };
  }
}
