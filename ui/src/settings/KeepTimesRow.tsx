import { SettingsRow } from "./SettingsRow";

export interface KeepTimesRowProps {
  keepTimes: boolean;
  onChange: (keepTimes: boolean) => void;
}

export function KeepTimesRow({ keepTimes, onChange }: KeepTimesRowProps) {
  return (
    <SettingsRow
      title="Keep modification times"
      explanation={
        <p>Transferred files keep the time their source was last changed, not the time they arrived.</p>
      }
    >
      <input
        type="checkbox"
        className="settings-check"
        aria-label="Keep modification times"
        checked={keepTimes}
        onChange={(event) => onChange(event.currentTarget.checked)}
      />
    </SettingsRow>
  );
}
