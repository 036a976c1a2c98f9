import { STORAGE_KEYS } from "./keys";
import { loadServers, storeServers, type SavedServer } from "./servers";

const stored = () => JSON.parse(localStorage.getItem(STORAGE_KEYS.servers) ?? "null") as unknown;

describe("the saved servers", () => {
  beforeEach(() => localStorage.clear());

  it("take in the single server of earlier versions once, with its method unknown, and drop the old key", () => {
    localStorage.setItem(
      STORAGE_KEYS.connectionProfile,
      JSON.stringify({
        host: "files.example.com",
        port: 2222,
        username: "ana",
        expectedFingerprint: "SHA256:k",
      }),
    );
    const [server, ...others] = loadServers();
    expect(others).toEqual([]);
    expect(server).toMatchObject({
      label: "files.example.com",
      host: "files.example.com",
      port: 2222,
      username: "ana",
      expectedFingerprint: "SHA256:k",
      signIn: "agent",
    });
    expect(localStorage.getItem(STORAGE_KEYS.connectionProfile)).toBeNull();
    expect(stored()).toEqual([server]);

    // Once: a later single profile (an older version run again) does not come back in.
    localStorage.setItem(STORAGE_KEYS.connectionProfile, JSON.stringify({ host: "other.example.com" }));
    storeServers([]);
    expect(loadServers()).toEqual([]);
  });

  it.each<[string, unknown, Partial<SavedServer>[]]>([
    ["nothing stored", null, []],
    ["not a list", { host: "a" }, []],
    [
      "entries without a host dropped, bad fields defaulted",
      [{ host: "" }, { host: "a.example.com", port: 0, signIn: "magic", label: " " }, 7],
      [{ host: "a.example.com", port: 22, signIn: "agent", label: "a.example.com", username: "" }],
    ],
  ])("read field by field: %s", (_, value, expected) => {
    localStorage.setItem(STORAGE_KEYS.servers, JSON.stringify(value));
    const servers = loadServers();
    expect(servers).toHaveLength(expected.length);
    expected.forEach((fields, index) => expect(servers[index]).toMatchObject(fields));
  });

  it("never store a secret or a key path, whatever the entries carry", () => {
    const server = {
      id: "s1",
      label: "Box",
      host: "box.example.com",
      port: 22,
      username: "ana",
      expectedFingerprint: "SHA256:k",
      signIn: "key",
      password: "secret",
      privateKeyPath: "/home/ana/.ssh/id",
      keyPassphrase: "kp",
    } as SavedServer;
    storeServers([server]);
    const text = localStorage.getItem(STORAGE_KEYS.servers) ?? "";
    for (const secret of ["secret", "/home/ana/.ssh/id", 'kp"', "password", "privateKeyPath"])
      expect(text).not.toContain(secret);
    expect(loadServers()).toEqual([
      {
        id: "s1",
        label: "Box",
        host: "box.example.com",
        port: 22,
        username: "ana",
        expectedFingerprint: "SHA256:k",
        signIn: "key",
      },
    ]);
  });
});
