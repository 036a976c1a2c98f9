import type { ThemePreference } from "../frame/useTheme";
import type { Place } from "../storage";
import { AppearanceRow } from "./AppearanceRow";
import { EditionRow } from "./EditionRow";
import { FontLicenses } from "./FontLicenses";
import { HiddenFilesRow } from "./HiddenFilesRow";
import { KeepTimesRow } from "./KeepTimesRow";
import { LocalFoldersRow } from "./LocalFoldersRow";
import { UpdatePanel } from "./UpdatePanel";
import type { UpdateController } from "./useUpdateController";
import "./Settings.css";

export interface SettingsPageProps {
  update: UpdateController;
  /** A user task runs, or a transfer is active or queued. */
  busy: boolean;
  themePreference: ThemePreference;
  onThemePreference: (preference: ThemePreference) => void;
  showHidden: boolean;
  onShowHidden: (showHidden: boolean) => void;
  keepTimes: boolean;
  onKeepTimes: (keepTimes: boolean) => void;
  places: readonly Place[];
  onAddPlace: () => void;
  onRemovePlace: (place: Place) => void;
  appVersion: string;
}

export function SettingsPage(props: SettingsPageProps) {
  return (
    <div className="page settings-page">
      <h1>Settings</h1>
      <div className="settings-rows">
        <UpdatePanel controller={props.update} busy={props.busy} />
        <AppearanceRow preference={props.themePreference} onChange={props.onThemePreference} />
        <HiddenFilesRow showHidden={props.showHidden} onChange={props.onShowHidden} />
        <KeepTimesRow keepTimes={props.keepTimes} onChange={props.onKeepTimes} />
        <LocalFoldersRow places={props.places} onAdd={props.onAddPlace} onRemove={props.onRemovePlace} />
        <EditionRow version={props.appVersion} />
        <FontLicenses />
      </div>
    </div>
  );
}
