import type { SftpProfile } from "../bridge";
import {
  buildProfile,
  formValid,
  initialMethod,
  keyChanged,
  pinnedFingerprint,
  sameServer,
} from "./connectRules";

const saved: SftpProfile = {
  host: "files.example.com",
  port: 22,
  username: "ana",
  expectedFingerprint: "SHA256:saved",
};
const typed = (fields: Partial<SftpProfile>): SftpProfile => ({
  ...saved,
  expectedFingerprint: "",
  ...fields,
});

describe("the saved server's pin", () => {
  it.each<[string, Partial<SftpProfile>, boolean]>([
    ["the same host and port", {}, true],
    ["the host in another case", { host: "Files.EXAMPLE.com" }, true],
    ["the host with spaces around it", { host: "  files.example.com \t" }, true],
    ["another user name", { username: "bo" }, true],
    ["another port", { port: 2222 }, false],
    ["another host", { host: "files.example.org" }, false],
  ])("%s is the same server: %s", (_, fields, same) => {
    expect(sameServer(saved, typed(fields))).toBe(same);
    expect(pinnedFingerprint(saved, typed(fields))).toBe(same ? "SHA256:saved" : "");
  });

  it("counts a key as changed only when something is pinned and the probe offers another", () => {
    const probe = { host: "h", port: 22, keyType: "Ed25519", fingerprint: "SHA256:new", pinned: false };
    expect(keyChanged(undefined, "SHA256:saved")).toBe(false);
    expect(keyChanged(probe, "")).toBe(false);
    expect(keyChanged(probe, "SHA256:new")).toBe(false);
    expect(keyChanged(probe, "SHA256:saved")).toBe(true);
  });
});

describe("the form", () => {
  it.each<[Partial<SftpProfile>, boolean]>([
    [{}, true],
    [{ host: "  " }, false],
    [{ username: " " }, false],
    [{ port: 0 }, false],
    [{ port: Number.NaN }, false],
    [{ port: 65536 }, false],
    [{ port: 22.5 }, false],
    [{ port: 1 }, true],
    [{ port: 65535 }, true],
  ])("%j is valid: %s", (fields, valid) => {
    expect(formValid(typed(fields))).toBe(valid);
  });

  it("opens with the method the profile was signed in with", () => {
    expect(initialMethod(saved)).toBe("agent");
    expect(initialMethod({ ...saved, password: "pw" })).toBe("password");
    expect(initialMethod({ ...saved, password: "pw", privateKeyPath: "/k" })).toBe("key");
  });

  it("sends only the chosen method's fields, with host and user name trimmed", () => {
    const form = typed({
      host: " h ",
      username: " ana ",
      password: " pw ",
      privateKeyPath: "/k",
      keyPassphrase: "kp",
    });
    const base = { host: "h", port: 22, username: "ana", expectedFingerprint: "SHA256:x" };
    expect(buildProfile(form, "agent", "SHA256:x")).toStrictEqual(base);
    expect(buildProfile(form, "password", "SHA256:x")).toStrictEqual({ ...base, password: " pw " });
    expect(buildProfile(form, "key", "SHA256:x")).toStrictEqual({
      ...base,
      privateKeyPath: "/k",
      keyPassphrase: "kp",
    });
  });
});
