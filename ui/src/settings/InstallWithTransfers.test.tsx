import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { SftpProfile } from "../bridge";
import { AppFrame } from "../frame/AppFrame";
import { STORAGE_KEYS } from "../storage";
import { listing } from "../test/entries";
import { installShell } from "../test/shell";

const KEY = "SHA256:keykeykeykeykeykeykeykeykeykeykeykeykeykey0";
const SERVER = { host: "files.example.com", port: 22, username: "ana", expectedFingerprint: KEY };

it("keeps Install update disabled and says why while a transfer is in the queue", async () => {
  localStorage.setItem(STORAGE_KEYS.welcome, "1");
  localStorage.setItem(STORAGE_KEYS.connectionProfile, JSON.stringify(SERVER));
  const shell = installShell({
    "shell:app_version": () => "0.3.2",
    local_home: () => "/home/ana",
    list_local: () => listing("/home/ana", { "a.txt": "file" }),
    check_desktop_update: () => "0.4.0",
    probe_host_key: (args) => {
      const { host, port } = args.profile as SftpProfile;
      return { host, port, keyType: "Ed25519", fingerprint: KEY, pinned: true };
    },
    list_remote: () => listing(".", { "notes.txt": "file" }),
    connect_server: () => listing(".", { "notes.txt": "file" }),
    disconnect_server: () => null,
    // The upload keeps running for the whole test.
    upload_file: () => new Promise(() => {}),
  });
  const user = userEvent.setup();
  render(<AppFrame />);
  const localPane = () => screen.getByRole("region", { name: "Local files" });

  await waitFor(() => expect(within(localPane()).getByRole("button", { name: "a.txt" })).toBeInTheDocument());
  await user.click(screen.getByRole("button", { name: "Quick Connect" }));
  await user.click(screen.getByRole("button", { name: "Connect" }));
  await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
  await user.click(within(localPane()).getByRole("button", { name: "a.txt" }));
  await user.click(screen.getByRole("button", { name: "Upload selected local file" }));
  await user.click(await screen.findByRole("button", { name: "Add to queue" }));
  await waitFor(() => expect(shell.callsOf("upload_file")).toHaveLength(1));

  await user.click(screen.getByRole("button", { name: /^Settings/ }));
  expect(screen.getByRole("button", { name: "Install update" })).toBeDisabled();
  expect(screen.getByText("Finish pending file operations before installing.")).toBeInTheDocument();
});
