export const UNSAFE_REMOTE_NAME =
  "The server listed this file under a name that cannot be saved here safely. Rename it on the server, then download it.";

/**
 * True when a name taken from a server listing can become a local file name as it is: one plain
 * name component. A hostile server can list names such as "../../.config/autostart/x" that would
 * otherwise steer the download out of the chosen folder.
 */
export function isPlainName(name: string): boolean {
  return name !== "" && name !== "." && name !== ".." && !/[/\\\0]/.test(name);
}
