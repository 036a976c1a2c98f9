import { useCallback } from "react";
import { failureMessage, runCommand, type FileEntry, type FolderTally, type SftpProfile } from "../bridge";
import { useFrameActions } from "../frame/FrameStore";
import { isArchiveName, type RunBusy } from "../shared";
import type { TransferDirection } from "../transfers/model";
import { copyText } from "./copyText";
import { addTallies, type FileActionDialog } from "./fileActionDialog";
import type { MenuCommand } from "./menuItems";
import type { PaneListing } from "./usePaneListing";

export interface FileActionOptions {
  runBusy: RunBusy;
  notify: (message: string) => void;
  local: PaneListing;
  remote: PaneListing;
  profile: SftpProfile;
  openArchive: (path: string) => Promise<void>;
  transferRows: (direction: TransferDirection, rows: readonly FileEntry[]) => void;
}

export interface FileActions {
  openLocal: (row: FileEntry) => void;
  openRemote: (row: FileEntry) => void;
  read: (remote: boolean, path: string) => void;
  /** Lists a typed folder; answers the failure's message, or nothing once the pane shows it. */
  goTo: (remote: boolean, path: string) => Promise<string | undefined>;
  command: (remote: boolean, command: MenuCommand, rows: readonly FileEntry[]) => void;
  /** Renames or creates; answers the failure's message (the dialog stays), or nothing. */
  submitName: (
    dialog: Extract<FileActionDialog, { kind: "name" }>,
    name: string,
  ) => Promise<string | undefined>;
  confirmDelete: (dialog: Extract<FileActionDialog, { kind: "delete" }>) => void;
}

/**
 * What the Files view's rows and menus do: open, list, rename, delete, create, copy and transfer,
 * locally and on the connected server. Each change runs as the one busy task and lists its folder again
 * afterwards, whatever its outcome, so the pane shows what is really there.
 */
export function useFileActions(options: FileActionOptions): FileActions {
  const { runBusy, notify, local, remote, profile, openArchive, transferRows } = options;
  const { openDialog, closeDialog } = useFrameActions();
  const listLocal = local.list;
  const listRemote = remote.list;
  const localPath = local.pane.path;
  const remotePath = remote.pane.path;

  const list = useCallback(
    (isRemote: boolean, path: string, choose?: string) =>
      isRemote ? listRemote(path, choose) : listLocal(path, choose),
    [listLocal, listRemote],
  );

  const openLocal = useCallback(
    (row: FileEntry) => {
      if (row.kind === "directory") void runBusy("Opening folder", () => listLocal(row.path));
      else if (isArchiveName(row.name)) void openArchive(row.path);
      else if (row.kind === "file")
        void runBusy("Opening file", () => runCommand("open_local_file", { path: row.path }));
    },
    [runBusy, listLocal, openArchive],
  );

  const openRemote = useCallback(
    (row: FileEntry) => {
      if (row.kind === "directory") void runBusy("Opening remote folder", () => listRemote(row.path));
    },
    [runBusy, listRemote],
  );

  const read = useCallback(
    (isRemote: boolean, path: string) =>
      void runBusy(isRemote ? "Reading remote folder" : "Reading folder", () => list(isRemote, path)),
    [runBusy, list],
  );

  const goTo = useCallback(
    async (isRemote: boolean, path: string) => {
      let failure: string | undefined;
      await runBusy(isRemote ? "Opening remote folder" : "Opening folder", async () => {
        try {
          await list(isRemote, path);
        } catch (error) {
          failure = failureMessage(error);
        }
      });
      return failure;
    },
    [runBusy, list],
  );

  const askDelete = useCallback(
    (isRemote: boolean, rows: readonly FileEntry[]) =>
      void runBusy("Counting items", async () => {
        const tallies: FolderTally[] = [];
        for (const row of rows)
          tallies.push(
            await (isRemote
              ? runCommand("count_remote", { profile, path: row.path })
              : runCommand("count_local", { path: row.path })),
          );
        openDialog({
          kind: "delete",
          remote: isRemote,
          folder: isRemote ? remotePath : localPath,
          rows,
          tally: addTallies(tallies),
        });
      }),
    [runBusy, profile, openDialog, localPath, remotePath],
  );

  const command = useCallback(
    (isRemote: boolean, chosen: MenuCommand, rows: readonly FileEntry[]) => {
      const folder = isRemote ? remotePath : localPath;
      const single = rows.length === 1 ? rows[0] : undefined;
      switch (chosen) {
        case "open":
          if (!single) return;
          if (isRemote) openRemote(single);
          else if (single.kind === "file")
            void runBusy("Opening file", () => runCommand("open_local_file", { path: single.path }));
          else openLocal(single);
          return;
        case "upload":
          transferRows("upload", rows);
          return;
        case "download":
          transferRows("download", rows);
          return;
        case "inspect":
          if (single) void openArchive(single.path);
          return;
        case "rename":
          if (single) openDialog({ kind: "name", purpose: "rename", remote: isRemote, folder, row: single });
          return;
        case "newFolder":
          openDialog({ kind: "name", purpose: "newFolder", remote: isRemote, folder });
          return;
        case "delete":
          if (rows.length > 0) askDelete(isRemote, rows);
          return;
        case "copyPath": {
          const text = rows.length > 0 ? rows.map((row) => row.path).join("\n") : folder;
          void runBusy("Copying path", async () => {
            await copyText(text);
            notify(rows.length > 1 ? `${rows.length} paths copied` : "Path copied");
          });
          return;
        }
        case "refresh":
          read(isRemote, folder);
          return;
      }
    },
    [
      localPath,
      remotePath,
      openRemote,
      openLocal,
      runBusy,
      transferRows,
      openArchive,
      openDialog,
      askDelete,
      notify,
      read,
    ],
  );

  const submitName = useCallback(
    async (dialog: Extract<FileActionDialog, { kind: "name" }>, name: string) => {
      let failure: string | undefined;
      await runBusy(dialog.purpose === "rename" ? "Renaming" : "Creating folder", async () => {
        let made: string;
        try {
          if (dialog.purpose === "rename" && dialog.row) {
            const path = dialog.row.path;
            made = await (dialog.remote
              ? runCommand("rename_remote", { profile, path, newName: name })
              : runCommand("rename_local", { path, newName: name }));
          } else {
            made = await (dialog.remote
              ? runCommand("create_remote_folder", { profile, folder: dialog.folder, name })
              : runCommand("create_local_folder", { folder: dialog.folder, name }));
          }
        } catch (error) {
          failure = failureMessage(error);
          return;
        }
        closeDialog("name");
        await list(dialog.remote, dialog.folder, made);
      });
      return failure;
    },
    [runBusy, profile, closeDialog, list],
  );

  const confirmDelete = useCallback(
    (dialog: Extract<FileActionDialog, { kind: "delete" }>) => {
      closeDialog("delete");
      void runBusy("Deleting", async () => {
        try {
          for (const row of dialog.rows)
            await (dialog.remote
              ? runCommand("delete_remote", { profile, path: row.path })
              : runCommand("delete_local", { path: row.path }));
          notify(dialog.rows.length === 1 ? "Deleted 1 item" : `Deleted ${dialog.rows.length} items`);
        } finally {
          await list(dialog.remote, dialog.folder).catch(() => {});
        }
      });
    },
    [closeDialog, runBusy, profile, notify, list],
  );

  return { openLocal, openRemote, read, goTo, command, submitName, confirmDelete };
}
