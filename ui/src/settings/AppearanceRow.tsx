import { SegmentedControl } from "../components/SegmentedControl";
import type { ThemePreference } from "../frame/useTheme";
import { SettingsRow } from "./SettingsRow";

const CHOICES = ["system", "light", "dark"] as const;

export interface AppearanceRowProps {
  preference: ThemePreference;
  onChange: (preference: ThemePreference) => void;
}

const capitalised = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

/** Three segments for the theme preference, the current one pressed; a choice applies at once. */
export function AppearanceRow({ preference, onChange }: AppearanceRowProps) {
  return (
    <SettingsRow
      title="Appearance"
      explanation={<p>System follows your computer’s light or dark appearance.</p>}
    >
      <SegmentedControl
        label="Appearance"
        segments={CHOICES.map((choice) => ({ value: choice, label: capitalised(choice) }))}
        value={preference}
        onChange={onChange}
      />
    </SettingsRow>
  );
}
