import type { FileEntry } from "../bridge";
import { isArchiveName } from "../shared";

export type MenuCommand =
  "open" | "upload" | "download" | "inspect" | "rename" | "delete" | "newFolder" | "copyPath" | "refresh";

export interface MenuItem {
  command: MenuCommand;
  label: string;
  disabled: boolean;
}

/** What the pane's menu needs to know besides the rows it was opened on. */
export interface MenuContext {
  remote: boolean;
  connected: boolean;
  busy: boolean;
  /** The local pane shows a folder (a download needs one). */
  localFolder: boolean;
}

const LABELS: Record<MenuCommand, string> = {
  open: "Open",
  upload: "Upload",
  download: "Download",
  inspect: "Inspect archive",
  rename: "Rename",
  delete: "Delete",
  newFolder: "New folder",
  copyPath: "Copy path",
  refresh: "Refresh",
};

/**
 * The menu for the chosen rows of a pane (none: the pane's empty area), each item only where it
 * applies: a folder opens; a local file opens with its application (or, for an archive, in the
 * inspector) and uploads; a remote file downloads; links are never followed, so they neither open nor
 * transfer. Items that apply but cannot run now (busy, no connection) are shown disabled.
 */
export function menuItems(rows: readonly FileEntry[], context: MenuContext): MenuItem[] {
  const { remote, connected, busy } = context;
  const commands: Array<[MenuCommand, boolean]> = [];
  const single = rows.length === 1 ? rows[0] : undefined;
  const files = rows.length > 0 && rows.every((row) => row.kind === "file");

  if (single?.kind === "directory") commands.push(["open", !busy]);
  if (single?.kind === "file" && !remote) commands.push(["open", !busy]);
  if (files && !remote) commands.push(["upload", !busy && connected]);
  if (files && remote) commands.push(["download", !busy && connected && context.localFolder]);
  if (single && !remote && single.kind !== "directory" && isArchiveName(single.name))
    commands.push(["inspect", !busy]);
  if (single) commands.push(["rename", !busy]);
  if (rows.length > 0) commands.push(["delete", !busy]);
  commands.push(["newFolder", !busy]);
  commands.push(["copyPath", true]);
  commands.push(["refresh", !busy]);
  return commands.map(([command, enabled]) => ({ command, label: LABELS[command], disabled: !enabled }));
}
