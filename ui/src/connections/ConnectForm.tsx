import type { SftpProfile } from "../bridge";
import { INITIAL_FOCUS } from "../components/ModalDialog";
import { TextField } from "../components/TextField";
import type { SignInMethod } from "./connectRules";

export interface ConnectFormProps {
  /** The server's label, as typed. */
  label: string;
  onLabel: (label: string) => void;
  form: SftpProfile;
  onChange: (fields: Partial<SftpProfile>) => void;
  method: SignInMethod;
  onMethod: (method: SignInMethod) => void;
  onBrowseForKey: () => void;
}

const METHODS: readonly [SignInMethod, string][] = [
  ["agent", "SSH agent"],
  ["key", "Private key file"],
  ["password", "Password"],
];

/** The port as the field shows it: empty while it is zero or not a number. */
function portText(port: number): string {
  return Number.isFinite(port) && port !== 0 ? String(port) : "";
}

/** Host, user name, port and the sign-in method with its fields. */
export function ConnectForm({
  label,
  onLabel,
  form,
  onChange,
  method,
  onMethod,
  onBrowseForKey,
}: ConnectFormProps) {
  return (
    <div className="connect-form">
      <TextField
        id="connect-host"
        label="Host"
        type="text"
        required
        autoCapitalize="off"
        autoCorrect="off"
        autoComplete="off"
        spellCheck={false}
        placeholder="sftp.example.com"
        value={form.host}
        onChange={(host) => onChange({ host })}
        {...INITIAL_FOCUS}
      />
      <div className="field-row">
        <TextField
          id="connect-username"
          label="Username"
          type="text"
          required
          autoCapitalize="off"
          autoComplete="off"
          spellCheck={false}
          value={form.username}
          onChange={(username) => onChange({ username })}
        />
        <TextField
          id="connect-port"
          label="Port"
          className="field-port"
          type="number"
          required
          min={1}
          max={65535}
          value={portText(form.port)}
          onChange={(port) => onChange({ port: port === "" ? 0 : Number(port) })}
        />
      </div>
      <fieldset className="sign-in">
        <legend>Sign in with</legend>
        <div className="sign-in-options">
          {METHODS.map(([value, label]) => (
            <label key={value} className="sign-in-option">
              <input
                type="radio"
                name="sign-in"
                value={value}
                checked={method === value}
                onChange={() => onMethod(value)}
              />
              {label}
            </label>
          ))}
        </div>
      </fieldset>
      {method === "password" && (
        <TextField
          id="connect-password"
          label="Session password"
          type="password"
          autoComplete="off"
          value={form.password ?? ""}
          onChange={(password) => onChange({ password })}
        />
      )}
      {method === "key" && (
        <>
          <TextField
            id="connect-key-file"
            label="Key file"
            type="text"
            required
            autoComplete="off"
            spellCheck={false}
            value={form.privateKeyPath ?? ""}
            onChange={(privateKeyPath) => onChange({ privateKeyPath })}
            after={
              <button type="button" className="button" onClick={onBrowseForKey}>
                Browse for key…
              </button>
            }
          />
          <TextField
            id="connect-passphrase"
            label="Key passphrase, if required"
            type="password"
            autoComplete="off"
            value={form.keyPassphrase ?? ""}
            onChange={(keyPassphrase) => onChange({ keyPassphrase })}
          />
        </>
      )}
      <TextField
        id="connect-label"
        label="Label"
        type="text"
        autoComplete="off"
        placeholder={form.host.trim() || "Shown in the sidebar"}
        value={label}
        onChange={onLabel}
      />
      <p className="connect-note">
        Vellart checks the host key before sending your credentials. Passwords and key passphrases stay in
        this session.
      </p>
    </div>
  );
}
