import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { AppFrame } from "../frame/AppFrame";
import { STORAGE_KEYS } from "../storage";
import { listing } from "../test/entries";
import { setSystemDark } from "../test/environment";
import { installShell } from "../test/shell";

const HOME = "/home/ana";
const CHECK_FAILED = "Couldn’t check for updates. Check your connection and try again.";

function startDesktop(handlers: Parameters<typeof installShell>[0] = {}) {
  localStorage.setItem(STORAGE_KEYS.welcome, "1");
  const shell = installShell({
    "shell:app_version": () => "0.3.2",
    local_home: () => HOME,
    list_local: () => listing(HOME, { ".profile": "file", "notes.txt": "file" }),
    check_desktop_update: () => null,
    ...handlers,
  });
  const user = userEvent.setup();
  render(<AppFrame />);
  return { shell, user };
}

async function openSettings(user: ReturnType<typeof userEvent.setup>) {
  await user.click(screen.getByRole("button", { name: /^Settings/ }));
  return screen.getByRole("heading", { name: "Settings", level: 1 });
}

const updateStatus = () => within(screen.getByRole("region", { name: "Updates" })).getByRole("status");
const badge = () => screen.queryByText("Update available");
const theme = () => document.documentElement.dataset.theme;

describe("the Settings view", () => {
  it("shows an update offered at start in the panel and as the sidebar badge, until a check fails", async () => {
    const answers: (() => string | null)[] = [
      () => "0.4.0",
      () => {
        throw new Error(CHECK_FAILED);
      },
      () => null,
    ];
    const { shell, user } = startDesktop({ check_desktop_update: () => answers.shift()!() });
    await waitFor(() => expect(badge()).toBeInTheDocument());
    await openSettings(user);
    expect(updateStatus()).toHaveTextContent("Vellart 0.4.0 is available.");
    expect(screen.getByRole("button", { name: "Install update" })).toBeEnabled();

    await user.click(screen.getByRole("button", { name: "Check for updates" }));
    await waitFor(() => expect(updateStatus()).toHaveTextContent(CHECK_FAILED));
    expect(badge()).not.toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Install update" })).not.toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Check for updates" })).toBeEnabled();

    await user.click(screen.getByRole("button", { name: "Check for updates" }));
    await waitFor(() => expect(updateStatus()).toHaveTextContent("You’re up to date."));
    expect(shell.callsOf("check_desktop_update")).toHaveLength(3);
  });

  it("applies the chosen appearance at once and keeps it; System follows the computer live", async () => {
    const { user } = startDesktop();
    await openSettings(user);
    const segment = (name: string) => screen.getByRole("button", { name });
    expect(segment("System")).toHaveAttribute("aria-pressed", "true");
    expect(theme()).toBe("light");

    act(() => setSystemDark(true));
    expect(theme()).toBe("dark");

    await user.click(segment("Light"));
    expect(theme()).toBe("light");
    expect(segment("Light")).toHaveAttribute("aria-pressed", "true");
    expect(segment("System")).toHaveAttribute("aria-pressed", "false");
    expect(localStorage.getItem(STORAGE_KEYS.theme)).toBe('"light"');
    act(() => setSystemDark(false));
    act(() => setSystemDark(true));
    expect(theme()).toBe("light");

    await user.click(segment("Dark"));
    act(() => setSystemDark(false));
    expect(theme()).toBe("dark");
    expect(localStorage.getItem(STORAGE_KEYS.theme)).toBe('"dark"');

    await user.click(segment("System"));
    expect(theme()).toBe("light");
  });

  it("shows hidden files in the Files view once the check box is ticked, and stores it", async () => {
    const { user } = startDesktop();
    await waitFor(() => expect(screen.getByRole("button", { name: "notes.txt" })).toBeInTheDocument());
    expect(screen.queryByRole("button", { name: ".profile" })).not.toBeInTheDocument();
    await openSettings(user);
    const box = screen.getByRole("checkbox", { name: "Show hidden files" });
    expect(box).not.toBeChecked();
    await user.click(box);
    expect(localStorage.getItem(STORAGE_KEYS.showHidden)).toBe("true");
    await user.click(screen.getByRole("button", { name: "Files" }));
    expect(screen.getByRole("button", { name: ".profile" })).toBeInTheDocument();
  });

  it("keeps modification times unless the check box is cleared, and stores the choice", async () => {
    const { user } = startDesktop();
    await openSettings(user);
    const box = screen.getByRole("checkbox", { name: "Keep modification times" });
    expect(box).toBeChecked();
    await user.click(box);
    expect(box).not.toBeChecked();
    expect(localStorage.getItem(STORAGE_KEYS.keepTimes)).toBe("false");
  });

  it("bookmarks a folder once however often it is added, and removes it", async () => {
    const { shell, user } = startDesktop({ "shell:choose_folder": () => "/data/photos" });
    await openSettings(user);
    const folders = () => screen.getByRole("region", { name: "Local folders" });
    await user.click(screen.getByRole("button", { name: "Add folder" }));
    await waitFor(() => expect(within(folders()).getAllByRole("listitem")).toHaveLength(1));
    await user.click(screen.getByRole("button", { name: "Add folder" }));
    await waitFor(() => expect(shell.callsOf("shell:choose_folder")).toHaveLength(2));

    const rows = within(folders()).getAllByRole("listitem");
    expect(rows).toHaveLength(1);
    expect(rows[0]).toHaveTextContent("photos/data/photos");
    expect(screen.getAllByRole("button", { name: "photos" })).toHaveLength(1);
    const stored = JSON.parse(localStorage.getItem(STORAGE_KEYS.places)!) as { path: string }[];
    expect(stored.map((place) => place.path)).toEqual(["/data/photos"]);

    await user.click(within(rows[0]!).getByRole("button", { name: "Remove" }));
    expect(within(folders()).queryAllByRole("listitem")).toHaveLength(0);
    expect(screen.queryByRole("button", { name: "photos" })).not.toBeInTheDocument();
    expect(localStorage.getItem(STORAGE_KEYS.places)).toBe("[]");
  });

  it("names the edition with the version and carries both fonts' licences in full", async () => {
    const { user } = startDesktop();
    await openSettings(user);
    await waitFor(() =>
      expect(screen.getByRole("region", { name: "Vellart Free" })).toHaveTextContent("0.3.2"),
    );

    const require = createRequire(import.meta.url);
    const shown = (family: string) =>
      within(screen.getByRole("region", { name: family })).getByText(/Copyright/).textContent;
    const licence = screen.getByText(/PREAMBLE/).textContent!;
    for (const [family, file] of [
      ["Figtree", "@fontsource-variable/figtree/LICENSE"],
      ["JetBrains Mono", "@fontsource-variable/jetbrains-mono/LICENSE"],
    ] as const) {
      expect(shown(family)! + licence).toBe(readFileSync(require.resolve(file), "utf8"));
    }
    expect(licence).toMatch(/^-+\nSIL OPEN FONT LICENSE Version 1\.1/);
  });

  it("outside the shell checks nothing and says where updates come from", async () => {
    const user = userEvent.setup();
    localStorage.setItem(STORAGE_KEYS.welcome, "1");
    render(<AppFrame />);
    await openSettings(user);
    expect(updateStatus()).toHaveTextContent("Available in the installed desktop app.");
    expect(screen.getByRole("button", { name: "Check for updates" })).toBeDisabled();
  });
});
