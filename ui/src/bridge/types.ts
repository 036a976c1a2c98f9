// Records exchanged with the back end, shaped exactly as the commands answer them.

export type EntryKind = "directory" | "file" | "symlink";

export interface FileEntry {
  name: string;
  path: string;
  kind: EntryKind;
  size: number;
  /** Seconds since 1970; null (or absent, or 0 from some servers) when unknown. */
  modified?: number | null;
}

export interface SftpProfile {
  host: string;
  port: number;
  username: string;
  expectedFingerprint: string;
  password?: string;
  privateKeyPath?: string;
  keyPassphrase?: string;
}

export interface HostKeyProbe {
  host: string;
  port: number;
  keyType: string;
  fingerprint: string;
  pinned: boolean;
}

/** One round of questions a server asks while signing in, in its own words. */
export interface SignInQuestions {
  /** Names this round in "answer_sign_in". */
  id: string;
  name: string;
  instruction: string;
  /** `echo`: the answer may be shown as it is typed. */
  prompts: { text: string; echo: boolean }[];
}

export interface TransferOutcome {
  direction: string;
  source: string;
  destination: string;
  bytes: number;
  hostFingerprint: string;
  remoteFsync?: boolean;
  /** Present (true) when the server left an upload's staging file readable to its other accounts. */
  stagedReadableByOthers?: boolean;
  resumedBytes: number;
}

/** What already holds a planned file's destination name. */
export interface ExistingEntry {
  kind: "file" | "directory" | "symlink" | "other";
  size: number;
  modified: number | null;
}

export interface PlannedFile {
  source: string;
  destination: string;
  size: number;
  modified: number | null;
  existing: ExistingEntry | null;
  /** When the destination is taken: the next free name beside it, for keeping both. */
  alternative: string | null;
}

/** What a transfer of several selected files and folders will do ("plan_transfer"). */
export interface TransferPlan {
  files: PlannedFile[];
  /** Destination folders to create, parents first, empty ones included. */
  folders: string[];
  skipped: { path: string; reason: string }[];
  totalBytes: number;
}

export interface BatchItem {
  localPath: string;
  remotePath: string;
  overwrite: boolean;
  transferId: string;
  reviewedSha256?: string | null;
}

/** One item's end: its outcome, or the message that says why it did not publish. */
export interface BatchItemOutcome {
  transferId: string;
  outcome: TransferOutcome | null;
  message: string | null;
}

export interface BatchOutcome {
  hostFingerprint: string;
  folderFailures: { path: string; message: string }[];
  items: BatchItemOutcome[];
}

export type Severity = "danger" | "warning" | "info" | (string & {});

export interface Finding {
  severity: Severity;
  code: string;
  message: string;
}

export type ArchiveEntryType = "file" | "directory" | "symlink" | "hardlink" | "special";

export interface ArchiveEntry {
  name: string;
  entryType: ArchiveEntryType;
  size: number;
  /** Stored size of a ZIP entry; null for TAR entries. */
  compressedSize: number | null;
  findings: Finding[];
  /** Seconds since the epoch as the archive records them (ZIP's MS-DOS times read as UTC); null when none. */
  modified: number | null;
}

export interface ArchiveReport {
  format: string;
  entries: ArchiveEntry[];
  unsafeEntries: number;
  warningEntries: number;
  totalBytes: number;
  sha256: string;
}

export interface ArchiveWriteResult {
  destination: string;
  entries: number;
  bytes: number;
}

/** What counting or deleting an item found inside it (for a file or link, the item itself). */
export interface FolderTally {
  files: number;
  folders: number;
  links: number;
  bytes: number;
}

export type TransferPhase = "preparing" | "checking" | "transferring" | "verifying";

export interface TransferProgress {
  transferId: string;
  bytes: number;
  total: number;
  resumedBytes: number;
  phase: TransferPhase;
  /** How far the phase's pass over the file has come, of passTotal bytes. */
  passBytes: number;
  passTotal: number;
}
