import { useCallback } from "react";
import { chooseFolderDialog, type FileEntry } from "../bridge";
import { FilesView } from "../files/FilesView";
import { isArchiveName } from "../shared";
import { QueueDock } from "../transfers/QueueDock";
import type { FrameServices } from "./frameServices";
import { useFrameActions, useFrameState } from "./FrameStore";

export interface FrameFilesProps {
  services: FrameServices;
  search: string;
  /** Shows the Archives page's Create segment with this path as its first source. */
  onAddToArchive: (path: string) => void;
}

/** The Files view wired to the frame: opening rows and folders, archives, transfers and the queue dock. */
export function FrameFiles({ services, search, onAddToArchive }: FrameFilesProps) {
  const { busy, runBusy, local, remote, connection, transfers, archive, openConnect } = services;
  const { showHidden } = useFrameState();
  const { showView } = useFrameActions();
  const { list: listLocal } = local;
  const { list: listRemote } = remote;
  const { openArchive } = archive;

  const openLocalRow = useCallback(
    (row: FileEntry) => {
      if (row.kind === "directory") void runBusy("Opening folder", () => listLocal(row.path));
      else if (isArchiveName(row.name)) void openArchive(row.path);
    },
    [runBusy, listLocal, openArchive],
  );

  const openRemoteRow = useCallback(
    (row: FileEntry) => {
      if (row.kind === "directory") void runBusy("Opening remote folder", () => listRemote(row.path));
    },
    [runBusy, listRemote],
  );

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
      busy={busy}
      connected={connection.connected}
      search={search}
      showHidden={showHidden}
      onSelectLocal={local.select}
      onSelectRemote={remote.select}
      onOpenLocal={openLocalRow}
      onOpenRemote={openRemoteRow}
      onReadLocal={(path) => void runBusy("Reading folder", () => listLocal(path))}
      onReadRemote={(path) => void runBusy("Reading remote folder", () => listRemote(path))}
      onChooseLocal={chooseLocalFolder}
      onConnect={openConnect}
      onInspectArchive={(path) => void openArchive(path)}
      onAddToArchive={onAddToArchive}
      onUpload={(row) => transfers.startTransfer("upload", row)}
      onDownload={(row) => transfers.startTransfer("download", row)}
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
