/** The last piece of a path split at every run of "/" or "\"; the path itself when there is none. */
export function baseName(path: string): string {
  const pieces = path.split(/[\\/]+/).filter((piece) => piece !== "");
  return pieces.at(-1) ?? path;
}

/** True for the archive suffixes the inspector reads: .zip, .tar, .tgz and .tar.gz, in any case. */
export function isArchiveName(name: string): boolean {
  return /\.(zip|tar|tgz|tar\.gz)$/i.test(name);
}

/**
 * Joins a folder and a name with the folder's own separator: "\" for a local folder that contains
 * one, "/" otherwise. A folder that already ends with the separator is not given a second one.
 */
export function joinPath(folder: string, name: string, remote = false): string {
  const separator = !remote && folder.includes("\\") ? "\\" : "/";
  return folder.endsWith(separator) ? folder + name : folder + separator + name;
}

const DRIVE_ROOT = /^[A-Za-z]:[\\/]?$/;
const SHARE_ROOT = /^\\\\[^\\]+\\[^\\]+\\?$/;
const DRIVE = /^[A-Za-z]:$/;

/**
 * The folder above `path`, or undefined at the top. Remote paths use "/" only and climb from a
 * relative name to the server's start folder "."; local paths accept both separators and stop at a
 * drive root or a network share root.
 */
export function parentPath(path: string, remote: boolean): string | undefined {
  if (path === "" || path === "/") return undefined;
  if (!remote && (DRIVE_ROOT.test(path) || SHARE_ROOT.test(path))) return undefined;

  const trailing = remote ? /\/+$/ : /[\\/]+$/;
  const trimmed = path.replace(trailing, "");
  // Nothing but separators: the path names the root, which has no parent.
  if (trimmed === "") return undefined;

  const cut = remote
    ? trimmed.lastIndexOf("/")
    : Math.max(trimmed.lastIndexOf("/"), trimmed.lastIndexOf("\\"));
  if (cut < 0) return remote && trimmed !== "." ? "." : undefined;

  const before = trimmed.slice(0, cut);
  if (cut === 0 || (!remote && DRIVE.test(before))) return trimmed.slice(0, cut + 1);
  return before;
}
