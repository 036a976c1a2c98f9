import { callShell } from "./shell";

export interface OpenFilesOptions {
  /** Several files may be chosen (default: one). */
  multiple?: boolean;
  /** Offer only ZIP and TAR archives. */
  archive?: boolean;
}

/** The native open-file dialog; files only. Yields the chosen paths, or nothing when cancelled. */
export async function openFilesDialog(options: OpenFilesOptions = {}): Promise<string[] | undefined> {
  const paths = await callShell("shell:open_files", {
    multiple: options.multiple ?? false,
    archive: options.archive ?? false,
  });
  return paths && paths.length > 0 ? paths : undefined;
}

/** The native folder dialog. Yields the chosen folder, or nothing when cancelled. */
export async function chooseFolderDialog(): Promise<string | undefined> {
  return (await callShell("shell:choose_folder", {})) ?? undefined;
}

/** The native save dialog proposing "archive.zip". Yields the chosen path, or nothing when cancelled. */
export async function saveZipDialog(): Promise<string | undefined> {
  return (await callShell("shell:save_zip", {})) ?? undefined;
}

/** The application's version as the shell reports it. */
export function appVersion(): Promise<string> {
  return callShell("shell:app_version", {});
}

/**
 * The oldest file handed to the application from outside (its command line, the desktop's "Open
 * with", or a later launch passing its file to this window) and not taken yet; each is handed out once.
 */
export async function takeOpenedFile(): Promise<string | undefined> {
  return (await callShell("shell:take_opened_file", {})) ?? undefined;
}
