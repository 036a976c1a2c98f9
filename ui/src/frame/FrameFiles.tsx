import { useCallback } from "react";
import { chooseFolderDialog } from "../bridge";
import { FilesView } from "../files/FilesView";
import { useDesktopDrops } from "../files/useDesktopDrops";
import { useFileActions } from "../files/useFileActions";
import { QueueDock } from "../transfers/QueueDock";
import type { FrameServices } from "./frameServices";
import { useFrameActions, useFrameState } from "./FrameStore";

export interface FrameFilesProps {
  services: FrameServices;
  search: string;
  /** Shows the Archives page's Create segment with these paths as its sources. */
  onAddToArchive: (paths: readonly string[]) => void;
}

/** The Files view wired to the frame: rows, menus and folders, archives, transfers and the queue dock. */
export function FrameFiles({ services, search, onAddToArchive }: FrameFilesProps) {
  const { busy, runBusy, local, remote, connection, transfers, archive, openConnect } = services;
  const { showHidden } = useFrameState();
  const { showView } = useFrameActions();
  const { list: listLocal } = local;
  const { openArchive } = archive;
  const actions = useFileActions({
    runBusy,
    notify: services.notify,
    local,
    remote,
    profile: connection.profile,
    openArchive,
    transferRows: services.transferRows,
  });

  const onDesktopDrop = useDesktopDrops({
    connected: connection.connected,
    runBusy,
    notify: services.notify,
    transferRows: services.transferRows,
  });

  const chooseLocalFolder = useCallback(
    () =>
      void runBusy("Opening folder", async () => {
        const folder = await chooseFolderDialog();
        if (folder === undefined) return;
        await listLocal(folder);
        showView("Files");
      }),
    [runBusy, listLocal, showView],
  );

  return (
    <FilesView
      local={local.pane}
      remote={remote.pane}
      remoteHome={remote.home}
      busy={busy}
      connected={connection.connected}
      search={search}
      showHidden={showHidden}
      onLocalSelection={local.setSelection}
      onRemoteSelection={remote.setSelection}
      onOpenLocal={actions.openLocal}
      onOpenRemote={actions.openRemote}
      onReadLocal={(path) => actions.read(false, path)}
      onReadRemote={(path) => actions.read(true, path)}
      onGoLocal={(path) => actions.goTo(false, path)}
      onGoRemote={(path) => actions.goTo(true, path)}
      onChooseLocal={chooseLocalFolder}
      onConnect={() => openConnect()}
      onCommand={actions.command}
      onInspectArchive={(path) => void openArchive(path)}
      onAddToArchive={onAddToArchive}
      onTransfer={services.transferRows}
      onDesktopDrop={onDesktopDrop}
      dock={
        <QueueDock
          jobs={transfers.queue.jobs}
          progress={transfers.queue.progress}
          onOpenTransfers={() => showView("Transfers")}
        />
      }
    />
  );
}
