import type {
  ArchiveReport,
  ArchiveWriteResult,
  BatchItem,
  BatchOutcome,
  FileEntry,
  FolderTally,
  HostKeyProbe,
  SftpProfile,
  TransferOutcome,
  TransferPlan,
  TransferProgress,
} from "./types";

/**
 * Every back-end command with its argument object and its answer. A misspelt name or a wrong argument
 * key does not compile. Optional arguments accept null, which the back end reads as none.
 */
export interface CommandMap {
  list_local: { args: { path: string }; result: FileEntry[] };
  local_home: { args: Record<string, never>; result: string };
  list_remote: { args: { profile: SftpProfile; path: string }; result: FileEntry[] };
  probe_host_key: { args: { profile: SftpProfile }; result: HostKeyProbe };
  /** The connection test: signs in, keeps the session for this profile, answers the start folder. */
  connect_server: { args: { profile: SftpProfile }; result: FileEntry[] };
  disconnect_server: { args: { profile: SftpProfile }; result: null };
  /** Answers one round of the server's sign-in questions (null declines). */
  answer_sign_in: { args: { id: string; answers: string[] | null }; result: null };
  upload_file: {
    args: {
      profile: SftpProfile;
      localPath: string;
      remotePath: string;
      overwrite: boolean;
      reviewedSha256?: string | null;
      transferId?: string | null;
      keepModificationTime?: boolean | null;
    };
    result: TransferOutcome;
  };
  download_file: {
    args: {
      profile: SftpProfile;
      remotePath: string;
      localPath: string;
      overwrite: boolean;
      transferId?: string | null;
      keepModificationTime?: boolean | null;
    };
    result: TransferOutcome;
  };
  discard_transfer: { args: { profile?: SftpProfile | null; transferId: string }; result: null };
  /** Asks a running transfer to stop at its next block; false when none runs under this ID. */
  stop_transfer: { args: { transferId: string }; result: boolean };
  /** The latest progress of every transfer the back end is running. */
  running_transfers: { args: Record<string, never>; result: TransferProgress[] };
  inspect_archive: { args: { path: string }; result: ArchiveReport };
  create_zip: { args: { sources: string[]; destination: string }; result: ArchiveWriteResult };
  extract_archive: {
    args: {
      path: string;
      destination: string;
      selectedIndices?: number[] | null;
      reviewedSha256?: string | null;
    };
    result: ArchiveWriteResult;
  };
  check_desktop_update: { args: Record<string, never>; result: string | null };
  install_desktop_update: { args: { version: string }; result: null };
  remote_home: { args: { profile: SftpProfile }; result: string };
  count_local: { args: { path: string }; result: FolderTally };
  count_remote: { args: { profile: SftpProfile; path: string }; result: FolderTally };
  delete_local: { args: { path: string }; result: FolderTally };
  delete_remote: { args: { profile: SftpProfile; path: string }; result: FolderTally };
  rename_local: { args: { path: string; newName: string }; result: string };
  rename_remote: { args: { profile: SftpProfile; path: string; newName: string }; result: string };
  create_local_folder: { args: { folder: string; name: string }; result: string };
  create_remote_folder: {
    args: { profile: SftpProfile; folder: string; name: string };
    result: string;
  };
  open_local_file: { args: { path: string }; result: null };
  open_local_folder: { args: { path: string }; result: null };
  plan_transfer: {
    args: {
      profile: SftpProfile;
      direction: "upload" | "download";
      sources: string[];
      destination: string;
    };
    result: TransferPlan;
  };
  transfer_batch: {
    args: {
      profile: SftpProfile;
      direction: "upload" | "download";
      items: BatchItem[];
      folders?: string[] | null;
      keepModificationTimes?: boolean | null;
    };
    result: BatchOutcome;
  };
}

export type CommandName = keyof CommandMap;
export type CommandArgs<N extends CommandName> = CommandMap[N]["args"];
export type CommandResult<N extends CommandName> = CommandMap[N]["result"];

/** The calls the shell itself answers (never forwarded to the command table). */
export interface ShellCallMap {
  "shell:app_version": { args: Record<string, never>; result: string };
  "shell:open_files": { args: { multiple: boolean; archive: boolean }; result: string[] | null };
  "shell:choose_folder": { args: Record<string, never>; result: string | null };
  "shell:save_zip": { args: Record<string, never>; result: string | null };
  "shell:message": {
    args: { title: string; message: string; kind: "info" | "warning" | "error" };
    result: null;
  };
  "shell:take_opened_file": { args: Record<string, never>; result: string | null };
}

export type ShellCallName = keyof ShellCallMap;
