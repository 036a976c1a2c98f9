import { SettingsRow } from "./SettingsRow";

export interface HiddenFilesRowProps {
  showHidden: boolean;
  onChange: (showHidden: boolean) => void;
}

export function HiddenFilesRow({ showHidden, onChange }: HiddenFilesRowProps) {
  return (
    <SettingsRow
      title="Show hidden files"
      explanation={<p>Include dotfiles while browsing local and remote folders.</p>}
    >
      <input
        type="checkbox"
        className="settings-check"
        aria-label="Show hidden files"
        checked={showHidden}
        onChange={(event) => onChange(event.currentTarget.checked)}
      />
    </SettingsRow>
  );
}
