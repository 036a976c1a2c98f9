import { useCallback } from "react";
import { chooseFolderDialog } from "../bridge";
import { baseName, randomId, type RunBusy } from "../shared";
import type { Place } from "../storage";
import { useFrameActions, useFrameState } from "./FrameStore";

export interface Places {
  places: readonly Place[];
  /** Asks for a folder with the folder dialog and bookmarks it under its own name. */
  addPlace: () => void;
  removePlace: (place: Place) => void;
}

/** The local bookmarks of the sidebar and Settings, kept in the frame store. */
export function usePlaces(runBusy: RunBusy): Places {
  const { places } = useFrameState();
  const actions = useFrameActions();

  const addPlace = useCallback(
    () =>
      void runBusy("Choosing local bookmark", async () => {
        const path = await chooseFolderDialog();
        if (path === undefined) return;
        actions.addPlace({ id: randomId(), label: baseName(path), path });
      }),
    [runBusy, actions],
  );

  const removePlace = useCallback((place: Place) => actions.removePlace(place.id), [actions]);

  return { places, addPlace, removePlace };
}
