export { isDesktop, runCommand, OUTSIDE_SHELL_MESSAGE } from "./shell";
export { failureMessage } from "./failureMessage";
export { takeStartListing, type StartListing } from "./startListing";
export { subscribe, useShellEvent, type ShellEventMap, type ShellEventName } from "./events";
export { openFilesDialog, chooseFolderDialog, saveZipDialog, appVersion, takeOpenedFile } from "./dialogs";
export type { CommandArgs, CommandMap, CommandName, CommandResult } from "./commands";
export type * from "./types";
