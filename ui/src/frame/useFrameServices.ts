import { useCallback } from "react";
import { runCommand } from "../bridge";
import { useConnection } from "../connections/useConnection";
import { useReconnectNotice } from "../connections/useReconnectNotice";
import { usePaneListing } from "../files/usePaneListing";
import { useRemoteHome } from "../files/useRemoteHome";
import { useRowTransfers } from "../files/useRowTransfers";
import { useUpdateController } from "../settings/useUpdateController";
import type { Notice } from "./notice";
import type { FrameServices } from "./frameServices";
import { useFrameActions } from "./FrameStore";
import { useArchiveTransfers } from "./useArchiveTransfers";
import { useBusyRunner } from "./useBusyRunner";
import { usePlaces } from "./usePlaces";
import { useStartup } from "./useStartup";

export interface FrameParts {
  services: FrameServices;
  /** Label of the running task; empty when idle. */
  busyLabel: string;
  notice: Notice | undefined;
  dismissNotice: () => void;
  homePath: string;
}

/** Builds the frame's services once per render, in the order they depend on each other. */
export function useFrameServices(): FrameParts {
  const { openDialog } = useFrameActions();
  const { busyLabel, notice, runBusy, notify, notifyError, dismissNotice } = useBusyRunner();
  const busy = busyLabel !== "";
  const update = useUpdateController();
  const { local, homePath, version } = useStartup({ notifyError, checkForUpdate: update.check });
  const remote = usePaneListing(".", (path) =>
    runCommand("list_remote", { profile: connection.profile, path }),
  );
  const connection = useConnection({ showRemote: remote.show });
  useReconnectNotice(notify);
  const { archive, transfers } = useArchiveTransfers({
    profile: connection.profile,
    connected: connection.connected,
    connectionEpoch: connection.epoch,
    local: local.pane,
    remote: remote.pane,
    listLocal: local.list,
    listRemote: remote.list,
    runBusy,
    notify,
    notifyError,
  });
  const places = usePlaces(runBusy);
  const transferRows = useRowTransfers(transfers);
  useRemoteHome({
    connected: connection.connected,
    connectionEpoch: connection.epoch,
    profile: connection.profile,
    remote,
    notify,
  });

  const { transferActive } = transfers.queue;
  const currentServer = connection.serverId;
  const openConnect = useCallback(
    (serverId?: string | null) => {
      if (transferActive) return;
      openDialog({
        kind: "connect",
        serverId: serverId === undefined ? currentServer : (serverId ?? undefined),
      });
    },
    [transferActive, openDialog, currentServer],
  );

  const services = { busy, runBusy, notify, local, remote, connection, transfers, archive, update, places };
  return {
    services: { ...services, version, openConnect, transferRows },
    busyLabel,
    notice,
    dismissNotice,
    homePath,
  };
}
