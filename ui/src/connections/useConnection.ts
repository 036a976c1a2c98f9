import { useCallback, useState } from "react";
import type { FileEntry, SftpProfile } from "../bridge";
import { useLatest } from "../shared";
import { EMPTY_PROFILE, loadSavedProfile, removeSavedProfile, storeSavedProfile } from "../storage";

export interface Connection {
  /** The saved or connected server; carries the chosen secret only while connected. */
  profile: SftpProfile;
  connected: boolean;
  /** Advances on every connect, disconnect and forget, so work of an earlier connection is dropped. */
  epoch: number;
  /** Adopts a verified profile and the first listing of its start folder, and remembers the server. */
  connectedProfile: (profile: SftpProfile, rows: readonly FileEntry[]) => void;
  /** Ends the connected state and drops the secrets and the key path; the server stays saved. */
  disconnect: () => void;
  /** Disconnects and removes the saved server with its pinned fingerprint. */
  forget: () => void;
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

/**
 * The frame's connection. Being connected means holding a verified profile that every SFTP command
 * carries; the back end keeps no session between commands. Secrets live only here, in memory.
 */
export function useConnection({ showRemote }: ConnectionOptions): Connection {
  const [profile, setProfile] = useState(loadSavedProfile);
  const [connected, setConnected] = useState(false);
  const [epoch, setEpoch] = useState(0);
  const show = useLatest(showRemote);

  const connectedProfile = useCallback(
    (next: SftpProfile, rows: readonly FileEntry[]) => {
      setEpoch((current) => current + 1);
      setProfile(next);
      setConnected(true);
      show.current(".", rows);
      storeSavedProfile(next);
    },
    [show],
  );

  const disconnect = useCallback(() => {
    setEpoch((current) => current + 1);
    setConnected(false);
    show.current(".", []);
    setProfile(withoutSecrets);
  }, [show]);

  const forget = useCallback(() => {
    disconnect();
    removeSavedProfile();
    setProfile(EMPTY_PROFILE);
  }, [disconnect]);

  return { profile, connected, epoch, connectedProfile, disconnect, forget };
}
