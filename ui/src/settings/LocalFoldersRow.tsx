import { useId } from "react";
import type { Place } from "../storage";
import { SettingsRow } from "./SettingsRow";

export interface LocalFoldersRowProps {
  places: readonly Place[];
  onAdd: () => void;
  onRemove: (place: Place) => void;
}

/** The bookmarked local folders: one row per place, each with its full path and a way to remove it. */
export function LocalFoldersRow({ places, onAdd, onRemove }: LocalFoldersRowProps) {
  const id = useId();
  return (
    <SettingsRow
      title="Local folders"
      explanation={<p>Bookmark a folder, including one synced by a cloud provider on this device.</p>}
      below={
        places.length > 0 && (
          <ul className="place-list" aria-label="Bookmarked folders">
            {places.map((place, index) => (
              <li key={place.id} className="place-row">
                <div className="place-text" id={`${id}-${index}`}>
                  <span className="place-label">{place.label}</span>
                  <span className="place-path mono">{place.path}</span>
                </div>
                <button
                  type="button"
                  className="button"
                  aria-describedby={`${id}-${index}`}
                  onClick={() => onRemove(place)}
                >
                  Remove
                </button>
              </li>
            ))}
          </ul>
        )
      }
    >
      <button type="button" className="button" onClick={onAdd}>
        Add folder
      </button>
    </SettingsRow>
  );
}
