import type { SftpProfile } from "../bridge";
import { INITIAL_FOCUS } from "../components/ModalDialog";
import type { SignInMethod } from "./connectRules";

export interface ConnectFormProps {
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
export function ConnectForm({ form, onChange, method, onMethod, onBrowseForKey }: ConnectFormProps) {
  return (
    <div className="connect-form">
      <div className="field">
        <label htmlFor="connect-host">Host</label>
        <input
          id="connect-host"
          type="text"
          required
          autoCapitalize="off"
          autoCorrect="off"
          autoComplete="off"
          spellCheck={false}
          placeholder="sftp.example.com"
          value={form.host}
          onChange={(event) => onChange({ host: event.target.value })}
          {...INITIAL_FOCUS}
        />
      </div>
      <div className="field-row">
        <div className="field">
          <label htmlFor="connect-username">Username</label>
          <input
            id="connect-username"
            type="text"
            required
            autoCapitalize="off"
            autoComplete="off"
            spellCheck={false}
            value={form.username}
            onChange={(event) => onChange({ username: event.target.value })}
          />
        </div>
        <div className="field field-port">
          <label htmlFor="connect-port">Port</label>
          <input
            id="connect-port"
            type="number"
            required
            min={1}
            max={65535}
            value={portText(form.port)}
            onChange={(event) =>
              onChange({ port: event.target.value === "" ? 0 : Number(event.target.value) })
            }
          />
        </div>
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
        <div className="field">
          <label htmlFor="connect-password">Session password</label>
          <input
            id="connect-password"
            type="password"
            autoComplete="off"
            value={form.password ?? ""}
            onChange={(event) => onChange({ password: event.target.value })}
          />
        </div>
      )}
      {method === "key" && (
        <>
          <div className="field">
            <label htmlFor="connect-key-file">Key file</label>
            <div className="key-file-row">
              <input
                id="connect-key-file"
                type="text"
                required
                autoComplete="off"
                spellCheck={false}
                value={form.privateKeyPath ?? ""}
                onChange={(event) => onChange({ privateKeyPath: event.target.value })}
              />
              <button type="button" className="button" onClick={onBrowseForKey}>
                Browse for key…
              </button>
            </div>
          </div>
          <div className="field">
            <label htmlFor="connect-passphrase">Key passphrase, if required</label>
            <input
              id="connect-passphrase"
              type="password"
              autoComplete="off"
              value={form.keyPassphrase ?? ""}
              onChange={(event) => onChange({ keyPassphrase: event.target.value })}
            />
          </div>
        </>
      )}
      <p className="connect-note">
        Vellart checks the host key before sending your credentials. Passwords and key passphrases stay in
        this session.
      </p>
    </div>
  );
}
