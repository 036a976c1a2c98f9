/** One crumb of a path bar: the folder's name and the path that lists it. */
export interface Crumb {
  label: string;
  path: string;
}

const WINDOWS_ROOT = /^([A-Za-z]:)[\\/]*/;
const SHARE_ROOT = /^(\\\\[^\\/]+[\\/][^\\/]+)[\\/]*/;

/**
 * The crumbs of a folder path, the root first: "/srv/www" gives "/", "srv", "www". Local paths may be
 * Windows paths ("C:\Users\ana", "\\server\share\docs"). A relative remote path is one crumb per piece.
 */
export function crumbsOf(path: string, remote: boolean): Crumb[] {
  if (path === "") return [];
  const separator = !remote && path.includes("\\") ? "\\" : "/";
  let root = "";
  let rest = path;
  const windows = remote ? null : (SHARE_ROOT.exec(path) ?? WINDOWS_ROOT.exec(path));
  if (windows) {
    root = windows[1] + separator;
    rest = path.slice(windows[0].length);
  } else if (path.startsWith("/")) {
    root = "/";
    rest = path.replace(/^\/+/, "");
  }
  const crumbs: Crumb[] = root ? [{ label: root, path: root }] : [];
  let current = root;
  for (const piece of rest.split(remote ? /\/+/ : /[\\/]+/)) {
    if (piece === "") continue;
    current =
      current === "" ? piece : current.endsWith(separator) ? current + piece : current + separator + piece;
    crumbs.push({ label: piece, path: current });
  }
  return crumbs;
}

/** A typed path, ready to list, or what is wrong with it. */
export type TypedPath = { path: string } | { problem: string };

function isAbsoluteLocal(path: string): boolean {
  return path.startsWith("/") || WINDOWS_ROOT.test(path) || path.startsWith("\\\\");
}

/** "/a/./b/../c/" as "/a/c": the pieces a server or a system would read the same way. */
function normalisedAbsolute(path: string): string {
  const pieces: string[] = [];
  for (const piece of path.split("/")) {
    if (piece === "" || piece === ".") continue;
    if (piece === "..") pieces.pop();
    else pieces.push(piece);
  }
  return "/" + pieces.join("/");
}

/**
 * What the user typed into a path bar. Remote: an absolute path, or one relative to the folder shown;
 * "." and ".." pieces are resolved in the text. Local: a full path (the folder shown does not anchor
 * a relative one, which would read differently on each system).
 */
export function parseTypedPath(text: string, remote: boolean, current: string): TypedPath {
  const typed = text.trim();
  if (typed === "") return { problem: "Type a folder path." };
  if (typed.includes("\0")) return { problem: "A path cannot contain a NUL character." };
  if (remote) {
    if (typed.startsWith("/")) return { path: normalisedAbsolute(typed) };
    if (current.startsWith("/")) return { path: normalisedAbsolute(`${current}/${typed}`) };
    return { path: typed.replace(/\/+$/, "") || "." };
  }
  if (!isAbsoluteLocal(typed)) return { problem: "Type a full path, starting at / or at a drive." };
  if (typed.startsWith("/")) return { path: normalisedAbsolute(typed) };
  return { path: typed };
}
