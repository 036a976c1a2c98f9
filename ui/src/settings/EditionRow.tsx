import { SettingsRow } from "./SettingsRow";

export function EditionRow({ version }: { version: string }) {
  return (
    <SettingsRow
      title="Vellart Free"
      explanation={<p>Local archives and direct SFTP, without a Corvane account.</p>}
    >
      {version !== "" && <span className="edition-version mono">{version}</span>}
    </SettingsRow>
  );
}
