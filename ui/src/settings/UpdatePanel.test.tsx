import { act, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { deferred, installShell } from "../test/shell";
import { UpdatePanel } from "./UpdatePanel";
import { useUpdateController, type UpdateController, type UpdateState } from "./useUpdateController";

const idle: UpdateState = {
  available: undefined,
  checking: false,
  installing: false,
  checked: true,
  error: "",
};

function panelWith(state: Partial<UpdateState>, busy: boolean) {
  installShell({});
  const controller: UpdateController = { ...idle, ...state, check: async () => {}, install: async () => {} };
  render(<UpdatePanel controller={controller} busy={busy} />);
}

const installButton = () => screen.queryByRole("button", { name: "Install update" });
const checkButton = () => screen.getByRole("button", { name: "Check for updates" });
const BLOCKED = "Finish pending file operations before installing.";

describe("the update panel's buttons", () => {
  it.each<
    [
      string,
      Partial<UpdateState>,
      boolean,
      { install: "absent" | "enabled" | "disabled"; check: boolean; blocked: boolean },
    ]
  >([
    ["nothing offered", {}, false, { install: "absent", check: true, blocked: false }],
    ["nothing offered while busy", {}, true, { install: "absent", check: true, blocked: false }],
    ["an update offered", { available: "0.4.0" }, false, { install: "enabled", check: true, blocked: false }],
    [
      "an update offered while busy",
      { available: "0.4.0" },
      true,
      { install: "disabled", check: true, blocked: true },
    ],
    [
      "an update offered while checking",
      { available: "0.4.0", checking: true },
      false,
      { install: "disabled", check: false, blocked: false },
    ],
    [
      "an update offered while installing",
      { available: "0.4.0", installing: true },
      false,
      { install: "disabled", check: false, blocked: false },
    ],
  ])("%s", (_, state, busy, expected) => {
    panelWith(state, busy);
    const install = installButton();
    if (expected.install === "absent") expect(install).not.toBeInTheDocument();
    else if (expected.install === "enabled") expect(install).toBeEnabled();
    else expect(install).toBeDisabled();
    if (expected.check) expect(checkButton()).toBeEnabled();
    else expect(checkButton()).toBeDisabled();
    expect(!!screen.queryByText(BLOCKED)).toBe(expected.blocked);
  });

  it("outside the shell says where updates come from and cannot check", () => {
    render(
      <UpdatePanel
        controller={{ ...idle, checked: false, check: async () => {}, install: async () => {} }}
        busy={false}
      />,
    );
    expect(screen.getByRole("status")).toHaveTextContent("Available in the installed desktop app.");
    expect(checkButton()).toBeDisabled();
  });
});

function LivePanel({ startBusy = false }: { startBusy?: boolean }) {
  const controller = useUpdateController();
  const [busy, setBusy] = useState(startBusy);
  return (
    <>
      <button type="button" onClick={() => void controller.check()}>
        test: check
      </button>
      <button type="button" onClick={() => setBusy(!busy)}>
        test: toggle busy
      </button>
      <UpdatePanel controller={controller} busy={busy} />
    </>
  );
}

async function offerUpdate(install: () => unknown) {
  const shell = installShell({ check_desktop_update: () => "0.4.0", install_desktop_update: install });
  const user = userEvent.setup();
  render(<LivePanel />);
  await user.click(screen.getByRole("button", { name: "test: check" }));
  expect(await screen.findByText("Vellart 0.4.0 is available.")).toBeInTheDocument();
  await user.click(installButton()!);
  const dialog = screen.getByRole("dialog", { name: "Install Vellart 0.4.0?" });
  expect(dialog).toHaveTextContent(
    "Vellart will verify the signed update, install it and restart. Your preferences and saved locations will be kept.",
  );
  return { shell, user, dialog };
}

describe("the install dialog", () => {
  it("installs once however often it is pressed, and cannot be closed while installing", async () => {
    const installing = deferred<null>();
    const { shell, user, dialog } = await offerUpdate(() => installing.promise);
    const confirm = within(dialog).getByRole("button", { name: "Install and restart" });

    await user.click(confirm);
    await user.click(confirm);
    expect(within(dialog).getByText("Verifying and installing…")).toBeInTheDocument();
    expect(confirm).toBeDisabled();
    expect(within(dialog).getByRole("button", { name: "Later" })).toBeDisabled();
    await user.keyboard("{Escape}");
    await user.click(within(dialog).getByRole("button", { name: "Close dialog" }));
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    expect(screen.getAllByRole("status")[0]).toHaveTextContent("Verifying and installing the update…");

    await act(async () => installing.resolve(null));
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(shell.callsOf("install_desktop_update")).toEqual([{ version: "0.4.0" }]);
    expect(screen.getByRole("status")).toHaveTextContent("Vellart 0.4.0 is available.");
  });

  it("closes on a failed installation and shows its message as the status line", async () => {
    const { user, dialog } = await offerUpdate(() => {
      throw new Error("The update signature or signed version could not be verified.");
    });
    await user.click(within(dialog).getByRole("button", { name: "Install and restart" }));
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(screen.getByRole("status")).toHaveTextContent(
      "The update signature or signed version could not be verified.",
    );
    expect(installButton()).toBeEnabled();
  });

  it.each<[string, (user: ReturnType<typeof userEvent.setup>, dialog: HTMLElement) => Promise<void>]>([
    ["Later", (user, dialog) => user.click(within(dialog).getByRole("button", { name: "Later" }))],
    [
      "the close button",
      (user, dialog) => user.click(within(dialog).getByRole("button", { name: "Close dialog" })),
    ],
    ["Escape", (user) => user.keyboard("{Escape}")],
  ])("closes without installing by %s", async (_, close) => {
    const { shell, user, dialog } = await offerUpdate(() => null);
    await close(user, dialog);
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(shell.callsOf("install_desktop_update")).toEqual([]);
  });

  it("refuses to install while file operations are pending", async () => {
    const { shell, user, dialog } = await offerUpdate(() => null);
    await user.click(screen.getByRole("button", { name: "test: toggle busy", hidden: true }));
    const confirm = within(dialog).getByRole("button", { name: "Install and restart" });
    expect(confirm).toBeDisabled();
    await user.click(confirm);
    expect(shell.callsOf("install_desktop_update")).toEqual([]);
  });
});
