import { deviceLabel } from "../shared";
import type { Place, SavedServer } from "../storage";
import type { View } from "./views";
import "./Sidebar.css";

export interface SidebarProps {
  view: View;
  onNavigate: (view: View) => void;
  /** Transfer jobs that are not finished. */
  unfinishedTransfers: number;
  updateAvailable: boolean;
  homePath: string;
  places: readonly Place[];
  onOpenHome: () => void;
  onOpenPlace: (place: Place) => void;
  onAddPlace: () => void;
  servers: readonly SavedServer[];
  /** The connected server's id; none while disconnected. */
  connectedId: string | undefined;
  /** A saved server chosen: the connected one shows its files, another opens its connect dialog. */
  onOpenServer: (id: string) => void;
  /** "+ Connect to a server": a new server. */
  onConnect: () => void;
  busy: boolean;
  transferActive: boolean;
  appVersion: string;
}

const WORKSPACES = ["Files", "Connections", "Archives", "Transfers"] as const;

export function Sidebar(props: SidebarProps) {
  const { view, onNavigate, busy } = props;
  const current = (target: View) => (view === target ? ("page" as const) : undefined);

  return (
    <aside className="sidebar">
      <div className="brand">
        <img className="brand-mark" src="./brand-mark.svg" alt="" width={30} height={30} />
        <div>
          <div className="brand-name">Vellart</div>
          <div className="brand-device">{deviceLabel()}</div>
        </div>
      </div>

      <nav aria-label="Workspaces" className="sidebar-nav">
        {WORKSPACES.map((target) => {
          const badge = target === "Transfers" && props.unfinishedTransfers > 0;
          // The number is drawn but not part of the name, so the button keeps its name as the count
          // changes; screen readers hear the count as the button's description.
          return (
            <button
              key={target}
              type="button"
              className="nav-button"
              aria-describedby={badge ? "transfers-count" : undefined}
              aria-current={current(target)}
              onClick={() => onNavigate(target)}
            >
              <span>{target}</span>
              {badge && (
                <span className="badge" aria-hidden="true">
                  {props.unfinishedTransfers}
                </span>
              )}
            </button>
          );
        })}
        {props.unfinishedTransfers > 0 && (
          <span id="transfers-count" hidden>
            {props.unfinishedTransfers} unfinished
          </span>
        )}
      </nav>

      <section className="sidebar-group" aria-labelledby="places-heading">
        <h2 id="places-heading">Places</h2>
        {props.homePath && (
          <button type="button" className="place-button" title={props.homePath} onClick={props.onOpenHome}>
            Home folder
          </button>
        )}
        {props.places.map((place) => (
          <button
            key={place.id}
            type="button"
            className="place-button"
            title={place.path}
            onClick={() => props.onOpenPlace(place)}
          >
            {place.label}
          </button>
        ))}
        <button type="button" className="link-button" disabled={busy} onClick={props.onAddPlace}>
          + Add a folder
        </button>
      </section>

      <section className="sidebar-group" aria-labelledby="servers-heading">
        <h2 id="servers-heading">Servers</h2>
        {props.servers.map((server) => (
          <button
            key={server.id}
            type="button"
            className="place-button server-button"
            aria-current={server.id === props.connectedId ? "true" : undefined}
            disabled={server.id !== props.connectedId && (busy || props.transferActive)}
            onClick={() => props.onOpenServer(server.id)}
          >
            <span
              className={server.id === props.connectedId ? "status-dot lit" : "status-dot"}
              aria-hidden="true"
            />
            <span className="server-host">{server.label}</span>
          </button>
        ))}
        <button
          type="button"
          className="link-button"
          disabled={busy || props.transferActive}
          onClick={props.onConnect}
        >
          + Connect to a server
        </button>
      </section>

      <div className="sidebar-foot">
        <button
          type="button"
          className="nav-button"
          aria-current={current("Settings")}
          onClick={() => onNavigate("Settings")}
        >
          <span>Settings</span>
          {props.updateAvailable && <span className="badge update-badge">Update available</span>}
        </button>
        <div className="account-card">
          <span className="avatar" aria-hidden="true" />
          <div>
            <div className="account-name">No account</div>
            <div className="account-plan">Vellart Free</div>
          </div>
        </div>
        <div className="version-line">Local workspace {props.appVersion}</div>
      </div>
    </aside>
  );
}
