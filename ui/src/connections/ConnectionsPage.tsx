import type { SavedServer } from "../storage";
import { ServerCard } from "./ServerCard";
import "./ConnectionsPage.css";

export interface ConnectionsPageProps {
  servers: readonly SavedServer[];
  /** The connected server's id; none while disconnected. */
  connectedId: string | undefined;
  busy: boolean;
  transferActive: boolean;
  onAdd: () => void;
  /** Opens the connect dialog for a saved server: to connect, or to edit it. */
  onConnect: (id: string) => void;
  onDisconnect: () => void;
  onForget: (id: string) => void;
}

/** The saved servers with their verified host keys, each to connect, edit, disconnect or forget. */
export function ConnectionsPage({
  servers,
  connectedId,
  busy,
  transferActive,
  ...actions
}: ConnectionsPageProps) {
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
          onClick={actions.onAdd}
        >
          Add a server
        </button>
      </div>
      {servers.length > 0 ? (
        <ul className="server-list" aria-label="Saved servers">
          {servers.map((server) => (
            <ServerCard
              key={server.id}
              server={server}
              connected={server.id === connectedId}
              busy={busy}
              transferActive={transferActive}
              onConnect={() => actions.onConnect(server.id)}
              onDisconnect={actions.onDisconnect}
              onForget={() => actions.onForget(server.id)}
            />
          ))}
        </ul>
      ) : (
        <p className="connections-empty">
          Add a server to browse its files. Vellart asks you to verify its fingerprint before connecting.
        </p>
      )}
    </div>
  );
}
