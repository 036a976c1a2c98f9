import { useCallback, useState } from "react";
import { runCommand, type FileEntry, type SftpProfile } from "../bridge";
import { useLatest } from "../shared";
import { randomId } from "../shared/randomId";
import { EMPTY_PROFILE, loadServers, profileOf, storeServers, type SavedServer } from "../storage";
import type { SignInMethod } from "./connectRules";

export interface Connection {
  /** The saved servers, in the order they were added. */
  servers: readonly SavedServer[];
  /** The server `profile` belongs to: the connected one, or the last one connected. */
  serverId: string | undefined;
  /** The connected server's profile with its secret, or the last one's without. */
  profile: SftpProfile;
  connected: boolean;
  /** Advances on every connect, disconnect and forget, so work of an earlier connection is dropped. */
  epoch: number;
  /**
   * Adopts a verified profile and the first listing of its start folder, and saves it as the server
   * `serverId` (as a new one when none is named and no saved server has its host, port and user name).
   * No other saved server changes. The back end's session of a previous connection is closed.
   */
  connectedProfile: (
    profile: SftpProfile,
    rows: readonly FileEntry[],
    method: SignInMethod,
    serverId: string | undefined,
    label: string,
  ) => void;
  /** Ends the connected state and its session in the back end and drops the secrets; the server stays saved. */
  disconnect: () => void;
  /** Removes a saved server with its pinned fingerprint, disconnecting first when it is the connected one. */
  forget: (serverId: string) => void;
}

export interface ConnectionOptions {
  /** Shows a folder in the remote pane at once, cancelling any listing still under way. */
  showRemote: (path: string, rows: readonly FileEntry[]) => void;
}

/** The profile without its secrets: host, port, user name and expected fingerprint remain. */
export function withoutSecrets(profile: SftpProfile): SftpProfile {
  const { host, port, username, expectedFingerprint } = profile;
  return { host, port, username, expectedFingerprint };
}

/** A new server's label: its host, with the port when it is not SSH's own. */
export function defaultLabel({ host, port }: { host: string; port: number }): string {
  return port === 22 ? host.trim() : `${host.trim()}:${port}`;
}

function sameAccount(server: SavedServer, profile: SftpProfile): boolean {
  return (
    server.host.trim().toLowerCase() === profile.host.trim().toLowerCase() &&
    server.port === profile.port &&
    server.username.trim() === profile.username.trim()
  );
}

/** The list with `profile` saved as `serverId` (or as the saved server of the same account, or new). */
export function savedWith(
  servers: readonly SavedServer[],
  profile: SftpProfile,
  method: SignInMethod,
  serverId: string | undefined,
  label = "",
): { servers: SavedServer[]; id: string } {
  const index =
    serverId !== undefined
      ? servers.findIndex((server) => server.id === serverId)
      : servers.findIndex((server) => sameAccount(server, profile));
  const { host, port, username, expectedFingerprint } = profile;
  const fields = { host, port, username, expectedFingerprint, signIn: method };
  if (index < 0) {
    const added = { id: randomId(), label: label || defaultLabel(profile), ...fields };
    return { servers: [...servers, added], id: added.id };
  }
  const previous = servers[index]!;
  // A label typed in the dialog wins; one that only named the address follows the address.
  const followed = previous.label === defaultLabel(previous) || previous.label === previous.host;
  const nextLabel = label || (followed ? defaultLabel(profile) : previous.label);
  const next = servers.map((server, at) =>
    at === index ? { ...server, ...fields, label: nextLabel } : server,
  );
  return { servers: next, id: previous.id };
}

function closeSession(profile: SftpProfile) {
  // The back end closes the connection's sessions; there is nothing to tell the user if it cannot.
  runCommand("disconnect_server", { profile }).catch(() => {});
}

/**
 * The frame's connection. Being connected means holding a verified profile that every SFTP command
 * carries; the back end keeps the session the connection test made for that profile until the frame
 * disconnects. Secrets live only here, in memory, and in the back end's session.
 */
export function useConnection({ showRemote }: ConnectionOptions): Connection {
  const [servers, setServers] = useState<readonly SavedServer[]>(loadServers);
  const [serverId, setServerId] = useState<string | undefined>(() => servers[0]?.id);
  const [profile, setProfile] = useState<SftpProfile>(() =>
    servers[0] ? profileOf(servers[0]) : EMPTY_PROFILE,
  );
  const [connected, setConnected] = useState(false);
  const [epoch, setEpoch] = useState(0);
  const show = useLatest(showRemote);
  const current = useLatest({ servers, profile, connected, serverId });

  const connectedProfile = useCallback(
    (
      next: SftpProfile,
      rows: readonly FileEntry[],
      method: SignInMethod,
      id: string | undefined,
      label: string,
    ) => {
      const now = current.current;
      if (now.connected && JSON.stringify(now.profile) !== JSON.stringify(next)) closeSession(now.profile);
      const saved = savedWith(now.servers, next, method, id, label);
      storeServers(saved.servers);
      setServers(saved.servers);
      setServerId(saved.id);
      setEpoch((value) => value + 1);
      setProfile(next);
      setConnected(true);
      show.current(".", rows);
    },
    [current, show],
  );

  const disconnect = useCallback(() => {
    const now = current.current;
    if (now.connected) closeSession(now.profile);
    setEpoch((value) => value + 1);
    setConnected(false);
    show.current(".", []);
    setProfile(withoutSecrets);
  }, [current, show]);

  const forget = useCallback(
    (id: string) => {
      const now = current.current;
      if (id === now.serverId) {
        disconnect();
        setProfile(EMPTY_PROFILE);
        setServerId(undefined);
      }
      const remaining = now.servers.filter((server) => server.id !== id);
      storeServers(remaining);
      setServers(remaining);
    },
    [current, disconnect],
  );

  return { servers, serverId, profile, connected, epoch, connectedProfile, disconnect, forget };
}
