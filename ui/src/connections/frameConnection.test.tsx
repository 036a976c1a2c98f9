import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { FileEntry, SftpProfile } from "../bridge";
import { AppFrame } from "../frame/AppFrame";
import { STORAGE_KEYS } from "../storage";
import { listing } from "../test/entries";
import { deferred, installShell, type Deferred } from "../test/shell";

const KEY = "SHA256:keykeykeykeykeykeykeykeykeykeykeykeykeykey0";
const HOME = "/home/ana";
const START = listing(".", { docs: "directory", "notes.txt": "file" });
const DOCS = listing("./docs", { "plan.odt": "file" });
// The server's start folder by its absolute path, as the pane lists it once connected.
const SERVER_HOME = "/srv/ana";
const HOME_ROWS = listing(SERVER_HOME, { docs: "directory", "notes.txt": "file" });
const HOME_DOCS = listing(`${SERVER_HOME}/docs`, { "plan.odt": "file" });

type User = ReturnType<typeof userEvent.setup>;

interface Server {
  /** Answers of "list_remote" held back by the test, by path. */
  held: Map<string, Deferred<FileEntry[]>>;
  hold: (path: string) => Deferred<FileEntry[]>;
}

function start(saved?: object): { shell: ReturnType<typeof installShell>; server: Server; user: User } {
  localStorage.setItem(STORAGE_KEYS.welcome, "1");
  if (saved) localStorage.setItem(STORAGE_KEYS.connectionProfile, JSON.stringify(saved));
  const held = new Map<string, Deferred<FileEntry[]>>();
  const server: Server = {
    held,
    hold: (path) => {
      const answer = deferred<FileEntry[]>();
      held.set(path, answer);
      return answer;
    },
  };
  const shell = installShell({
    "shell:app_version": () => "0.3.2",
    local_home: () => HOME,
    list_local: () => listing(HOME, { "a.txt": "file" }),
    probe_host_key: (args) => {
      const { host, port } = args.profile as SftpProfile;
      return { host, port, keyType: "Ed25519", fingerprint: KEY, pinned: false };
    },
    connect_server: (args) => remoteFolder({ ...args, path: "." }),
    disconnect_server: () => null,
    remote_home: () => SERVER_HOME,
    list_remote: (args) => remoteFolder(args),
  });
  function remoteFolder(args: Record<string, unknown>) {
    const path = args.path as string;
    const answer = held.get(path);
    if (answer) {
      held.delete(path);
      return answer.promise;
    }
    if (path === ".") return START;
    if (path === "./docs") return DOCS;
    if (path === SERVER_HOME) return HOME_ROWS;
    if (path === `${SERVER_HOME}/docs`) return HOME_DOCS;
    throw new Error(`remote list failed: [SFTP(2)] no such file`);
  }
  render(<AppFrame />);
  return { shell, server, user: userEvent.setup() };
}

const savedServers = () => JSON.parse(localStorage.getItem(STORAGE_KEYS.servers) ?? "[]") as unknown[];
const remotePane = () => screen.getByRole("region", { name: "Remote files" });
const remoteNames = () =>
  within(remotePane())
    .queryAllByRole("row")
    .slice(1)
    .map((row) => within(row).getByRole("button").textContent);

async function connectWithPassword(user: User, password = "secret", { opened = false } = {}) {
  if (!opened) await user.click(screen.getByRole("button", { name: "Quick Connect" }));
  const host = screen.getByRole("textbox", { name: "Host" });
  await user.clear(host);
  await user.type(host, "files.example.com");
  const name = screen.getByRole("textbox", { name: "Username" });
  await user.clear(name);
  await user.type(name, "ana");
  await user.click(screen.getByRole("radio", { name: "Password" }));
  await user.type(screen.getByLabelText("Session password"), `${password}{Enter}`);
  await user.click(await screen.findByRole("checkbox", { name: "I verified this fingerprint." }));
  await user.click(screen.getByRole("button", { name: "Trust and connect" }));
}

describe("the frame's connection", () => {
  it("adopts the profile only after the listing answered, and stores no secret", async () => {
    const { user, server, shell } = start();
    const listing = server.hold(".");
    await connectWithPassword(user);
    expect(savedServers()).toEqual([]);
    expect(within(remotePane()).getByText("No server connected")).toBeInTheDocument();

    listing.resolve(START);
    await waitFor(() => expect(remoteNames()).toEqual(["docs", "notes.txt"]));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(within(remotePane()).getByRole("heading", { name: "Server home" })).toBeInTheDocument();
    expect(screen.getByRole("status")).toHaveTextContent(
      "Connected to files.example.com · host key verified",
    );
    expect(screen.getByRole("banner")).toHaveTextContent("Files/files.example.com");
    expect(savedServers()).toStrictEqual([
      {
        id: expect.any(String),
        label: "files.example.com",
        host: "files.example.com",
        port: 22,
        username: "ana",
        expectedFingerprint: KEY,
        signIn: "password",
      },
    ]);

    // the start folder is listed again by its absolute path
    await waitFor(() =>
      expect(within(remotePane()).getByRole("navigation", { name: "Remote path" })).toHaveAttribute(
        "title",
        SERVER_HOME,
      ),
    );
    // every later remote command carries the full profile
    await user.dblClick(within(remotePane()).getByRole("button", { name: "docs" }));
    await waitFor(() => expect(remoteNames()).toEqual(["plan.odt"]));
    expect(shell.callsOf("list_remote").at(-1)).toEqual({
      profile: {
        host: "files.example.com",
        port: 22,
        username: "ana",
        expectedFingerprint: KEY,
        password: "secret",
      },
      path: `${SERVER_HOME}/docs`,
    });
  });

  it("stores nothing when signing in fails", async () => {
    const { user, server } = start();
    const refused = server.hold(".");
    refused.promise.catch(() => {});
    refused.reject(new Error("Could not authenticate as ana (password: [Session(-18)] denied)."));
    await connectWithPassword(user, "wrong");
    expect(await screen.findByRole("alert")).toHaveTextContent("Could not authenticate as ana");
    expect(screen.getByRole("alert")).toHaveTextContent("The server refused the password for ana.");
    expect(screen.getByLabelText("Session password")).toHaveValue("wrong");
    expect(savedServers()).toEqual([]);
  });

  it("on disconnect drops the secrets and the key path; the next dialog keeps the method", async () => {
    const { user, shell } = start({
      host: "files.example.com",
      port: 22,
      username: "ana",
      expectedFingerprint: KEY,
    });
    await user.click(screen.getByRole("button", { name: "Quick Connect" }));
    await user.click(screen.getByRole("radio", { name: "Private key file" }));
    await user.type(screen.getByRole("textbox", { name: "Key file" }), "/home/ana/.ssh/id_ed25519");
    await user.type(screen.getByLabelText("Key passphrase, if required"), "kp{Enter}");
    await waitFor(() => expect(remoteNames()).toEqual(["docs", "notes.txt"]));

    // reopening while connected keeps the method and what was typed
    await user.click(screen.getByRole("button", { name: "Quick Connect" }));
    expect(screen.getByRole("radio", { name: "Private key file" })).toBeChecked();
    expect(screen.getByRole("textbox", { name: "Key file" })).toHaveValue("/home/ana/.ssh/id_ed25519");
    await user.click(screen.getByRole("button", { name: "Cancel" }));

    await user.click(screen.getByRole("button", { name: "Connections" }));
    expect(screen.getByText("Connected")).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Disconnect" }));
    expect(screen.getByText("Disconnected")).toBeInTheDocument();
    expect(shell.callsOf("disconnect_server")).toHaveLength(1);
    await user.click(screen.getByRole("button", { name: "Connect" }));
    expect(screen.getByRole("radio", { name: "Private key file" })).toBeChecked();
    expect(screen.getByRole("textbox", { name: "Key file" })).toHaveValue("");
    expect(screen.getByLabelText("Key passphrase, if required")).toHaveValue("");
    await user.click(screen.getByRole("button", { name: "Cancel" }));

    await user.click(screen.getByRole("button", { name: "Files" }));
    expect(within(remotePane()).getByText("No server connected")).toBeInTheDocument();
    expect(shell.callsOf("connect_server")).toHaveLength(1);
    expect(shell.callsOf("list_remote").map((call) => call.path)).toEqual([SERVER_HOME]);
  });

  it("forgets the saved server only when confirmed", async () => {
    const { user } = start({
      host: "files.example.com",
      port: 2222,
      username: "ana",
      expectedFingerprint: KEY,
    });
    await user.click(screen.getByRole("button", { name: "Connections" }));
    const card = screen.getByRole("listitem", { name: "files.example.com" });
    expect(card).toHaveTextContent("ana@files.example.com:2222");
    expect(card).toHaveTextContent(KEY);
    await user.click(within(card).getByRole("button", { name: "Forget server" }));
    const dialog = screen.getByRole("dialog", { name: "Forget this server?" });
    expect(dialog).toHaveTextContent(
      "Remove the saved profile and trusted fingerprint for files.example.com. You will need to verify the key again.",
    );
    await user.click(within(dialog).getByRole("button", { name: "Cancel" }));
    expect(savedServers()).toHaveLength(1);

    await user.click(within(card).getByRole("button", { name: "Forget server" }));
    await user.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Forget server" }));
    expect(savedServers()).toEqual([]);
    expect(localStorage.getItem(STORAGE_KEYS.connectionProfile)).toBeNull();
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(screen.getByRole("button", { name: "Add a server" })).toBeEnabled();
    expect(
      screen.getByText(
        "Add a server to browse its files. Vellart asks you to verify its fingerprint before connecting.",
      ),
    ).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "files.example.com" })).toBeNull();
  });

  it("browses the server in the remote pane: Enter, parent, refresh, and the transfer buttons' rules", async () => {
    const { user, shell } = start({
      host: "files.example.com",
      port: 22,
      username: "ana",
      expectedFingerprint: KEY,
    });
    const upload = screen.getByRole("button", { name: "Upload selected local file" });
    const download = screen.getByRole("button", { name: "Download selected remote file" });
    await waitFor(() =>
      expect(within(screen.getByRole("region", { name: "Local files" })).getAllByRole("row")).toHaveLength(2),
    );
    await user.click(
      within(screen.getByRole("region", { name: "Local files" })).getByRole("button", { name: "a.txt" }),
    );
    expect(upload).toBeDisabled();

    await user.click(screen.getByRole("button", { name: "Quick Connect" }));
    await user.click(screen.getByRole("button", { name: "Connect" }));
    await waitFor(() => expect(remoteNames()).toEqual(["docs", "notes.txt"]));
    // the start folder has its absolute path, and folders above it can be reached
    await waitFor(() =>
      expect(within(remotePane()).getByRole("navigation", { name: "Remote path" })).toHaveAttribute(
        "title",
        SERVER_HOME,
      ),
    );
    expect(within(remotePane()).getByRole("button", { name: "Parent remote folder" })).toBeEnabled();
    await user.click(
      within(screen.getByRole("region", { name: "Local files" })).getByRole("button", { name: "a.txt" }),
    );
    expect(upload).toBeEnabled();
    expect(download).toBeDisabled();
    await user.click(within(remotePane()).getByRole("button", { name: "notes.txt" }));
    expect(download).toBeEnabled();

    within(remotePane()).getByRole("button", { name: "docs" }).focus();
    await user.keyboard("{Enter}");
    await waitFor(() => expect(remoteNames()).toEqual(["plan.odt"]));
    expect(within(remotePane()).getByRole("heading", { name: "docs" })).toBeInTheDocument();
    expect(download).toBeDisabled();
    await user.click(within(remotePane()).getByRole("button", { name: "Refresh remote files" }));
    await user.click(within(remotePane()).getByRole("button", { name: "Parent remote folder" }));
    await waitFor(() => expect(remoteNames()).toEqual(["docs", "notes.txt"]));
    expect(within(remotePane()).getByRole("heading", { name: "Server home" })).toBeInTheDocument();
    expect(shell.callsOf("connect_server")).toHaveLength(1);
    expect(shell.callsOf("list_remote").map((call) => call.path)).toEqual([
      SERVER_HOME,
      `${SERVER_HOME}/docs`,
      `${SERVER_HOME}/docs`,
      SERVER_HOME,
    ]);

    await user.click(screen.getByRole("button", { name: "Connections" }));
    await user.click(screen.getByRole("button", { name: "Disconnect" }));
    await user.click(screen.getByRole("button", { name: "Files" }));
    expect(screen.getByRole("button", { name: "Upload selected local file" })).toBeDisabled();
  });

  it("saves the label typed in the dialog, shows it in the sidebar and lets Edit change it", async () => {
    const { user } = start();
    await user.click(screen.getByRole("button", { name: "+ Connect to a server" }));
    await user.type(screen.getByRole("textbox", { name: "Label" }), "Build box");
    await connectWithPassword(user, "secret", { opened: true });
    await waitFor(() => expect(remoteNames()).toEqual(["docs", "notes.txt"]));
    expect(screen.getByRole("button", { name: "Build box" })).toBeInTheDocument();

    await user.click(screen.getByRole("button", { name: "Connections" }));
    await user.click(
      within(screen.getByRole("listitem", { name: "Build box" })).getByRole("button", { name: "Edit" }),
    );
    const label = screen.getByRole("textbox", { name: "Label" });
    expect(label).toHaveValue("Build box");
    await user.clear(label);
    await user.type(label, "CI{Enter}");
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(savedServers()).toMatchObject([{ label: "CI", host: "files.example.com" }]);
    expect(screen.getByRole("button", { name: "CI" })).toBeInTheDocument();
  });

  it("keeps several servers: connecting to one changes no other and closes the previous session", async () => {
    const A = {
      id: "a",
      label: "Build box",
      host: "build.example.com",
      port: 22,
      username: "ci",
      expectedFingerprint: KEY,
      signIn: "agent",
    };
    const B = {
      id: "b",
      label: "Shared files",
      host: "files.example.com",
      port: 2222,
      username: "ana",
      expectedFingerprint: KEY,
      signIn: "agent",
    };
    localStorage.setItem(STORAGE_KEYS.servers, JSON.stringify([A, B]));
    const { user, shell } = start();
    await user.click(screen.getByRole("button", { name: "Build box" }));
    await user.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Connect" }));
    await waitFor(() => expect(remoteNames()).toEqual(["docs", "notes.txt"]));

    await user.click(screen.getByRole("button", { name: "Connections" }));
    const cards = screen.getAllByRole("listitem");
    expect(cards.map((card) => within(card).getByRole("heading").textContent)).toEqual([
      "Build box",
      "Shared files",
    ]);
    expect(within(cards[0]!).getByText("Connected")).toBeInTheDocument();
    await user.click(within(cards[1]!).getByRole("button", { name: "Connect" }));
    await user.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Connect" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());

    const profileA = { host: "build.example.com", port: 22, username: "ci", expectedFingerprint: KEY };
    expect(shell.callsOf("disconnect_server")).toEqual([{ profile: profileA }]);
    expect(shell.callsOf("connect_server").map((call) => (call.profile as SftpProfile).host)).toEqual([
      "build.example.com",
      "files.example.com",
    ]);
    expect(savedServers()).toEqual([A, B]);
    await user.click(screen.getByRole("button", { name: "Connections" }));
    const [first, second] = screen.getAllByRole("listitem");
    expect(within(first!).getByText("Disconnected")).toBeInTheDocument();
    expect(within(second!).getByText("Connected")).toBeInTheDocument();
  });

  it.each<[string, (user: User) => Promise<void>]>([
    ["Quick Connect", (user) => user.click(screen.getByRole("button", { name: "Quick Connect" }))],
    [
      "+ Connect to a server",
      (user) => user.click(screen.getByRole("button", { name: "+ Connect to a server" })),
    ],
    [
      "the remote pane",
      (user) => user.click(within(remotePane()).getByRole("button", { name: "Connect to a server" })),
    ],
    ["Ctrl+K", (user) => user.keyboard("{Control>}k{/Control}")],
  ])("opens the dialog from %s with the focus in Host", async (_, opener) => {
    const { user } = start();
    await opener(user);
    expect(screen.getByRole("dialog", { name: "Connect to a server" })).toBeInTheDocument();
    expect(screen.getByRole("textbox", { name: "Host" })).toHaveFocus();
  });
});
