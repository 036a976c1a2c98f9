import { useCallback } from "react";
import type { FileEntry, SftpProfile } from "../bridge";
import { ConnectDialog } from "../connections/ConnectDialog";
import { ForgetDialog } from "../connections/ForgetDialog";
import { markWelcomeDismissed } from "../storage";
import { TransferDialogs } from "../transfers/TransferDialogs";
import type { FrameServices } from "./frameServices";
import { useFrameActions, useFrameState } from "./FrameStore";
import { WelcomeDialog } from "./WelcomeDialog";

/** Whichever dialog the frame store holds, with what it does when answered. */
export function FrameDialogs({ services }: { services: FrameServices }) {
  const { dialog } = useFrameState();
  const { showView, closeDialog } = useFrameActions();
  const { connection, notify, openConnect } = services;
  const { connectedProfile, disconnect, forget, profile } = connection;
  const { openArchive } = services.archive;

  const onConnected = useCallback(
    (verified: SftpProfile, rows: FileEntry[]) => {
      connectedProfile(verified, rows);
      closeDialog("connect");
      showView("Files");
      notify(`Connected to ${verified.host} · host key verified`);
    },
    [connectedProfile, closeDialog, showView, notify],
  );

  const dismissWelcome = () => {
    markWelcomeDismissed();
    closeDialog("welcome");
  };

  switch (dialog?.kind) {
    case undefined:
      return null;
    case "transfer":
    case "discard":
      return <TransferDialogs dialog={dialog} flow={services.transfers} />;
    case "connect":
      return (
        <ConnectDialog
          saved={profile}
          onClose={() => closeDialog("connect")}
          onConnected={onConnected}
          onMismatch={disconnect}
        />
      );
    case "forget":
      return (
        <ForgetDialog
          host={profile.host}
          onCancel={() => closeDialog("forget")}
          onForget={() => {
            forget();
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
            openConnect();
          }}
        />
      );
  }
}
