import type { HostKeyProbe, SftpProfile } from "../bridge";

/** The "Sign in with" choice. */
export type SignInMethod = "agent" | "key" | "password";

/** Same host (trimmed, any letter case) and same port; the user name does not matter. */
export function sameServer(a: SftpProfile, b: SftpProfile): boolean {
  return a.host.trim().toLowerCase() === b.host.trim().toLowerCase() && a.port === b.port;
}

/** The fingerprint the server must offer: the saved one when the form names the saved server. */
export function pinnedFingerprint(saved: SftpProfile, form: SftpProfile): string {
  return sameServer(saved, form) ? saved.expectedFingerprint.trim() : "";
}

/** A probe answered with a key other than the pinned one. */
export function keyChanged(probe: HostKeyProbe | undefined, pinned: string): boolean {
  return probe !== undefined && pinned !== "" && probe.fingerprint !== pinned;
}

export function isPort(port: number): boolean {
  return Number.isInteger(port) && port >= 1 && port <= 65535;
}

export function formValid(form: SftpProfile): boolean {
  return form.host.trim() !== "" && form.username.trim() !== "" && isPort(form.port);
}

/** The method the dialog opens with: the one the current profile was signed in with, else the agent. */
export function initialMethod(profile: SftpProfile): SignInMethod {
  if (profile.privateKeyPath) return "key";
  if (profile.password) return "password";
  return "agent";
}

/** What "probe_host_key" is sent: the key is checked before any user name or secret leaves. */
export function probeProfile(form: SftpProfile, pinned: string): SftpProfile {
  return { host: form.host.trim(), port: form.port, username: "", expectedFingerprint: pinned };
}

/** The profile to sign in with: only the chosen method's fields go with it. */
export function buildProfile(form: SftpProfile, method: SignInMethod, fingerprint: string): SftpProfile {
  const profile: SftpProfile = {
    host: form.host.trim(),
    port: form.port,
    username: form.username.trim(),
    expectedFingerprint: fingerprint,
  };
  if (method === "password") profile.password = form.password ?? "";
  if (method === "key") {
    profile.privateKeyPath = form.privateKeyPath ?? "";
    profile.keyPassphrase = form.keyPassphrase ?? "";
  }
  return profile;
}
