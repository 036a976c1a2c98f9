import type { SftpProfile } from "../bridge";
import { randomId } from "../shared/randomId";
import { STORAGE_KEYS } from "./keys";
import { readStored, writeStored } from "./storage";

/** How a saved server signs in; the secret itself is never saved. */
export type SavedSignIn = "agent" | "key" | "password";

/** One saved server: what is needed to find it again and check its key, never a secret or a key path. */
export interface SavedServer {
  id: string;
  label: string;
  host: string;
  port: number;
  username: string;
  expectedFingerprint: string;
  signIn: SavedSignIn;
}

const SIGN_IN_METHODS: readonly SavedSignIn[] = ["agent", "key", "password"];

function isText(value: unknown): value is string {
  return typeof value === "string";
}

function isPort(value: unknown): value is number {
  return Number.isInteger(value) && (value as number) >= 1 && (value as number) <= 65535;
}

function asRecord(value: unknown): Record<string, unknown> {
  return typeof value === "object" && value !== null ? (value as Record<string, unknown>) : {};
}

/** A stored entry field by field, as the earlier single server was read: one without a host is dropped, a missing or bad port is 22. */
function readServer(value: unknown): SavedServer | undefined {
  const record = asRecord(value);
  if (!isText(record.host) || record.host.trim() === "") return undefined;
  const signIn = SIGN_IN_METHODS.find((method) => method === record.signIn) ?? "agent";
  return {
    id: isText(record.id) && record.id !== "" ? record.id : randomId(),
    label: isText(record.label) && record.label.trim() !== "" ? record.label : record.host,
    host: record.host,
    port: isPort(record.port) ? record.port : 22,
    username: isText(record.username) ? record.username : "",
    expectedFingerprint: isText(record.expectedFingerprint) ? record.expectedFingerprint : "",
    signIn,
  };
}

/**
 * The saved servers, in the order they were added. The first read after an update moves the single
 * server the earlier storage held into the list, once; its old key is removed then.
 */
export function loadServers(): SavedServer[] {
  const stored = localStorage.getItem(STORAGE_KEYS.servers);
  if (stored === null) {
    const old = readServer(readStored<unknown>(STORAGE_KEYS.connectionProfile, null));
    const servers = old ? [old] : [];
    storeServers(servers);
    localStorage.removeItem(STORAGE_KEYS.connectionProfile);
    return servers;
  }
  const list = readStored<unknown>(STORAGE_KEYS.servers, []);
  const servers = (Array.isArray(list) ? list : []).map(readServer);
  return servers.filter((server): server is SavedServer => server !== undefined);
}

/** Writes the list; each entry only with its own fields, so nothing else can reach storage. */
export function storeServers(servers: readonly SavedServer[]): void {
  writeStored(
    STORAGE_KEYS.servers,
    servers.map(({ id, label, host, port, username, expectedFingerprint, signIn }) => ({
      id,
      label,
      host,
      port,
      username,
      expectedFingerprint,
      signIn,
    })),
  );
}

/** The profile a saved server connects with, before a secret is added. */
export function profileOf(server: SavedServer): SftpProfile {
  const { host, port, username, expectedFingerprint } = server;
  return { host, port, username, expectedFingerprint };
}
