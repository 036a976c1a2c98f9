import { failureSentence } from "./signInFailure";

const could = (notes: string) =>
  `Could not authenticate as ana (${notes}). Choose your private key file in this profile — that is the usual fix.`;
const AGENT = "ssh agent: [Session(-39)] no auth sock variable";

describe("the sentence that leads a failed connection", () => {
  it.each<[string, boolean, string]>([
    [
      could(`${AGENT}; password: [Session(-18)] Authentication failed (username/password)`),
      false,
      "The server refused the password for ana.",
    ],
    [
      could(
        `${AGENT}; password: [Session(-18)] x; keyboard-interactive: [Session(-18)] Authentication failed`,
      ),
      false,
      "The server refused the password for ana.",
    ],
    [
      could(`${AGENT}; password: [Session(-18)] x; keyboard-interactive: [Session(-18)] y`),
      true,
      "The server refused the answers for ana.",
    ],
    [
      could("ssh agent: [Session(-18)] Username/PublicKey combination invalid"),
      false,
      "No key in the agent was accepted.",
    ],
    [
      could("ssh agent: [Session(-42)] no identities found in the ssh agent"),
      false,
      "The SSH agent holds no key.",
    ],
    [
      could(`key file: [Session(-18)] Username/PublicKey combination invalid; ${AGENT}`),
      false,
      "The server refused the key file for ana.",
    ],
    [
      could(
        `key file: [Session(-16)] Unable to extract public key from private key file: Wrong passphrase or invalid/unrecognized private key file format; ${AGENT}`,
      ),
      false,
      "The key file could not be opened: check its passphrase.",
    ],
    [could(`${AGENT}; keyboard-interactive: sign-in was cancelled`), false, "Signing in was cancelled."],
    [
      could(`${AGENT}; keyboard-interactive: the server asked "Code:"; connect again to answer it`),
      false,
      "The server asks its sign-in question again: connect again to answer it.",
    ],
    [
      "HOST KEY MISMATCH. Expected SHA256:a, server offered SHA256:b. Connection stopped…",
      false,
      "The server offered another host key than the one you trusted.",
    ],
    [
      "could not connect to files.example.com:22: Connection refused",
      false,
      "Vellart could not reach files.example.com.",
    ],
    [
      "could not resolve host: Name or service not known",
      false,
      "The name files.example.com could not be found.",
    ],
    ["No key file at /home/ana/.ssh/nope.", false, "There is no key file at that path."],
    ["remote list failed: [SFTP(3)] permission denied", false, "The connection failed."],
  ])("%s", (message, answered, sentence) => {
    expect(failureSentence(message, { username: " ana ", host: " files.example.com ", answered })).toBe(
      sentence,
    );
  });
});
