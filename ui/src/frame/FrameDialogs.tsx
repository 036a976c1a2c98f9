import { useCallback } from "react";
import type { FileEntry, SftpProfile } from "../bridge";
import type { SignInMethod } from "../connections/connectRules";
import { ConnectDialog } from "../connections/ConnectDialog";
import { FileActionDialogs } from "../files/FileActionDialogs";
import { useFileActions } from "../files/useFileActions";
import { ForgetDialog } from "../connections/ForgetDialog";
import { EMPTY_PROFILE, markWelcomeDismissed, profileOf } from "../storage";
import { TransferDialogs } from "../transfers/TransferDialogs";
import type { FrameServices } from "./frameServices";
import { useFrameActions, useFrameState } from "./FrameStore";
import { WelcomeDialog } from "./WelcomeDialog";

/** Whichever dialog the frame store holds, with what it does when answered. */
export function FrameDialogs({ services }: { services: FrameServices }) {
  const { dialog } = useFrameState();
  const { showView, closeDialog } = useFrameActions();
  const { connection, notify, openConnect } = services;
  const { connectedProfile, disconnect, forget, profile, servers } = connection;
  const { openArchive } = services.archive;
  const dialogServer = dialog?.kind === "connect" || dialog?.kind === "forget" ? dialog.serverId : undefined;
  const server = servers.find((saved) => saved.id === dialogServer);
  const { runBusy, remote } = services;
  const actions = useFileActions({
    runBusy,
    notify,
    local: services.local,
    remote,
    profile,
    openArchive,
    transferRows: services.transferRows,
  });

  const onConnected = useCallback(
    (verified: SftpProfile, rows: FileEntry[], method: SignInMethod, label: string) => {
      connectedProfile(verified, rows, method, dialogServer, label);
      closeDialog("connect");
      showView("Files");
      notify(`Connected to ${verified.host} · host key verified`);
    },
    [connectedProfile, closeDialog, showView, notify, dialogServer],
  );
  // The connected server's own profile carries its secret; another saved server starts without one.
  const savedProfile =
    server === undefined
      ? EMPTY_PROFILE
      : connection.connected && server.id === connection.serverId
        ? profile
        : profileOf(server);

  const dismissWelcome = () => {
    markWelcomeDismissed();
    closeDialog("welcome");
  };

  switch (dialog?.kind) {
    case undefined:
      return null;
    case "name":
    case "delete":
      return (
        <FileActionDialogs
          dialog={dialog}
          actions={actions}
          busy={services.busy}
          onClose={() => closeDialog(dialog.kind)}
        />
      );
    case "transfer":
    case "conflicts":
    case "batch":
    case "discard":
      return <TransferDialogs dialog={dialog} flow={services.transfers} />;
    case "connect":
      return (
        <ConnectDialog
          key={dialogServer ?? "new"}
          saved={savedProfile}
          savedMethod={server?.signIn}
          savedLabel={server?.label}
          onClose={() => closeDialog("connect")}
          onConnected={onConnected}
          onMismatch={disconnect}
        />
      );
    case "forget":
      return (
        <ForgetDialog
          host={server?.host ?? ""}
          onCancel={() => closeDialog("forget")}
          onForget={() => {
            forget(dialog.serverId);
            closeDialog("forget");
          }}
        />
      );
    case "welcome":
      return (
        <WelcomeDialog
          onDismiss={dismissWelcome}
          onOpenArchive={() => {
            dismissWelcome();
            showView("Archives");
            void openArchive();
          }}
          onConnect={() => {
            dismissWelcome();
            openConnect(null);
          }}
        />
      );
  }
}
