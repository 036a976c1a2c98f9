import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { ArchiveReport } from "../bridge";
import { AppFrame } from "../frame/AppFrame";
import { useBusyRunner } from "../frame/useBusyRunner";
import { useState } from "react";
import { ArchivesPage } from "./ArchivesPage";
import type { Segment } from "./pageRules";
import { STORAGE_KEYS } from "../storage";
import { listing } from "../test/entries";
import { installShell } from "../test/shell";
import { EXECUTABLE, fileEntry, folderEntry, manyEntries, reportOf, TRAVERSAL } from "./testReports";

// The tables hold hundreds of rows, which the test document queries slowly on a loaded machine.
vi.setConfig({ testTimeout: 60_000 });

const HOME = "/home/ana";
const DROP = "vellart-file-drop";

// 400 entries: a traversal at 3 and a script far beyond the first page.
const MIXED = reportOf(
  manyEntries(400, {
    3: fileEntry("../../etc/passwd", [TRAVERSAL]),
    300: fileEntry("tools/run.sh", [EXECUTABLE]),
  }),
);
const REVIEW = reportOf([fileEntry("run.sh", [EXECUTABLE]), fileEntry("a.txt")], "TAR.GZ");
const CLEAN = reportOf([fileEntry("a.txt", [], 2048)], "TAR");

type Handlers = Parameters<typeof installShell>[0];

async function start(reports: Record<string, ArchiveReport>, handlers: Handlers = {}) {
  localStorage.setItem(STORAGE_KEYS.welcome, "1");
  const shell = installShell({
    "shell:app_version": () => "0.3.2",
    local_home: () => HOME,
    list_local: () => listing(HOME, { "mixed.zip": "file", "notes.txt": "file" }),
    inspect_archive: ({ path }) => {
      const report = reports[path as string];
      if (!report) throw new Error("choose a ZIP, TAR, TAR.GZ or TGZ archive");
      return report;
    },
    ...handlers,
  });
  render(<AppFrame />);
  await waitFor(() =>
    expect(screen.getByRole("region", { name: "Local files" })).toHaveTextContent("mixed.zip"),
  );
  const user = userEvent.setup();
  await user.click(screen.getByRole("button", { name: "Archives" }));
  return { shell, user };
}

/** Opens an archive through the page's own button and the (answered) file dialog. */
async function openThroughDialog(user: ReturnType<typeof userEvent.setup>, heading: string) {
  await user.click(screen.getByRole("button", { name: "Open an archive" }));
  await screen.findByRole("heading", { name: heading, level: 2 });
}

const entryRows = () =>
  within(screen.getByRole("table")).getAllByRole("row").slice(1) as HTMLTableRowElement[];
const headingBox = () => screen.getByRole("checkbox", { name: "Select all eligible entries in this view" });
const logLine = () => screen.getByRole("status");

describe("inspecting", () => {
  it("shows the blocked verdict, the fingerprint, and 400 rows in one scrolling table", async () => {
    const { user, shell } = await start(
      { "/srv/mixed.zip": MIXED },
      { "shell:open_files": () => ["/srv/mixed.zip"] },
    );
    expect(screen.getByText("Inspect an archive")).toBeVisible();
    await openThroughDialog(user, "mixed.zip");
    expect(shell.callsOf("shell:open_files")).toEqual([{ multiple: false, archive: true }]);
    expect(screen.getByRole("banner")).toHaveTextContent("Archives/mixed.zip");

    expect(screen.getByText(/ZIP · 600 KB unpacked · 400 entries/)).toBeVisible();
    expect(screen.getByText("1 blocked · Review archive entries")).toBeVisible();
    expect(
      screen.getByText("Blocked entries cannot be extracted. Warning entries remain available for review."),
    ).toBeVisible();
    const fingerprint = screen.getByText("SHA-256 fingerprint");
    expect(screen.getByText(MIXED.sha256)).not.toBeVisible();
    await user.click(fingerprint);
    expect(screen.getByText(MIXED.sha256)).toBeVisible();

    expect(screen.getByRole("button", { name: "All · 400" })).toHaveAttribute("aria-pressed", "true");
    expect(screen.getByRole("button", { name: "Flagged · 2" })).toHaveAttribute("aria-pressed", "false");
    // Only the rows in view and a margin are drawn; the table says how many there are.
    expect(entryRows().length).toBeLessThan(100);
    expect(screen.getByRole("table")).toHaveAttribute("aria-rowcount", "401");
    expect(
      within(screen.getByRole("table"))
        .getAllByRole("columnheader")
        .map((header) => header.textContent),
    ).toEqual(["", "Path", "Size", "Packed", "Ratio", "Modified", "Check"]);
    const blocked = screen.getByRole("checkbox", { name: "Select ../../etc/passwd" });
    expect(blocked).toBeDisabled();
    expect(within(blocked.closest("tr")!).getByTitle("Path escapes the extraction folder")).toHaveTextContent(
      "Blocked · Path escapes the extraction folder",
    );
    expect(
      [...screen.getByRole("checkbox", { name: "Select file-000.txt" }).closest("tr")!.cells].map(
        (cell) => cell.textContent,
      ),
    ).toEqual(["", "file-000.txt", "1.5 KB", "—", "—", "—", "—"]);
    expect(screen.queryByRole("button", { name: /Show more entries/ })).not.toBeInTheDocument();
  });

  it.each([
    ["review", REVIEW, "Review flagged entries"],
    ["clean", CLEAN, "No structural warnings found"],
  ])("states the %s verdict and what the check cannot tell", async (_, report, verdict) => {
    const { user } = await start({ "/srv/a.tgz": report }, { "shell:open_files": () => ["/srv/a.tgz"] });
    await openThroughDialog(user, "a.tgz");
    expect(screen.getByText(verdict)).toBeVisible();
    expect(
      screen.getByText(
        "Vellart checked the archive structure. This check cannot determine whether files contain malware.",
      ),
    ).toBeVisible();
    expect(screen.queryByText(/blocked · Review archive entries/)).not.toBeInTheDocument();
  });

  it("selects every eligible entry of the filter with the heading box, also rows not drawn yet", async () => {
    const { user } = await start(
      { "/srv/mixed.zip": MIXED },
      { "shell:open_files": () => ["/srv/mixed.zip"] },
    );
    await openThroughDialog(user, "mixed.zip");

    await user.click(screen.getByRole("checkbox", { name: "Select file-010.txt" }));
    expect(screen.getByText("1 selected")).toBeVisible();
    expect(headingBox()).not.toBeChecked();

    await user.click(screen.getByRole("button", { name: "Flagged · 2" }));
    expect(entryRows()).toHaveLength(2);
    await user.click(headingBox());
    expect(headingBox()).toBeChecked();
    expect(screen.getByText("2 selected")).toBeVisible();
    expect(screen.getByRole("checkbox", { name: "Select tools/run.sh" })).toBeChecked();

    await user.click(screen.getByRole("button", { name: "All · 400" }));
    expect(entryRows().length).toBeLessThan(100);
    expect(headingBox()).not.toBeChecked();
    await user.click(headingBox());
    expect(screen.getByText("399 selected")).toBeVisible();
    expect(headingBox()).toBeChecked();
    expect(screen.getByRole("checkbox", { name: "Select ../../etc/passwd" })).not.toBeChecked();
    expect(screen.getByRole("button", { name: "Extract 399 selected…" })).toBeEnabled();

    await user.click(headingBox());
    expect(screen.getByText("0 selected")).toBeVisible();
    expect(screen.getByRole("button", { name: "Extract 0 selected…" })).toBeDisabled();
  });

  it("draws only the rows in view of 100,000 entries, and selects them all", async () => {
    const huge = reportOf(manyEntries(100_000));
    const { user } = await start({ "/srv/huge.tar": huge }, { "shell:open_files": () => ["/srv/huge.tar"] });
    await openThroughDialog(user, "huge.tar");
    const drawn = entryRows().length;
    expect(drawn).toBeLessThan(100);
    await user.click(headingBox());
    expect(screen.getByText("100000 selected")).toBeVisible();
    expect(entryRows()).toHaveLength(drawn);
  });

  it("selects every safe entry at once, whatever the filter, and only those", async () => {
    const { user, shell } = await start(
      { "/srv/mixed.zip": MIXED },
      {
        "shell:open_files": () => ["/srv/mixed.zip"],
        "shell:choose_folder": () => "/home/ana/out",
        extract_archive: () => ({ destination: "/home/ana/out/mixed-extracted", entries: 399, bytes: 1 }),
      },
    );
    await openThroughDialog(user, "mixed.zip");
    await user.click(screen.getByRole("button", { name: "Flagged · 2" }));
    const selectSafe = screen.getByRole("button", { name: "Select all safe entries" });
    await user.click(selectSafe);
    expect(screen.getByText("399 selected")).toBeVisible();
    expect(selectSafe).toBeDisabled();
    expect(screen.getByRole("checkbox", { name: "Select ../../etc/passwd" })).not.toBeChecked();

    await user.click(screen.getByRole("button", { name: "Extract 399 selected…" }));
    await user.click(within(await screen.findByRole("dialog")).getByRole("button", { name: "Extract" }));
    const sent = shell.callsOf("extract_archive")[0] as { selectedIndices: number[] };
    expect(sent.selectedIndices).toHaveLength(399);
    expect(sent.selectedIndices).not.toContain(3);

    // The notice names the new folder and opens it in the file manager.
    const notice = await screen.findByRole("group", { name: "Extraction finished" });
    expect(notice).toHaveTextContent("Extracted 399 entries to /home/ana/out/mixed-extracted");
    await user.click(within(notice).getByRole("button", { name: "Open folder" }));
    await waitFor(() =>
      expect(shell.callsOf("open_local_folder")).toEqual([{ path: "/home/ana/out/mixed-extracted" }]),
    );
    await user.click(within(notice).getByRole("button", { name: "Dismiss" }));
    expect(screen.queryByRole("group", { name: "Extraction finished" })).not.toBeInTheDocument();
  });

  it("shows the folder tree with counts, opens and closes folders, and selects a folder's safe entries", async () => {
    const nested = reportOf([
      folderEntry("docs/"),
      fileEntry("docs/guide/intro.txt"),
      fileEntry("docs/guide/setup.sh", [EXECUTABLE]),
      fileEntry("docs/readme.txt"),
      fileEntry("../out.txt", [TRAVERSAL]),
      fileEntry("top.txt"),
    ]);
    const { user } = await start({ "/srv/n.zip": nested }, { "shell:open_files": () => ["/srv/n.zip"] });
    await openThroughDialog(user, "n.zip");
    await user.click(screen.getByRole("button", { name: "Tree" }));
    const names = () => entryRows().map((row) => row.cells[1]!.textContent);
    expect(names()).toEqual([".. (1 item)", "docs (3 items)", "top.txt"]);

    const docs = screen.getByRole("button", { name: "docs (3 items)" });
    expect(docs).toHaveAttribute("aria-expanded", "false");
    await user.click(docs);
    expect(docs).toHaveAttribute("aria-expanded", "true");
    expect(names()).toEqual([".. (1 item)", "docs (3 items)", "guide (2 items)", "readme.txt", "top.txt"]);

    await user.click(screen.getByRole("checkbox", { name: "Select folder docs" }));
    expect(screen.getByText("4 selected")).toBeVisible();
    expect(screen.getByRole("checkbox", { name: "Select folder .." })).toBeDisabled();

    await user.click(screen.getByRole("button", { name: "Expand all" }));
    expect(names()).toContain("setup.sh");
    await user.click(screen.getByRole("button", { name: "Collapse all" }));
    expect(names()).toEqual([".. (1 item)", "docs (3 items)", "top.txt"]);
    await user.click(screen.getByRole("button", { name: "List" }));
    expect(names()).toContain("docs/guide/intro.txt");
  });

  it("draws control and bidirectional characters of entry names visibly", async () => {
    const tricky = reportOf([
      fileEntry("txt.\u202Eexe", [
        {
          severity: "warning",
          code: "display-control",
          message: "Control or bidirectional display characters",
        },
      ]),
    ]);
    const { user } = await start({ "/srv/t.zip": tricky }, { "shell:open_files": () => ["/srv/t.zip"] });
    await openThroughDialog(user, "t.zip");
    const box = screen.getByRole("checkbox", { name: "Select txt.\\u202Eexe" });
    const cell = box.closest("tr")!.querySelector(".entry-name")!;
    expect(cell.textContent).toBe("txt.\\u202Eexe");
    expect(cell).toHaveAttribute("title", "txt.\\u202Eexe");
    expect(cell.textContent).not.toContain("\u202E");
  });

  it("marks the spaces that begin or end a name", async () => {
    const spaced = reportOf([fileEntry("readme.txt "), fileEntry(" lead.txt")]);
    const { user } = await start({ "/srv/s.zip": spaced }, { "shell:open_files": () => ["/srv/s.zip"] });
    await openThroughDialog(user, "s.zip");
    expect(entryRows().map((row) => row.cells[1]!.textContent)).toEqual([
      "readme.txt\\u0020",
      "\\u0020lead.txt",
    ]);
    expect(screen.getByRole("checkbox", { name: "Select readme.txt\\u0020" })).toBeEnabled();
  });

  it("clears the previous inspection when one fails and says what failed, then resets for a new one", async () => {
    let answer = ["/srv/mixed.zip"];
    const { user } = await start(
      { "/srv/mixed.zip": MIXED, "/srv/a.tgz": REVIEW },
      { "shell:open_files": () => answer },
    );
    await openThroughDialog(user, "mixed.zip");
    await user.click(screen.getByRole("button", { name: "Flagged · 2" }));
    await user.click(headingBox());

    answer = ["/srv/broken.txt"];
    await user.click(screen.getByRole("button", { name: "Open archive…" }));
    await waitFor(() =>
      expect(screen.getByRole("alert")).toHaveTextContent("choose a ZIP, TAR, TAR.GZ or TGZ archive"),
    );
    const failed = screen.getByRole("heading", { name: "Could not open broken.txt", level: 2 });
    expect(failed.parentElement).toHaveTextContent("choose a ZIP, TAR, TAR.GZ or TGZ archive");
    expect(screen.queryByRole("heading", { name: "mixed.zip", level: 2 })).not.toBeInTheDocument();
    expect(screen.queryByRole("table")).not.toBeInTheDocument();
    expect(screen.getByRole("banner")).toHaveTextContent("Archives/broken.txt");

    answer = ["/srv/a.tgz"];
    await user.click(screen.getByRole("button", { name: "Open another archive" }));
    await screen.findByRole("heading", { name: "a.tgz", level: 2 });
    expect(screen.getByText("0 selected")).toBeVisible();
    expect(screen.getByRole("button", { name: "All · 2" })).toHaveAttribute("aria-pressed", "true");

    // The shelf: newest first, the one on screen marked, a click inspects again.
    const shelf = screen.getByRole("complementary", { name: "Archives" });
    const recent = within(shelf).getAllByRole("button").slice(1);
    expect(recent.map((button) => button.textContent)).toEqual(["a.tgz", "mixed.zip"]);
    expect(recent[0]).toHaveAttribute("aria-current", "true");
    expect(recent[1]).toHaveAttribute("title", "/srv/mixed.zip");
    await user.click(recent[1]!);
    await screen.findByRole("heading", { name: "mixed.zip", level: 2 });
    expect(
      within(shelf)
        .getAllByRole("button")
        .slice(1)
        .map((button) => button.textContent),
    ).toEqual(["mixed.zip", "a.tgz"]);
  });
});

describe("extracting", () => {
  it("proposes a new folder, sends only the selected unblocked indices with the digest, and reports", async () => {
    const { user, shell } = await start(
      { "/srv/mixed.zip": MIXED },
      {
        "shell:open_files": () => ["/srv/mixed.zip"],
        "shell:choose_folder": () => "/srv/out",
        extract_archive: ({ destination, selectedIndices }) => ({
          destination,
          entries: (selectedIndices as number[]).length,
          bytes: 1,
        }),
      },
    );
    await openThroughDialog(user, "mixed.zip");
    await user.click(headingBox());
    await user.click(screen.getByRole("checkbox", { name: "Select file-001.txt" }));
    await user.click(screen.getByRole("button", { name: "Extract 398 selected…" }));

    const dialog = await screen.findByRole("dialog", { name: "Extract 398 selected entries?" });
    expect(within(dialog).getByText("/srv/out/mixed-extracted")).toBeVisible();
    expect(
      within(dialog).getByText(
        "Only the selected entries are written. Existing destination folders are preserved.",
      ),
    ).toBeVisible();
    await user.click(within(dialog).getByRole("button", { name: "Extract" }));

    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    const [sent] = shell.callsOf("extract_archive");
    expect(sent).toEqual({
      path: "/srv/mixed.zip",
      destination: "/srv/out/mixed-extracted",
      selectedIndices: Array.from({ length: 400 }, (_, index) => index).filter(
        (index) => index !== 1 && index !== 3,
      ),
      reviewedSha256: MIXED.sha256,
    });
    expect(logLine()).toHaveTextContent("Extracted 398 entries to /srv/out/mixed-extracted");
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
  });

  it("keeps the dialog with the back end's message when extraction fails; Cancel closes it", async () => {
    const refusal = "destination already exists; extraction never merges or overwrites";
    const { user } = await start(
      { "/srv/mixed.zip": MIXED },
      {
        "shell:open_files": () => ["/srv/mixed.zip"],
        "shell:choose_folder": () => "/srv/out",
        extract_archive: () => {
          throw new Error(refusal);
        },
      },
    );
    await openThroughDialog(user, "mixed.zip");
    await user.click(screen.getByRole("checkbox", { name: "Select file-001.txt" }));
    await user.click(screen.getByRole("button", { name: "Extract 1 selected…" }));
    const dialog = await screen.findByRole("dialog", { name: "Extract 1 selected entries?" });
    await user.click(within(dialog).getByRole("button", { name: "Extract" }));

    await waitFor(() => expect(screen.getByRole("alert")).toHaveTextContent(refusal));
    expect(within(dialog).getByText(refusal)).toBeVisible();
    expect(screen.getByRole("dialog")).toBe(dialog);
    await user.click(within(dialog).getByRole("button", { name: "Cancel" }));
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });

  it("does nothing when no folder is chosen", async () => {
    const { user, shell } = await start(
      { "/srv/mixed.zip": MIXED },
      { "shell:open_files": () => ["/srv/mixed.zip"], "shell:choose_folder": () => null },
    );
    await openThroughDialog(user, "mixed.zip");
    await user.click(screen.getByRole("checkbox", { name: "Select file-001.txt" }));
    await user.click(screen.getByRole("button", { name: "Extract 1 selected…" }));
    await waitFor(() => expect(logLine()).toHaveTextContent("Ready"));
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(shell.callsOf("shell:choose_folder")).toHaveLength(1);
  });
});

describe("creating a ZIP", () => {
  it("collects files and folders without duplicates, removes one, and creates the ZIP", async () => {
    let creation: () => unknown = () => ({ destination: "/srv/new.zip", entries: 3, bytes: 10 });
    const { user, shell } = await start(
      {},
      {
        "shell:open_files": () => ["/srv/a.txt", "/srv/b.txt"],
        "shell:choose_folder": () => "/srv/photos",
        "shell:save_zip": () => "/srv/new.zip",
        create_zip: () => creation(),
      },
    );
    expect(screen.getByRole("banner")).toHaveTextContent("Archives/Local archives");
    await user.click(screen.getByRole("button", { name: "Create" }));
    expect(screen.getByRole("banner")).toHaveTextContent("Archives/New archive");
    expect(screen.getByText("Create a ZIP from local files and folders.")).toBeVisible();
    expect(
      screen.getByText("Add or drop files and folders from this device to build your ZIP."),
    ).toBeVisible();
    expect(screen.getByRole("button", { name: "Create ZIP…" })).toBeDisabled();

    await user.click(screen.getByRole("button", { name: "Add files" }));
    await user.click(screen.getByRole("button", { name: "Add folder" }));
    await user.click(screen.getByRole("button", { name: "Add files" }));
    await waitFor(() => expect(screen.getByText("ZIP · 3 sources")).toBeVisible());
    expect(shell.callsOf("shell:open_files")).toEqual([
      { multiple: true, archive: false },
      { multiple: true, archive: false },
    ]);
    await user.click(screen.getByRole("button", { name: "Remove b.txt" }));
    expect(screen.getByText("ZIP · 2 sources")).toBeVisible();

    creation = () => {
      throw new Error("destination already exists");
    };
    await user.click(screen.getByRole("button", { name: "Create ZIP…" }));
    await waitFor(() => expect(screen.getByRole("alert")).toHaveTextContent("destination already exists"));
    expect(screen.getByText("ZIP · 2 sources")).toBeVisible();

    creation = () => ({ destination: "/srv/new.zip", entries: 3, bytes: 10 });
    await user.click(screen.getByRole("button", { name: "Create ZIP…" }));
    await waitFor(() => expect(logLine()).toHaveTextContent("Created /srv/new.zip"));
    expect(shell.callsOf("create_zip").at(-1)).toEqual({
      sources: ["/srv/a.txt", "/srv/photos"],
      destination: "/srv/new.zip",
    });
    expect(screen.getByText("ZIP · 0 sources")).toBeVisible();
  });

  it("takes the list handed over by Add to archive, replacing what was there", async () => {
    const { user } = await start({}, { "shell:open_files": () => ["/srv/a.txt"] });
    await user.click(screen.getByRole("button", { name: "Create" }));
    await user.click(screen.getByRole("button", { name: "Add files" }));
    await user.click(screen.getByRole("button", { name: "Inspect" }));
    await user.click(screen.getByRole("button", { name: "Files" }));
    await user.click(
      within(screen.getByRole("region", { name: "Local files" })).getByRole("button", { name: "notes.txt" }),
    );
    await user.click(screen.getByRole("button", { name: "Add to archive" }));
    expect(screen.getByRole("button", { name: "Create" })).toHaveAttribute("aria-pressed", "true");
    expect(screen.getByText("ZIP · 1 sources")).toBeVisible();
    expect(screen.getByText(`${HOME}/notes.txt`)).toBeVisible();
  });
});

describe("drops from the operating system", () => {
  it("add to Create once each, inspect one archive on Inspect, and refuse several there as information", async () => {
    const { user, shell } = await start({ "/srv/mixed.zip": MIXED });
    const drop = (paths: string[]) => act(() => shell.emit(DROP, { paths }));

    await drop(["/srv/a.zip", "/srv/b.zip"]);
    expect(logLine()).toHaveTextContent("Drop one archive at a time to inspect it.");
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();

    await drop(["/srv/mixed.zip"]);
    await screen.findByRole("heading", { name: "mixed.zip", level: 2 });

    await user.click(screen.getByRole("button", { name: "Create" }));
    await drop(["/srv/x.txt", "/srv/photos"]);
    await drop(["/srv/x.txt"]);
    expect(screen.getByText("ZIP · 2 sources")).toBeVisible();
    await drop([]);
    await act(() => shell.emit(DROP, { paths: "not a list" }));
    expect(screen.getByText("ZIP · 2 sources")).toBeVisible();
  });

  it("are ignored while another view shows or the extract dialog is open", async () => {
    const { user, shell } = await start(
      { "/srv/mixed.zip": MIXED },
      { "shell:open_files": () => ["/srv/mixed.zip"], "shell:choose_folder": () => "/srv/out" },
    );
    await openThroughDialog(user, "mixed.zip");
    await user.click(screen.getByRole("checkbox", { name: "Select file-001.txt" }));
    await user.click(screen.getByRole("button", { name: "Extract 1 selected…" }));
    await screen.findByRole("dialog");
    await act(() => shell.emit(DROP, { paths: ["/srv/a.zip", "/srv/b.zip"] }));
    expect(logLine()).not.toHaveTextContent("Drop one archive");
    await user.click(screen.getByRole("button", { name: "Cancel" }));

    await user.click(screen.getByRole("button", { name: "Files" }));
    await act(() => shell.emit(DROP, { paths: ["/srv/other.zip"] }));
    expect(shell.callsOf("inspect_archive")).toHaveLength(1);
  });
});

describe("a pending archive upload", () => {
  // The page as the frame hosts it, with the frame's busy runner and an upload that can be set pending.
  const NONE: readonly string[] = [];
  function Host(props: {
    pending: boolean;
    onCancel: () => void;
    onApprove: () => void;
    sources?: readonly string[];
  }) {
    const { pending, onCancel, onApprove, sources = NONE } = props;
    const { busyLabel, runBusy, notify } = useBusyRunner();
    const [segment, setSegment] = useState<Segment>("Inspect");
    return (
      <ArchivesPage
        visible
        inspection={{ path: "/srv/site.zip", report: REVIEW }}
        failure={undefined}
        segment={segment}
        onSegment={setSegment}
        inspect={() => {}}
        recent={["/srv/site.zip"]}
        busy={busyLabel !== ""}
        start={runBusy}
        uploadPending={pending}
        approve={onApprove}
        cancel={onCancel}
        initialSources={sources}
        notify={notify}
      />
    );
  }

  it("brings Inspect forward, locks Create, ignores drops and hands the decision back", async () => {
    const shell = installShell({});
    const cancel = vi.fn();
    const approve = vi.fn();
    const user = userEvent.setup();
    const { rerender } = render(<Host pending={false} onCancel={cancel} onApprove={approve} />);
    await user.click(screen.getByRole("button", { name: "Create" }));
    await act(() => shell.emit(DROP, { paths: ["/srv/a.txt"] }));
    expect(screen.getByText("ZIP · 1 sources")).toBeVisible();

    rerender(<Host pending onCancel={cancel} onApprove={approve} />);
    expect(screen.getByRole("button", { name: "Inspect" })).toHaveAttribute("aria-pressed", "true");
    expect(screen.getByRole("button", { name: "Create" })).toBeDisabled();
    const review = screen.getByRole("region", { name: "Send this inspected archive?" });
    expect(review).toHaveTextContent(
      "The original archive will be transferred, including any flagged entries.",
    );

    await act(() => shell.emit(DROP, { paths: ["/srv/other.zip", "/srv/b.zip"] }));
    expect(screen.queryByText("Drop one archive at a time to inspect it.")).not.toBeInTheDocument();

    await user.click(within(review).getByRole("button", { name: "Review destination" }));
    expect(approve).toHaveBeenCalledTimes(1);
    await user.click(within(review).getByRole("button", { name: "Cancel upload" }));
    expect(cancel).toHaveBeenCalledTimes(1);

    // "Add to archive" meanwhile fills the list but leaves the review on screen.
    rerender(<Host pending onCancel={cancel} onApprove={approve} sources={["/srv/b.txt"]} />);
    expect(screen.getByRole("button", { name: "Inspect" })).toHaveAttribute("aria-pressed", "true");

    rerender(<Host pending={false} onCancel={cancel} onApprove={approve} sources={["/srv/b.txt"]} />);
    expect(screen.queryByRole("region", { name: "Send this inspected archive?" })).not.toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Create" }));
    expect(screen.getByText("/srv/b.txt")).toBeVisible();
  });
});
