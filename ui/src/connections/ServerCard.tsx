import { OutsideName } from "../components/OutsideName";
import type { SavedServer } from "../storage";

export interface ServerCardProps {
  server: SavedServer;
  connected: boolean;
  busy: boolean;
  transferActive: boolean;
  onConnect: () => void;
  onDisconnect: () => void;
  onForget: () => void;
}

/** One saved server: its address and pinned key, whether it is connected, and what can be done with it. */
export function ServerCard({ server, connected, busy, transferActive, ...actions }: ServerCardProps) {
  const headingId = `server-card-${server.id}`;
  return (
    <li className="server-card" aria-labelledby={headingId}>
      <span className="server-glyph" aria-hidden="true">
        S
      </span>
      <div className="server-details">
        <h2 id={headingId}>
          <OutsideName name={server.label} />
        </h2>
        <p className="server-address mono">
          <OutsideName name={`${server.username}@${server.host}:${server.port}`} />
        </p>
        <p className={connected ? "server-state connected" : "server-state"}>
          {connected ? "Connected" : "Disconnected"}
        </p>
        {server.expectedFingerprint && (
          <p className="server-fingerprint mono">
            <OutsideName name={server.expectedFingerprint} />
          </p>
        )}
      </div>
      <div className="server-actions">
        {connected ? (
          <button type="button" className="button" disabled={transferActive} onClick={actions.onDisconnect}>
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
        <button
          type="button"
          className="button"
          disabled={busy || transferActive}
          onClick={actions.onConnect}
        >
          Edit
        </button>
        <button type="button" className="button" disabled={transferActive} onClick={actions.onForget}>
          Forget server
        </button>
      </div>
    </li>
  );
}
