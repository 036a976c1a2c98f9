import { useEffect } from "react";
import { failureMessage, runCommand, type SftpProfile } from "../bridge";
import { useLatest } from "../shared";
import type { PaneListing } from "./usePaneListing";

export interface RemoteHomeOptions {
  connected: boolean;
  /** Advances whenever the page connects, disconnects or forgets a server. */
  connectionEpoch: number;
  /** The connected profile, exactly as the pane's listings send it. */
  profile: SftpProfile;
  remote: PaneListing;
  notify: (message: string) => void;
}

/**
 * Once connected, the remote pane shows its start folder by the absolute path the server gives it, so
 * that every folder above it, up to "/", can be reached. Runs outside the busy runner, as the listings
 * after a transfer do; a folder the user opened meanwhile stays, and the request numbers keep an answer
 * for an earlier connection from landing.
 */
export function useRemoteHome({
  connected,
  connectionEpoch,
  profile,
  remote,
  notify,
}: RemoteHomeOptions): void {
  const latest = useLatest({ profile, remote, notify });
  useEffect(() => {
    const { profile: connectedProfile, remote: pane, notify: say } = latest.current;
    pane.setHome(undefined);
    if (!connected) return;
    const shown = pane.requestNumber.current;
    let live = true;
    runCommand("remote_home", { profile: connectedProfile })
      .then(async (home) => {
        if (!live) return;
        pane.setHome(home);
        if (pane.requestNumber.current === shown) await pane.list(home);
      })
      .catch(
        (failure: unknown) =>
          live && say(`The server's home folder could not be read: ${failureMessage(failure)}`),
      );
    return () => {
      live = false;
    };
  }, [connected, connectionEpoch, latest]);
}
