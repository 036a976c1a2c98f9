import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { SftpProfile } from "../bridge";
import { EMPTY_PROFILE } from "../storage";
import { entry } from "../test/entries";
import { deferred, installShell } from "../test/shell";
import { ConnectDialog } from "./ConnectDialog";

const SAVED_KEY = "SHA256:savedsavedsavedsavedsavedsavedsavedsaved0";
const NEW_KEY = "SHA256:newnewnewnewnewnewnewnewnewnewnewnewnew00";
const ROWS = [entry(".", "docs", "directory")];
const saved: SftpProfile = {
  host: "files.example.com",
  port: 22,
  username: "ana",
  expectedFingerprint: SAVED_KEY,
};

function server(offered: string, connectServer: (args: Record<string, unknown>) => unknown = () => ROWS) {
  return installShell({
    probe_host_key: (args) => {
      const { host, port } = args.profile as SftpProfile;
      return { host, port, keyType: "Ed25519", fingerprint: offered, pinned: false };
    },
    connect_server: connectServer,
  });
}

function open(current: SftpProfile) {
  const onConnected = vi.fn();
  const onMismatch = vi.fn();
  const onClose = vi.fn();
  render(
    <ConnectDialog saved={current} onClose={onClose} onConnected={onConnected} onMismatch={onMismatch} />,
  );
  return { onConnected, onMismatch, onClose, user: userEvent.setup() };
}

const button = (name: string) => screen.getByRole("button", { name });
const dialogTitle = () => screen.getByRole("heading", { level: 2 });

describe("the connect dialog's steps", () => {
  it("with nothing pinned shows the offered key and connects only once it is ticked as verified", async () => {
    const shell = server(NEW_KEY);
    const { user, onConnected, onMismatch } = open(EMPTY_PROFILE);
    expect(screen.getByRole("textbox", { name: "Host" })).toHaveFocus();
    expect(button("Connect")).toBeDisabled();
    await user.type(screen.getByRole("textbox", { name: "Host" }), " Files.example.com ");
    await user.type(screen.getByRole("textbox", { name: "Username" }), "ana");
    await user.click(screen.getByRole("radio", { name: "Password" }));
    await user.type(screen.getByLabelText("Session password"), "secret{Enter}");

    expect(await screen.findByRole("heading", { name: "Files.example.com:22" })).toHaveFocus();
    expect(dialogTitle()).toHaveTextContent("Verify this server");
    expect(screen.getByRole("group", { name: "Ed25519 · Offered fingerprint" })).toHaveTextContent(NEW_KEY);
    expect(shell.callsOf("probe_host_key")).toEqual([
      { profile: { host: "Files.example.com", port: 22, username: "", expectedFingerprint: "" } },
    ]);
    expect(shell.callsOf("connect_server")).toEqual([]);

    const trust = button("Trust and connect");
    expect(trust).toBeDisabled();
    await user.click(screen.getByRole("checkbox", { name: "I verified this fingerprint." }));
    await user.click(trust);
    const profile = {
      host: "Files.example.com",
      port: 22,
      username: "ana",
      expectedFingerprint: NEW_KEY,
      password: "secret",
    };
    expect(onConnected).toHaveBeenCalledWith(profile, ROWS, "password", "");
    expect(shell.callsOf("connect_server")).toEqual([{ profile }]);
    expect(onMismatch).not.toHaveBeenCalled();
  });

  it("with the saved key offered connects at once, without the trust step", async () => {
    const shell = server(SAVED_KEY);
    const { user, onConnected } = open(saved);
    await user.click(button("Connect"));
    expect(onConnected).toHaveBeenCalledWith(saved, ROWS, "agent", "");
    expect(shell.callsOf("probe_host_key")).toEqual([
      { profile: { host: "files.example.com", port: 22, username: "", expectedFingerprint: SAVED_KEY } },
    ]);
    expect(screen.queryByRole("checkbox")).toBeNull();
  });

  it("with another key offered disconnects at once and asks for a review before replacing the key", async () => {
    const shell = server(NEW_KEY);
    const { user, onConnected, onMismatch } = open(saved);
    await user.click(button("Connect"));
    expect(await screen.findByRole("heading", { name: "files.example.com:22" })).toHaveFocus();
    expect(onMismatch).toHaveBeenCalledTimes(1);
    expect(dialogTitle()).toHaveTextContent("Server host key changed");
    expect(screen.getByRole("group", { name: "Saved fingerprint" })).toHaveTextContent(SAVED_KEY);
    expect(screen.getByRole("group", { name: "Ed25519 · Offered fingerprint" })).toHaveTextContent(NEW_KEY);
    expect(screen.queryByRole("checkbox")).toBeNull();
    expect(screen.queryByRole("button", { name: "Replace key and connect" })).toBeNull();

    await user.click(button("Review replacement"));
    const box = screen.getByRole("checkbox", { name: "I verified this fingerprint." });
    expect(box).toHaveFocus();
    expect(button("Replace key and connect")).toBeDisabled();
    await user.click(box);
    await user.click(button("Replace key and connect"));
    expect(onConnected).toHaveBeenCalledWith({ ...saved, expectedFingerprint: NEW_KEY }, ROWS, "agent", "");
    expect(shell.callsOf("connect_server")).toHaveLength(1);
  });

  it("on another port pins nothing and shows the key for trust", async () => {
    server(SAVED_KEY);
    const { user, onMismatch } = open(saved);
    const port = screen.getByRole("spinbutton", { name: "Port" });
    await user.clear(port);
    expect(port).toHaveValue(null);
    expect(button("Connect")).toBeDisabled();
    await user.type(port, "2222{Enter}");
    expect(await screen.findByRole("heading", { name: "files.example.com:2222" })).toBeInTheDocument();
    expect(dialogTitle()).toHaveTextContent("Verify this server");
    expect(onMismatch).not.toHaveBeenCalled();
  });

  it("keeps the step it is in when the key cannot be read, leading with a sentence and the details", async () => {
    const unreachable = "could not connect to files.example.com:22: Connection refused (os error 111)";
    installShell({
      probe_host_key: () => {
        throw new Error(unreachable);
      },
    });
    const { user } = open({ ...saved, expectedFingerprint: "" });
    await user.click(button("Connect"));
    const alert = await screen.findByRole("alert");
    expect(alert).toHaveTextContent("Vellart could not reach files.example.com.");
    await user.click(screen.getByText("Details"));
    expect(screen.getByText(unreachable)).toBeVisible();
    expect(screen.getByRole("textbox", { name: "Host" })).toBeInTheDocument();
    expect(button("Connect")).toBeEnabled();
  });

  it("after a refused password keeps the verified key and lets the password be corrected in place", async () => {
    const refused =
      "Could not authenticate as ana (ssh agent: [Session(-39)] no auth sock variable; password: [Session(-18)] Authentication failed (username/password)). Choose your private key file in this profile — that is the usual fix.";
    const shell = server(NEW_KEY, (args) => {
      if ((args.profile as SftpProfile).password !== "right") throw new Error(refused);
      return ROWS;
    });
    const { user, onConnected } = open({ ...EMPTY_PROFILE, host: "files.example.com", username: "ana" });
    await user.click(screen.getByRole("radio", { name: "Password" }));
    await user.type(screen.getByLabelText("Session password"), "wrong{Enter}");
    await user.click(await screen.findByRole("checkbox", { name: "I verified this fingerprint." }));
    await user.click(button("Trust and connect"));

    expect(await screen.findByRole("alert")).toHaveTextContent("The server refused the password for ana.");
    expect(screen.getByText(refused)).toBeInTheDocument();
    expect(dialogTitle()).toHaveTextContent("Connect to a server");
    const password = screen.getByLabelText("Session password");
    await user.clear(password);
    await user.type(password, "right");
    await user.click(button("Connect"));
    // The key verified a moment ago is the pin now: no second trust step.
    await vi.waitFor(() =>
      expect(onConnected).toHaveBeenCalledWith(
        {
          host: "files.example.com",
          port: 22,
          username: "ana",
          expectedFingerprint: NEW_KEY,
          password: "right",
        },
        ROWS,
        "password",
        "",
      ),
    );
    expect(shell.callsOf("probe_host_key").at(-1)).toEqual({
      profile: { host: "files.example.com", port: 22, username: "", expectedFingerprint: NEW_KEY },
    });
    expect(screen.queryByRole("checkbox")).toBeNull();
  });

  it("shows the server's questions in its words, with echo as it asks, and answers them once", async () => {
    const signedIn = deferred<unknown>();
    const shell = installShell({
      probe_host_key: () => ({
        host: "files.example.com",
        port: 22,
        keyType: "Ed25519",
        fingerprint: SAVED_KEY,
        pinned: true,
      }),
      connect_server: () => signedIn.promise,
      answer_sign_in: () => null,
    });
    const { user, onConnected } = open(saved);
    await user.click(button("Connect"));
    await vi.waitFor(() => expect(shell.callsOf("connect_server")).toHaveLength(1));
    act(() =>
      shell.emit("vellart-sign-in-questions", {
        id: "7",
        name: "",
        instruction: "Enter the code from your authenticator.",
        prompts: [
          { text: "Verification code: ", echo: true },
          { text: "PIN: ", echo: false },
        ],
      }),
    );
    expect(await screen.findByText("Enter the code from your authenticator.")).toBeInTheDocument();
    expect(dialogTitle()).toHaveTextContent("Sign in to the server");
    const code = screen.getByRole("textbox", { name: "Verification code:" });
    expect(code).toHaveFocus();
    expect(screen.getByLabelText("PIN:")).toHaveAttribute("type", "password");
    await user.type(code, "424242");
    await user.type(screen.getByLabelText("PIN:"), "12{Enter}");
    expect(shell.callsOf("answer_sign_in")).toEqual([{ id: "7", answers: ["424242", "12"] }]);
    expect(screen.queryByRole("textbox", { name: "Verification code:" })).toBeNull();
    signedIn.resolve(ROWS);
    await vi.waitFor(() => expect(onConnected).toHaveBeenCalledWith(saved, ROWS, "agent", ""));
  });

  it("declines the server's questions with Cancel", async () => {
    const signedIn = deferred<unknown>();
    const shell = installShell({
      probe_host_key: () => ({
        host: "files.example.com",
        port: 22,
        keyType: "Ed25519",
        fingerprint: SAVED_KEY,
        pinned: true,
      }),
      connect_server: () => signedIn.promise,
      answer_sign_in: () => null,
    });
    const { user } = open(saved);
    await user.click(button("Connect"));
    await vi.waitFor(() => expect(shell.callsOf("connect_server")).toHaveLength(1));
    act(() =>
      shell.emit("vellart-sign-in-questions", {
        id: "8",
        name: "",
        instruction: "",
        prompts: [{ text: "Code:", echo: true }],
      }),
    );
    await user.click(await screen.findByRole("button", { name: "Cancel" }));
    expect(shell.callsOf("answer_sign_in")).toEqual([{ id: "8", answers: null }]);
    signedIn.reject(
      new Error(
        "Could not authenticate as ana (ssh agent: x; keyboard-interactive: sign-in was cancelled). Choose…",
      ),
    );
    expect(await screen.findByRole("alert")).toHaveTextContent("Signing in was cancelled.");
  });

  it("refuses to close while working, and puts the key chosen with Browse for key… in the field", async () => {
    let answer: (rows: unknown) => void = () => {};
    installShell({
      "shell:open_files": (args) => {
        expect(args).toEqual({ multiple: false, archive: false });
        return ["/home/ana/.ssh/id_ed25519"];
      },
      probe_host_key: () => ({
        host: "files.example.com",
        port: 22,
        keyType: "Ed25519",
        fingerprint: SAVED_KEY,
        pinned: true,
      }),
      connect_server: () => new Promise((resolve) => (answer = resolve)),
    });
    const { user, onClose, onConnected } = open(saved);
    await user.click(screen.getByRole("radio", { name: "Private key file" }));
    await user.click(button("Browse for key…"));
    expect(screen.getByRole("textbox", { name: "Key file" })).toHaveValue("/home/ana/.ssh/id_ed25519");
    await user.type(screen.getByLabelText("Key passphrase, if required"), "kp");
    await user.click(button("Connect"));
    expect(await screen.findByRole("button", { name: "Connecting…" })).toBeDisabled();
    expect(button("Cancel")).toBeDisabled();
    await user.keyboard("{Escape}");
    await user.click(button("Close dialog"));
    expect(onClose).not.toHaveBeenCalled();
    answer(ROWS);
    await vi.waitFor(() =>
      expect(onConnected).toHaveBeenCalledWith(
        { ...saved, privateKeyPath: "/home/ana/.ssh/id_ed25519", keyPassphrase: "kp" },
        ROWS,
        "key",
        "",
      ),
    );
  });
});
