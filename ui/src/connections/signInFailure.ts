/**
 * One sentence a person understands for a failed connection test, ahead of the back end's own message
 * (which the dialog keeps under "Details"). The back end's message names what failed: the sign-in
 * methods it tried, each with its note, or the step before signing in. `answered`: the person answered
 * the server's questions during this attempt.
 */
export function failureSentence(
  message: string,
  { username, host, answered }: { username: string; host: string; answered: boolean },
): string {
  const user = username.trim();
  if (message.startsWith("HOST KEY MISMATCH"))
    return "The server offered another host key than the one you trusted.";
  if (message.startsWith("could not resolve host")) return `The name ${host.trim()} could not be found.`;
  if (message.startsWith("could not connect to")) return `Vellart could not reach ${host.trim()}.`;
  if (message.startsWith("SSH handshake failed")) return "The server did not complete a secure connection.";
  if (message.startsWith("No key file at")) return "There is no key file at that path.";
  if (!message.startsWith("Could not authenticate as")) return "The connection failed.";
  const notes = message.slice(message.indexOf("(") + 1);
  if (notes.includes("keyboard-interactive: sign-in was cancelled")) return "Signing in was cancelled.";
  if (notes.includes("keyboard-interactive: no answer came in time"))
    return "The server’s question was not answered in time.";
  if (notes.includes("connect again to answer it"))
    return "The server asks its sign-in question again: connect again to answer it.";
  // Answers typed in the dialog were refused, or the password (asked for as such or as a question).
  if (answered && notes.includes("keyboard-interactive:"))
    return `The server refused the answers for ${user}.`;
  if (notes.includes("password:")) return `The server refused the password for ${user}.`;
  if (notes.includes("key file:")) {
    if (/passphrase|decrypt|Unable to (extract|initialize)/i.test(notes))
      return "The key file could not be opened: check its passphrase.";
    return `The server refused the key file for ${user}.`;
  }
  if (notes.includes("no identities found in the ssh agent")) return "The SSH agent holds no key.";
  if (notes.includes("ssh agent:")) return "No key in the agent was accepted.";
  return `The server did not let ${user} sign in.`;
}
