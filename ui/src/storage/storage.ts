import type { SftpProfile } from "../bridge";
import { STORAGE_KEYS } from "./keys";

/**
 * Reads a JSON value. A missing key, text that is not JSON, and a stored null all give the fallback.
 * The value's type is not checked here: callers that need a shape check it themselves.
 */
export function readStored<T>(key: string, fallback: T): T {
  const text = localStorage.getItem(key) ?? "null";
  try {
    const value: unknown = JSON.parse(text);
    return value === null ? fallback : (value as T);
  } catch {
    return fallback;
  }
}

/** Stores a JSON value. A write the storage refuses is not guarded against. */
export function writeStored(key: string, value: unknown): void {
  localStorage.setItem(key, JSON.stringify(value));
}

export const EMPTY_PROFILE: SftpProfile = Object.freeze({
  host: "",
  port: 22,
  username: "",
  expectedFingerprint: "",
});

function isText(value: unknown): value is string {
  return typeof value === "string";
}

function isPort(value: unknown): value is number {
  return Number.isInteger(value) && (value as number) >= 1 && (value as number) <= 65535;
}

/** The saved server, field by field; a field that is missing or of the wrong kind takes its default. */
export function loadSavedProfile(): SftpProfile {
  const stored = readStored<unknown>(STORAGE_KEYS.connectionProfile, {});
  const record = (typeof stored === "object" && stored !== null ? stored : {}) as Record<string, unknown>;
  return {
    host: isText(record.host) ? record.host : "",
    port: isPort(record.port) ? record.port : 22,
    username: isText(record.username) ? record.username : "",
    expectedFingerprint: isText(record.expectedFingerprint) ? record.expectedFingerprint : "",
  };
}

/** Remembers the server: only its host, port, user name and pinned fingerprint, never a secret. */
export function storeSavedProfile(profile: SftpProfile): void {
  const { host, port, username, expectedFingerprint } = profile;
  writeStored(STORAGE_KEYS.connectionProfile, { host, port, username, expectedFingerprint });
}

export function removeSavedProfile(): void {
  localStorage.removeItem(STORAGE_KEYS.connectionProfile);
}

/** True once the welcome has been dismissed: any non-empty raw text counts. */
export function welcomeDismissed(): boolean {
  return (localStorage.getItem(STORAGE_KEYS.welcome) ?? "") !== "";
}

export function markWelcomeDismissed(): void {
  localStorage.setItem(STORAGE_KEYS.welcome, "1");
}
