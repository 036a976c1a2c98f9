import { createContext, useContext, useEffect, useMemo, useReducer, useRef, type ReactNode } from "react";
import {
  loadPlaces,
  loadServers,
  readStored,
  STORAGE_KEYS,
  storePlaces,
  welcomeDismissed,
  writeStored,
  type Place,
} from "../storage";
import { frameReducer, type Dialog, type DialogKind, type FrameState } from "./frameState";
import type { View } from "./views";

/** The frame's actions; each is stable for the life of the store. */
export interface FrameActions {
  showView: (view: View) => void;
  openDialog: (dialog: Dialog) => void;
  /** Closes the open dialog; with a kind, only when the open dialog is of that kind. */
  closeDialog: (kind?: DialogKind) => void;
  /** Adds a bookmark last, replacing one of the same path. */
  addPlace: (place: Place) => void;
  removePlace: (id: string) => void;
  setShowHidden: (showHidden: boolean) => void;
  setKeepTimes: (keepTimes: boolean) => void;
}

const StateContext = createContext<FrameState | undefined>(undefined);
const ActionsContext = createContext<FrameActions | undefined>(undefined);

function initialState(): FrameState {
  return {
    view: "Files",
    // The welcome is shown at the first start, until dismissed or a server is saved.
    dialog: !welcomeDismissed() && loadServers().length === 0 ? { kind: "welcome" } : undefined,
    places: loadPlaces(),
    showHidden: readStored<boolean>(STORAGE_KEYS.showHidden, false),
    keepTimes: readStored<boolean>(STORAGE_KEYS.keepTimes, true) !== false,
  };
}

/**
 * Owns the frame's shared state (view, dialog, places, the hidden-files setting) for everything below
 * it, and keeps the places and the setting in storage as they change.
 */
export function FrameStoreProvider({ children }: { children: ReactNode }) {
  const [state, dispatch] = useReducer(frameReducer, undefined, initialState);
  const actions = useMemo<FrameActions>(
    () => ({
      showView: (view) => dispatch({ type: "showView", view }),
      openDialog: (dialog) => dispatch({ type: "openDialog", dialog }),
      closeDialog: (kind) => dispatch({ type: "closeDialog", kind }),
      addPlace: (place) => dispatch({ type: "addPlace", place }),
      removePlace: (id) => dispatch({ type: "removePlace", id }),
      setShowHidden: (showHidden) => dispatch({ type: "setShowHidden", showHidden }),
      setKeepTimes: (keepTimes) => dispatch({ type: "setKeepTimes", keepTimes }),
    }),
    [],
  );

  useEffect(() => {
    writeStored(STORAGE_KEYS.showHidden, state.showHidden);
  }, [state.showHidden]);

  useEffect(() => {
    writeStored(STORAGE_KEYS.keepTimes, state.keepTimes);
  }, [state.keepTimes]);

  // Stored when they change, not when they were just read.
  const loadedPlaces = useRef(state.places);
  useEffect(() => {
    if (state.places !== loadedPlaces.current) storePlaces(state.places);
  }, [state.places]);

  return (
    <ActionsContext value={actions}>
      <StateContext value={state}>{children}</StateContext>
    </ActionsContext>
  );
}

/** The frame's shared state; only below `FrameStoreProvider`. */
export function useFrameState(): FrameState {
  const state = useContext(StateContext);
  if (!state) throw new Error("useFrameState is used outside FrameStoreProvider.");
  return state;
}

/** The frame's actions; only below `FrameStoreProvider`. */
export function useFrameActions(): FrameActions {
  const actions = useContext(ActionsContext);
  if (!actions) throw new Error("useFrameActions is used outside FrameStoreProvider.");
  return actions;
}
