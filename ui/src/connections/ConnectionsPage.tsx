import type { SftpProfile } from "../bridge";
import { OutsideName } from "../components/OutsideName";
import "./ConnectionsPage.css";

export interface ConnectionsPageProps {
  profile: SftpProfile;
  connected: boolean;
  busy: boolean;
  transferActive: boolean;
  onConnect: () => void;
  onDisconnect: () => void;
  onForget: () => void;
}

/** The saved server with its verified host key, and the ways to connect, disconnect or forget it. */
export function ConnectionsPage({
  profile,
  connected,
  busy,
  transferActive,
  ...actions
}: ConnectionsPageProps) {
  const hasServer = profile.host !== "";
  return (
    <div className="page connections-page">
      <div className="page-head">
        <div>
          <h1>Connections</h1>
          <p className="page-line">Saved servers and verified host keys.</p>
        </div>
        <button
          type="button"
          className="button button-primary"
          disabled={busy || transferActive}
          onClick={actions.onConnect}
        >
          {hasServer ? "Edit connection" : "Add a server"}
        </button>
      </div>
      {hasServer ? (
        <article className="server-card" aria-labelledby="server-card-host">
          <span className="server-glyph" aria-hidden="true">
            S
          </span>
          <div className="server-details">
            <h2 id="server-card-host">
              <OutsideName name={profile.host} />
            </h2>
            <p className="server-address mono">
              <OutsideName name={`${profile.username}@${profile.host}:${profile.port}`} />
            </p>
            <p className={connected ? "server-state connected" : "server-state"}>
              {connected ? "Connected" : "Disconnected"}
            </p>
            {profile.expectedFingerprint && (
              <p className="server-fingerprint mono">
                <OutsideName name={profile.expectedFingerprint} />
              </p>
            )}
          </div>
          <div className="server-actions">
            {connected ? (
              <button
                type="button"
                className="button"
                disabled={transferActive}
                onClick={actions.onDisconnect}
              >
                Disconnect
              </button>
            ) : (
              <button
                type="button"
                className="button"
                disabled={busy || transferActive}
                onClick={actions.onConnect}
              >
                Connect
              </button>
            )}
            <button type="button" className="button" disabled={transferActive} onClick={actions.onForget}>
              Forget server
            </button>
          </div>
        </article>
      ) : (
        <p className="connections-empty">
          Add a server to browse its files. Vellart asks you to verify its fingerprint before connecting.
        </p>
      )}
    </div>
  );
}
