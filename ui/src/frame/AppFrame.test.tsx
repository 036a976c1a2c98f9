import { readFileSync } from "node:fs";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { FileEntry } from "../bridge";
import { STORAGE_KEYS } from "../storage";
import { entry, listing } from "../test/entries";
import { startHomeListing } from "../files/homeListing";
import { setSystemDark } from "../test/environment";
import { deferred, installShell } from "../test/shell";
import { AppFrame } from "./AppFrame";

// The version the page is built with comes from the top-level VERSION file.
const BUILT_VERSION = readFileSync(`${import.meta.dirname}/../../../VERSION`, "utf8").trim();
const OUTSIDE = "Open the installed Vellart app to work with local files and SFTP servers.";
const HOME = "/home/ana";

const folders: Record<string, FileEntry[]> = {
  [HOME]: listing(HOME, {
    ".cache": "directory",
    Documents: "directory",
    ".profile": "file",
    "backup.tar.gz": "file",
    "notes.txt": "file",
    "link.zip": "symlink",
  }),
  "/home/ana/Documents": listing("/home/ana/Documents", { "plan.odt": "file" }),
  "/home": listing("/home", { ana: "directory" }),
  "/data/photos": listing("/data/photos", { "a.jpg": "file" }),
};

function listFolder({ path }: Record<string, unknown>) {
  const rows = folders[path as string];
  if (!rows) throw new Error(`Cannot open ${String(path)}: No such file or directory (os error 2)`);
  return rows;
}

function desktop(overrides: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  return installShell({
    "shell:app_version": () => "0.3.2",
    "shell:take_opened_file": () => null,
    local_home: () => HOME,
    check_desktop_update: () => null,
    list_local: listFolder,
    inspect_archive: () => ({
      format: "TAR.GZ",
      entries: [],
      unsafeEntries: 0,
      warningEntries: 0,
      totalBytes: 0,
      sha256: "",
    }),
    ...overrides,
  });
}

function dismissWelcomeBeforeStart() {
  localStorage.setItem(STORAGE_KEYS.welcome, "1");
}

const localPane = () => screen.getByRole("region", { name: "Local files" });
const remotePane = () => screen.getByRole("region", { name: "Remote files" });
const rowNames = (pane: HTMLElement) =>
  within(pane)
    .queryAllByRole("row")
    .slice(1)
    .map((row) => within(row).getByRole("button").textContent);
const logLine = () => screen.getByRole("status");
/** The commands a start makes: the home rows (unless the document brought them), then the version and the update check. */
const HOME_ROW_CALLS = ["local_home", "list_local"];
const CALLS_AFTER_THE_ROWS = ["shell:app_version", "check_desktop_update"];
/** The calls in order, but for the question whether a file was handed to the application from outside,
 * which the frame asks whenever it is idle (useOpenedFiles.test.tsx), and the queue's one question
 * which transfers the back end runs (useTransferQueue.test.tsx). */
const calledNames = (shell: ReturnType<typeof desktop>) =>
  shell.calls
    .map(([name]) => name)
    .filter((name) => name !== "shell:take_opened_file" && name !== "running_transfers");

async function startWithHome() {
  dismissWelcomeBeforeStart();
  const shell = desktop();
  render(<AppFrame />);
  await waitFor(() =>
    expect(rowNames(localPane())).toEqual(["Documents", "backup.tar.gz", "notes.txt", "link.zip"]),
  );
  return shell;
}

describe("start-up", () => {
  it("in the shell lists the home folder first, then asks for the version and checks for an update", async () => {
    const shell = await startWithHome();
    const pane = localPane();
    expect(within(pane).getByRole("heading", { name: "ana" })).toBeInTheDocument();
    expect(within(pane).getByRole("navigation", { name: "Local path" })).toHaveAttribute("title", HOME);
    expect(within(pane).getByText("4 items")).toBeInTheDocument();
    expect(screen.getByText("Local workspace 0.3.2")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Home folder" })).toBeInTheDocument();
    expect(logLine()).toHaveTextContent("Ready");
    await waitFor(() => expect(calledNames(shell)).toEqual([...HOME_ROW_CALLS, ...CALLS_AFTER_THE_ROWS]));
  });

  it("draws the home rows in its first render when they came in before it, and lists the folder once", async () => {
    dismissWelcomeBeforeStart();
    const shell = desktop();
    await startHomeListing();
    render(<AppFrame />);
    expect(rowNames(localPane())).toEqual(["Documents", "backup.tar.gz", "notes.txt", "link.zip"]);
    expect(within(localPane()).getByRole("heading", { name: "ana" })).toBeInTheDocument();
    await waitFor(() => expect(calledNames(shell)).toEqual([...HOME_ROW_CALLS, ...CALLS_AFTER_THE_ROWS]));
  });

  describe("with the home listing the shell put into the document", () => {
    const placeStartListing = (text: string) => {
      const element = document.createElement("script");
      element.type = "application/json";
      element.id = "vellart-start-listing";
      element.textContent = text;
      document.head.append(element);
    };
    afterEach(() => document.getElementById("vellart-start-listing")?.remove());

    it("draws those rows in its first render and never asks for them", async () => {
      dismissWelcomeBeforeStart();
      const shell = desktop();
      placeStartListing(JSON.stringify({ home: HOME, rows: folders[HOME] }));
      await startHomeListing();
      render(<AppFrame />);
      expect(rowNames(localPane())).toEqual(["Documents", "backup.tar.gz", "notes.txt", "link.zip"]);
      expect(within(localPane()).getByRole("heading", { name: "ana" })).toBeInTheDocument();
      expect(document.getElementById("vellart-start-listing")).toBeNull();
      await waitFor(() => expect(calledNames(shell)).toEqual(CALLS_AFTER_THE_ROWS));
    });

    it.each([
      ["text that is not JSON", "{"],
      ["JSON of another shape", JSON.stringify({ home: HOME, rows: "none" })],
    ])("asks for the home folder and its rows when it holds %s", async (_case, text) => {
      dismissWelcomeBeforeStart();
      const shell = desktop();
      placeStartListing(text);
      await startHomeListing();
      render(<AppFrame />);
      expect(await within(localPane()).findByRole("heading", { name: "ana" })).toBeInTheDocument();
      expect(rowNames(localPane())).toEqual(["Documents", "backup.tar.gz", "notes.txt", "link.zip"]);
      await waitFor(() => expect(calledNames(shell)).toEqual([...HOME_ROW_CALLS, ...CALLS_AFTER_THE_ROWS]));
    });
  });

  it("in a browser makes no calls, shows no home folder, and ends back-end actions in the alert", async () => {
    const user = userEvent.setup();
    render(<AppFrame />);
    expect(screen.getByRole("dialog", { name: "What would you like to do first?" })).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Browse local files" }));

    expect(screen.getByText(`Local workspace ${BUILT_VERSION}`)).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Home folder" })).not.toBeInTheDocument();
    expect(within(localPane()).getByText("Open a folder to browse local files.")).toBeInTheDocument();
    expect(within(localPane()).getByText("Choose a local folder")).toBeInTheDocument();

    await user.click(within(localPane()).getByRole("button", { name: "Choose folder" }));
    expect(screen.getByRole("alert")).toHaveTextContent(OUTSIDE);
    expect(logLine()).toHaveTextContent(OUTSIDE);
  });

  it("shows the version the shell answers in place of the one it was built with", async () => {
    dismissWelcomeBeforeStart();
    desktop({ "shell:app_version": () => "9.8.7" });
    render(<AppFrame />);
    expect(await screen.findByText("Local workspace 9.8.7")).toBeInTheDocument();
  });

  it("keeps the home folder but does not list it over a folder the user opened first", async () => {
    dismissWelcomeBeforeStart();
    localStorage.setItem(
      STORAGE_KEYS.places,
      JSON.stringify([{ id: "p", label: "photos", path: "/data/photos" }]),
    );
    const home = deferred<string>();
    const shell = desktop({ local_home: () => home.promise });
    const user = userEvent.setup();
    render(<AppFrame />);

    await user.click(screen.getByRole("button", { name: "photos" }));
    await waitFor(() => expect(rowNames(localPane())).toEqual(["a.jpg"]));
    await act(async () => home.resolve(HOME));

    expect(screen.getByRole("button", { name: "Home folder" })).toBeInTheDocument();
    expect(rowNames(localPane())).toEqual(["a.jpg"]);
    expect(shell.callsOf("list_local")).toEqual([{ path: "/data/photos" }]);
  });

  it("drops a home listing that answers after a newer listing landed", async () => {
    dismissWelcomeBeforeStart();
    localStorage.setItem(
      STORAGE_KEYS.places,
      JSON.stringify([{ id: "p", label: "photos", path: "/data/photos" }]),
    );
    const homeRows = deferred<FileEntry[]>();
    desktop({ list_local: (args) => (args.path === HOME ? homeRows.promise : listFolder(args)) });
    const user = userEvent.setup();
    render(<AppFrame />);

    await waitFor(() => expect(screen.getByRole("button", { name: "Home folder" })).toBeInTheDocument());
    await user.click(screen.getByRole("button", { name: "photos" }));
    await waitFor(() => expect(rowNames(localPane())).toEqual(["a.jpg"]));
    await act(async () => homeRows.resolve(folders[HOME]!));

    expect(rowNames(localPane())).toEqual(["a.jpg"]);
    expect(within(localPane()).getByRole("heading", { name: "photos" })).toBeInTheDocument();
  });

  it("shows a failing home folder as an error notice", async () => {
    dismissWelcomeBeforeStart();
    desktop({
      local_home: () => {
        throw new Error("Home folder unavailable");
      },
    });
    render(<AppFrame />);
    expect(await screen.findByRole("alert")).toHaveTextContent("Home folder unavailable");
  });
});

describe("the welcome dialog", () => {
  it.each<[string | null, string | null, boolean]>([
    [null, null, true],
    ["", null, true],
    ["1", null, false],
    ["yes", null, false],
    [null, '{"host":"files.example.com"}', false],
    [null, '{"host":""}', true],
  ])("with marker %j and saved profile %j appears: %s", (marker, profile, appears) => {
    if (marker !== null) localStorage.setItem(STORAGE_KEYS.welcome, marker);
    if (profile !== null) localStorage.setItem(STORAGE_KEYS.connectionProfile, profile);
    render(<AppFrame />);
    expect(!!screen.queryByRole("dialog", { name: "What would you like to do first?" })).toBe(appears);
  });

  it("gives way to a file the application was started with, and comes back at the next start", async () => {
    const opened = ["/home/ana/backup.tar.gz"];
    desktop({ "shell:take_opened_file": () => opened.shift() ?? null });
    const { unmount } = render(<AppFrame />);
    await waitFor(() => expect(screen.getByRole("heading", { name: "backup.tar.gz" })).toBeInTheDocument());
    expect(
      screen.queryByRole("dialog", { name: "What would you like to do first?" }),
    ).not.toBeInTheDocument();
    unmount();
    render(<AppFrame />);
    expect(screen.getByRole("dialog", { name: "What would you like to do first?" })).toBeInTheDocument();
  });

  it.each<[string, (user: ReturnType<typeof userEvent.setup>) => Promise<void>]>([
    ["Browse local files", (user) => user.click(screen.getByRole("button", { name: "Browse local files" }))],
    ["the close button", (user) => user.click(screen.getByRole("button", { name: "Close dialog" }))],
    ["Escape", (user) => user.keyboard("{Escape}")],
    [
      "Connect to a server",
      (user) =>
        user.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Connect to a server" })),
    ],
  ])("is dismissed for good by %s", async (_, dismiss) => {
    const user = userEvent.setup();
    const { unmount } = render(<AppFrame />);
    const choice = screen.getByRole("button", { name: "Open an archive" });
    expect(choice).toHaveFocus();
    expect(choice).toHaveAccessibleDescription("Check its contents before extracting.");

    await dismiss(user);
    expect(
      screen.queryByRole("dialog", { name: "What would you like to do first?" }),
    ).not.toBeInTheDocument();
    expect(localStorage.getItem(STORAGE_KEYS.welcome)).toBe("1");
    unmount();
    render(<AppFrame />);
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });

  it("opens an archive chosen in the file dialog on the Archives view", async () => {
    const shell = desktop({ "shell:open_files": () => ["/home/ana/backup.tar.gz"] });
    const user = userEvent.setup();
    render(<AppFrame />);
    await user.click(screen.getByRole("button", { name: "Open an archive" }));
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(screen.getByRole("heading", { name: "Archives", level: 1 })).toBeVisible();
    expect(shell.callsOf("shell:open_files")).toEqual([{ multiple: false, archive: true }]);
  });
});

describe("the local pane", () => {
  it.each<[string, (user: ReturnType<typeof userEvent.setup>) => Promise<void>]>([
    [
      "a double click",
      (user) => user.dblClick(within(localPane()).getByRole("button", { name: "Documents" })),
    ],
    [
      "Enter on the name",
      async (user) => {
        within(localPane()).getByRole("button", { name: "Documents" }).focus();
        await user.keyboard("{Enter}");
      },
    ],
    [
      "Open folder",
      async (user) => {
        await user.click(within(localPane()).getByRole("button", { name: "Documents" }));
        await user.click(within(localPane()).getByRole("button", { name: "Open folder" }));
      },
    ],
  ])("opens a folder by %s", async (_, open) => {
    const shell = await startWithHome();
    const user = userEvent.setup();
    await open(user);
    await waitFor(() => expect(rowNames(localPane())).toEqual(["plan.odt"]));
    expect(within(localPane()).getByRole("heading", { name: "Documents" })).toBeInTheDocument();
    expect(shell.callsOf("list_local").at(-1)).toEqual({ path: "/home/ana/Documents" });
  });

  it("selects by click, marks the name pressed, and opens nothing with Enter on a file", async () => {
    const shell = await startWithHome();
    const user = userEvent.setup();
    const notes = within(localPane()).getByRole("button", { name: "notes.txt" });
    await user.click(notes);
    expect(notes).toHaveAttribute("aria-pressed", "true");
    expect(within(localPane()).queryByRole("button", { name: "Open folder" })).not.toBeInTheDocument();
    await user.keyboard("{Enter}");
    await user.dblClick(notes);
    expect(shell.callsOf("list_local")).toHaveLength(1);
    expect(shell.callsOf("shell:open_files")).toHaveLength(0);
  });

  it("climbs to the parent and refreshes the shown folder", async () => {
    const shell = await startWithHome();
    const user = userEvent.setup();
    await user.click(within(localPane()).getByRole("button", { name: "Refresh local files" }));
    await waitFor(() => expect(shell.callsOf("list_local")).toHaveLength(2));
    expect(shell.callsOf("list_local")[1]).toEqual({ path: HOME });

    await user.click(within(localPane()).getByRole("button", { name: "Parent local folder" }));
    await waitFor(() => expect(rowNames(localPane())).toEqual(["ana"]));
    expect(within(localPane()).getByRole("heading", { name: "home" })).toBeInTheDocument();
  });

  it("keeps its folder, rows and selection when a listing fails, and shows the message", async () => {
    await startWithHome();
    delete folders["/home/ana/Documents"];
    const user = userEvent.setup();
    try {
      // the double click's first click selects the folder
      await user.dblClick(within(localPane()).getByRole("button", { name: "Documents" }));
      const message = "Cannot open /home/ana/Documents: No such file or directory (os error 2)";
      expect(await screen.findByRole("alert")).toHaveTextContent(message);
      expect(logLine()).toHaveTextContent(message);
      expect(rowNames(localPane())).toEqual(["Documents", "backup.tar.gz", "notes.txt", "link.zip"]);
      expect(within(localPane()).getByRole("button", { name: "Documents" })).toHaveAttribute(
        "aria-pressed",
        "true",
      );
      expect(within(localPane()).getByRole("heading", { name: "ana" })).toBeInTheDocument();

      await user.click(screen.getByRole("button", { name: "Dismiss error" }));
      expect(screen.queryByRole("alert")).not.toBeInTheDocument();
      expect(logLine()).toHaveTextContent("Ready");
    } finally {
      folders["/home/ana/Documents"] = listing("/home/ana/Documents", { "plan.odt": "file" });
    }
  });

  it("refuses a second listing while one runs and disables the pane's buttons", async () => {
    dismissWelcomeBeforeStart();
    const documents = deferred<FileEntry[]>();
    const shell = desktop({
      list_local: (args) => (args.path === "/home/ana/Documents" ? documents.promise : listFolder(args)),
    });
    const user = userEvent.setup();
    render(<AppFrame />);
    await waitFor(() => expect(rowNames(localPane())).toHaveLength(4));

    await user.dblClick(within(localPane()).getByRole("button", { name: "Documents" }));
    expect(logLine()).toHaveTextContent("Opening folder");
    expect(within(localPane()).getByRole("button", { name: "Refresh local files" })).toBeDisabled();
    expect(within(localPane()).getByRole("button", { name: "Choose folder" })).toBeDisabled();
    await user.dblClick(within(localPane()).getByRole("button", { name: "Documents" }));
    expect(shell.callsOf("list_local")).toHaveLength(2);

    await act(async () => documents.resolve(folders["/home/ana/Documents"]!));
    expect(logLine()).toHaveTextContent("Ready");
  });

  it("offers an archive for inspection and hands it to the Archives view", async () => {
    await startWithHome();
    const user = userEvent.setup();
    await user.click(within(localPane()).getByRole("button", { name: "backup.tar.gz" }));
    await user.click(screen.getByRole("button", { name: "Inspect archive" }));
    expect(screen.getByRole("heading", { name: "Archives", level: 1 })).toBeVisible();
    expect(screen.getByRole("button", { name: "Archives" })).toHaveAttribute("aria-current", "page");
  });

  it.each<[string, boolean]>([
    ["notes.txt", false],
    ["backup.tar.gz", true],
    // a link is not a file: the strip offers no inspection for it
    ["link.zip", false],
    ["Documents", false],
  ])("the selected strip for %s offers Inspect archive: %s", async (name, inspect) => {
    await startWithHome();
    const user = userEvent.setup();
    await user.click(within(localPane()).getByRole("button", { name }));
    expect(!!screen.queryByRole("button", { name: "Inspect archive" })).toBe(inspect);
    await user.click(screen.getByRole("button", { name: "Add to archive" }));
    expect(screen.getByRole("heading", { name: "Archives", level: 1 })).toBeVisible();
  });

  it("inspects a link whose name looks like an archive on double click", async () => {
    await startWithHome();
    const user = userEvent.setup();
    await user.dblClick(within(localPane()).getByRole("button", { name: "link.zip" }));
    await waitFor(() => expect(screen.getByRole("heading", { name: "Archives", level: 1 })).toBeVisible());
  });
});

describe("search and hidden files", () => {
  it("filters the pane, says when nothing matches, and clears", async () => {
    await startWithHome();
    const user = userEvent.setup();
    const search = screen.getByRole("textbox", { name: "Find in both panes" });
    expect(search).toHaveAttribute("placeholder", "Find in both panes");

    await user.type(search, "NOTES");
    await waitFor(() => expect(rowNames(localPane())).toEqual(["notes.txt"]));
    expect(within(localPane()).getByText("1 item")).toBeInTheDocument();

    await user.type(search, "x");
    expect(await within(localPane()).findByText("No matching items.")).toBeInTheDocument();
    expect(within(localPane()).getByText("0 items")).toBeInTheDocument();

    await user.click(screen.getByRole("button", { name: "Clear search" }));
    expect(search).toHaveValue("");
    await waitFor(() => expect(rowNames(localPane())).toHaveLength(4));
    expect(screen.queryByRole("button", { name: "Clear search" })).not.toBeInTheDocument();
  });

  it("shows names beginning with a dot when the stored preference says so", async () => {
    localStorage.setItem(STORAGE_KEYS.showHidden, "true");
    dismissWelcomeBeforeStart();
    desktop();
    render(<AppFrame />);
    await waitFor(() =>
      expect(rowNames(localPane())).toEqual([
        ".cache",
        "Documents",
        ".profile",
        "backup.tar.gz",
        "notes.txt",
        "link.zip",
      ]),
    );
    expect(within(localPane()).getByText("6 items")).toBeInTheDocument();
    expect(localStorage.getItem(STORAGE_KEYS.showHidden)).toBe("true");
  });

  it("says the folder has no visible items when only hidden names are in it", async () => {
    dismissWelcomeBeforeStart();
    desktop({ list_local: () => [entry(HOME, ".bashrc")] });
    render(<AppFrame />);
    expect(await within(localPane()).findByText("This folder has no visible items.")).toBeInTheDocument();
    expect(localStorage.getItem(STORAGE_KEYS.showHidden)).toBe("false");
  });
});

describe("a folder of 100,000 entries", () => {
  it("draws only the rows in view while the table announces them all", async () => {
    dismissWelcomeBeforeStart();
    const many = Array.from({ length: 100_000 }, (_, index) =>
      entry(HOME, `file-${String(index).padStart(6, "0")}.dat`),
    );
    desktop({ list_local: () => many });
    render(<AppFrame />);
    const table = await within(localPane()).findByRole("grid");
    await waitFor(() => expect(table).toHaveAttribute("aria-rowcount", "100001"));
    const rows = within(table).getAllByRole("row");
    expect(rows.length).toBeGreaterThan(10);
    expect(rows.length).toBeLessThan(100);
    expect(rows[1]).toHaveAttribute("aria-rowindex", "2");
    expect(within(localPane()).getByText("100000 items")).toBeInTheDocument();
  });
});

describe("the remote pane", () => {
  it("without a connection offers to connect instead of a list", async () => {
    await startWithHome();
    const pane = remotePane();
    expect(within(pane).getByText("REMOTE · SFTP")).toBeInTheDocument();
    expect(within(pane).getByRole("heading", { name: "Remote files" })).toBeInTheDocument();
    expect(within(pane).getByText("No server connected")).toBeInTheDocument();
    expect(within(pane).getByText("Use Quick Connect to open files on your server.")).toBeInTheDocument();
    expect(within(pane).getByRole("button", { name: "Connect to a server" })).toBeEnabled();
    expect(within(pane).queryByRole("grid")).not.toBeInTheDocument();
    expect(within(pane).queryByRole("button", { name: "Refresh remote files" })).not.toBeInTheDocument();
  });

  it("keeps both transfer buttons disabled without a connection", async () => {
    await startWithHome();
    const user = userEvent.setup();
    await user.click(within(localPane()).getByRole("button", { name: "notes.txt" }));
    expect(screen.getByRole("button", { name: "Upload selected local file" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Download selected remote file" })).toBeDisabled();
  });
});

describe("places", () => {
  it("adds a chosen folder once, last, with a new id, and opens it on click", async () => {
    localStorage.setItem(
      STORAGE_KEYS.places,
      JSON.stringify([
        { id: "a", label: "photos", path: "/data/photos" },
        { id: "b", label: "music", path: "/data/music" },
      ]),
    );
    await startWithHome();
    desktop({ "shell:choose_folder": () => "/data/photos" });
    const user = userEvent.setup();
    await user.click(screen.getByRole("button", { name: "+ Add a folder" }));

    await waitFor(() => {
      const stored = JSON.parse(localStorage.getItem(STORAGE_KEYS.places)!) as { id: string; path: string }[];
      expect(stored.map((place) => place.path)).toEqual(["/data/music", "/data/photos"]);
      expect(stored[1]!.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    });
    const photos = screen.getByRole("button", { name: "photos" });
    expect(photos).toHaveAttribute("title", "/data/photos");
    expect(screen.getAllByRole("button", { name: "photos" })).toHaveLength(1);

    await user.click(photos);
    await waitFor(() => expect(rowNames(localPane())).toEqual(["a.jpg"]));
  });

  it("adds nothing when the folder dialog is cancelled", async () => {
    await startWithHome();
    desktop({ "shell:choose_folder": () => null });
    const user = userEvent.setup();
    await user.click(screen.getByRole("button", { name: "+ Add a folder" }));
    await waitFor(() => expect(logLine()).toHaveTextContent("Ready"));
    expect(localStorage.getItem(STORAGE_KEYS.places)).toBeNull();
  });
});

describe("the theme", () => {
  it.each<[string | null, boolean, string, string]>([
    [null, false, "light", '"system"'],
    [null, true, "dark", '"system"'],
    ['"system"', true, "dark", '"system"'],
    ['"dark"', false, "dark", '"dark"'],
    ['"light"', true, "light", '"light"'],
    // an unknown value is used as read, which draws the light palette
    ['"drak"', true, "drak", '"drak"'],
    ["not json", true, "dark", '"system"'],
  ])("stored %j with the system dark %s gives %j and stores %s", (stored, systemDark, theme, written) => {
    if (stored !== null) localStorage.setItem(STORAGE_KEYS.theme, stored);
    setSystemDark(systemDark);
    const { container } = render(<AppFrame />);
    expect(document.documentElement.dataset.theme).toBe(theme);
    expect(container.firstElementChild).toHaveAttribute("data-theme", theme);
    expect(localStorage.getItem(STORAGE_KEYS.theme)).toBe(written);
  });

  it.each<[string, string, string]>([
    ['"system"', "dark", "light"],
    ['"light"', "light", "light"],
  ])("with %s follows a system change live: %s then %s", (stored, afterDark, afterLight) => {
    localStorage.setItem(STORAGE_KEYS.theme, stored);
    render(<AppFrame />);
    act(() => setSystemDark(true));
    expect(document.documentElement.dataset.theme).toBe(afterDark);
    act(() => setSystemDark(false));
    expect(document.documentElement.dataset.theme).toBe(afterLight);
  });
});

describe("shortcuts", () => {
  it("Ctrl+F and Meta+F go to Files and focus the search box", async () => {
    await startWithHome();
    const user = userEvent.setup();
    for (const chord of ["{Control>}f{/Control}", "{Meta>}F{/Meta}"]) {
      await user.click(screen.getByRole("button", { name: "Settings" }));
      expect(screen.queryByRole("textbox", { name: "Find in both panes" })).not.toBeInTheDocument();
      await user.keyboard(chord);
      await waitFor(() => expect(screen.getByRole("textbox", { name: "Find in both panes" })).toHaveFocus());
      expect(screen.getByRole("button", { name: "Files" })).toHaveAttribute("aria-current", "page");
    }
  });

  it.each<[string, KeyboardEventInit]>([
    ["Ctrl+K", { key: "k", ctrlKey: true }],
    ["Meta+K", { key: "K", metaKey: true }],
  ])("%s suppresses the key and opens the connect dialog", async (_, init) => {
    await startWithHome();
    const event = new KeyboardEvent("keydown", { ...init, cancelable: true });
    act(() => void window.dispatchEvent(event));
    expect(event.defaultPrevented).toBe(true);
    expect(screen.getByRole("dialog", { name: "Connect to a server" })).toBeInTheDocument();
  });

  it.each<[string, KeyboardEventInit]>([
    ["without a modifier", { key: "f" }],
    ["with Alt only", { key: "f", altKey: true }],
  ])("do nothing %s", async (_, init) => {
    await startWithHome();
    const event = new KeyboardEvent("keydown", { ...init, cancelable: true });
    window.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(false);
  });

  it("do nothing while a dialog is open, leaving the web view its own find", () => {
    render(<AppFrame />);
    const event = new KeyboardEvent("keydown", { key: "f", ctrlKey: true, cancelable: true });
    fireEvent(window, event);
    expect(event.defaultPrevented).toBe(false);
    expect(screen.getByRole("button", { name: "Open an archive" })).toHaveFocus();
  });

  it("do nothing while a task runs", async () => {
    dismissWelcomeBeforeStart();
    desktop({ "shell:choose_folder": () => new Promise(() => {}) });
    const user = userEvent.setup();
    render(<AppFrame />);
    await waitFor(() => expect(rowNames(localPane())).toHaveLength(4));
    await user.click(within(localPane()).getByRole("button", { name: "Choose folder" }));
    expect(logLine()).toHaveTextContent("Opening folder");
    const event = new KeyboardEvent("keydown", { key: "f", ctrlKey: true, cancelable: true });
    fireEvent(window, event);
    expect(event.defaultPrevented).toBe(false);
  });
});

describe("the frame", () => {
  it.each<[string, string]>([
    ["Files", "This device"],
    ["Connections", "Saved servers"],
    ["Archives", "Local archives"],
    ["Transfers", "Queue"],
    ["Settings", "Preferences"],
  ])("shows the %s view with its crumb %j and marks it current", async (view, detail) => {
    await startWithHome();
    const user = userEvent.setup();
    await user.click(screen.getByRole("button", { name: view }));
    expect(screen.getByRole("button", { name: view })).toHaveAttribute("aria-current", "page");
    expect(screen.getByRole("banner")).toHaveTextContent(`${view}/${detail}`);
    expect(!!screen.queryByRole("textbox", { name: "Find in both panes" })).toBe(view === "Files");
    expect(screen.getByRole("button", { name: "Quick Connect" })).toBeEnabled();
  });

  it("builds the Archives page when it is first shown, then keeps it hidden on other views", async () => {
    await startWithHome();
    expect(screen.queryByRole("heading", { name: "Archives", level: 1, hidden: true })).toBeNull();
    const user = userEvent.setup();
    await user.click(screen.getByRole("button", { name: "Archives" }));
    const heading = screen.getByRole("heading", { name: "Archives", level: 1 });
    await user.click(screen.getByRole("button", { name: "Files" }));
    expect(heading).not.toBeVisible();
    expect(screen.getByRole("heading", { name: "Archives", level: 1, hidden: true })).toBe(heading);
    await user.click(screen.getByRole("button", { name: "Archives" }));
    expect(screen.getByRole("heading", { name: "Archives", level: 1 })).toBe(heading);
    expect(heading).toBeVisible();
  });

  it("shows each saved server in the sidebar and opens its connect dialog from it", async () => {
    localStorage.setItem(
      STORAGE_KEYS.servers,
      JSON.stringify([
        { id: "a", label: "Build box", host: "build.example.com", port: 22, username: "ci", signIn: "key" },
        { id: "b", label: "files.example.com", host: "files.example.com", port: 2222, username: "ana" },
      ]),
    );
    await startWithHome();
    const user = userEvent.setup();
    const servers = screen.getByRole("region", { name: "Servers" });
    expect(
      within(servers)
        .getAllByRole("button")
        .map((button) => button.textContent),
    ).toEqual(["Build box", "files.example.com", "+ Connect to a server"]);
    await user.click(screen.getByRole("button", { name: "files.example.com" }));
    const dialog = screen.getByRole("dialog", { name: "Connect to a server" });
    expect(within(dialog).getByRole("textbox", { name: "Host" })).toHaveValue("files.example.com");
    expect(within(dialog).getByRole("spinbutton", { name: "Port" })).toHaveValue(2222);
    expect(within(dialog).getByRole("radio", { name: "SSH agent" })).toBeChecked();
  });

  it("says so in the log line while a dropped connection is opened again", async () => {
    const shell = await startWithHome();
    act(() => shell.emit("vellart-reconnecting", { host: "files.example.com", port: 22 }));
    expect(logLine()).toHaveTextContent("Reconnecting to files.example.com…");
  });

  it("names the workspaces navigation and the account card", async () => {
    await startWithHome();
    const nav = screen.getByRole("navigation", { name: "Workspaces" });
    expect(
      within(nav)
        .getAllByRole("button")
        .map((button) => button.textContent),
    ).toEqual(["Files", "Connections", "Archives", "Transfers"]);
    expect(screen.getByText("No account")).toBeInTheDocument();
    expect(screen.getByText("Vellart Free")).toBeInTheDocument();
    expect(logLine()).toHaveTextContent("Kept on this device");
  });
});

describe("dropping files on the window", () => {
  it.each(["dragover", "drop"])("keeps the web view from opening them on %s", (type) => {
    render(<AppFrame />);
    const event = new Event(type, { cancelable: true });
    window.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
  });
});
