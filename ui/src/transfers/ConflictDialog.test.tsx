import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { PlannedFile } from "../bridge";
import type { ConflictChoice } from "./batchPlan";
import { ConflictDialog } from "./ConflictDialog";
import { BatchDialog, batchTitle } from "./BatchDialog";
import { targetFields, SERVER_A } from "./testJobs";

function conflict(name: string, kind: "file" | "directory" = "file"): PlannedFile {
  return {
    source: `/home/ana/${name}`,
    destination: `/srv/www/${name}`,
    size: 2048,
    modified: 1_700_000_000,
    existing: { kind, size: kind === "file" ? 10 : 0, modified: 1_600_000_000 },
    alternative: `/srv/www/${name} (1)`,
  };
}

describe("ConflictDialog", () => {
  it("asks about each destination in turn, showing both sides", async () => {
    const decided = vi.fn<(choices: ReadonlyMap<string, ConflictChoice>) => void>();
    render(
      <ConflictDialog
        conflicts={[conflict("a.txt"), conflict("b.txt")]}
        resumable={new Map()}
        onCancel={vi.fn()}
        onDecided={decided}
      />,
    );
    expect(screen.getByRole("heading", { name: "“a.txt” already exists" })).toBeInTheDocument();
    expect(screen.getByText("2 conflicts left.", { exact: false })).toBeInTheDocument();
    expect(screen.getByText(/^2 KB ·/)).toBeInTheDocument();
    expect(screen.getByText(/^10 B ·/)).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Overwrite" }));
    expect(screen.getByRole("heading", { name: "“b.txt” already exists" })).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Skip" }));
    expect(decided).toHaveBeenCalledTimes(1);
    expect([...decided.mock.calls[0]![0]]).toEqual([
      ["/home/ana/a.txt", "overwrite"],
      ["/home/ana/b.txt", "skip"],
    ]);
  });

  it("answers the rest at once with Apply to all, never overwriting a folder", async () => {
    const decided = vi.fn<(choices: ReadonlyMap<string, ConflictChoice>) => void>();
    render(
      <ConflictDialog
        conflicts={[conflict("a.txt"), conflict("dir", "directory"), conflict("c.txt")]}
        resumable={new Map()}
        onCancel={vi.fn()}
        onDecided={decided}
      />,
    );
    await userEvent.click(screen.getByRole("checkbox", { name: "Apply to all" }));
    await userEvent.click(screen.getByRole("button", { name: "Overwrite" }));
    expect([...decided.mock.calls[0]![0]]).toEqual([
      ["/home/ana/a.txt", "overwrite"],
      ["/home/ana/dir", "skip"],
      ["/home/ana/c.txt", "overwrite"],
    ]);
  });

  it("offers no overwrite for a folder under the name", () => {
    render(
      <ConflictDialog
        conflicts={[conflict("dir", "directory")]}
        resumable={new Map()}
        onCancel={vi.fn()}
        onDecided={vi.fn()}
      />,
    );
    expect(screen.getByRole("button", { name: "Overwrite" })).toBeDisabled();
    expect(screen.queryByRole("checkbox", { name: "Apply to all" })).toBeNull();
  });
});

describe("ConflictDialog with an interrupted transfer", () => {
  it("offers Resume first, and only where an earlier transfer of that file was interrupted", async () => {
    const decided = vi.fn<(choices: ReadonlyMap<string, ConflictChoice>) => void>();
    const interrupted = { ...conflict("cut.bin"), existing: null, alternative: null };
    render(
      <ConflictDialog
        conflicts={[interrupted, conflict("b.txt")]}
        resumable={new Map([["/home/ana/cut.bin", { id: "x", overwrite: false }]])}
        onCancel={vi.fn()}
        onDecided={decided}
      />,
    );
    expect(screen.getByRole("heading", { name: "“cut.bin” was interrupted" })).toBeInTheDocument();
    const buttons = screen.getAllByRole("button").map((button) => button.textContent);
    expect(buttons.indexOf("Resume")).toBeLessThan(buttons.indexOf("Skip"));
    expect(screen.getByRole("button", { name: "Keep both" })).toBeDisabled();
    await userEvent.click(screen.getByRole("checkbox", { name: "Apply to all" }));
    await userEvent.click(screen.getByRole("button", { name: "Resume" }));
    expect([...decided.mock.calls[0]![0]]).toEqual([
      ["/home/ana/cut.bin", "resume"],
      ["/home/ana/b.txt", "skip"],
    ]);
  });
});

describe("BatchDialog", () => {
  it("confirms the batch in one sentence with its counts and what is skipped", async () => {
    const pending = {
      direction: "upload" as const,
      localPath: "/home/ana",
      remotePath: "/srv/www",
      size: 1.2 * 1024 * 1024 * 1024,
      target: targetFields(SERVER_A),
      batch: {
        selected: 3,
        entries: [
          {
            id: "a",
            localPath: "/home/ana/a",
            remotePath: "/srv/www/a",
            size: 1,
            overwrite: true,
            status: "queued" as const,
          },
        ],
        folders: ["/srv/www/site"],
        skipped: [{ path: "/home/ana/link", reason: "a link; links are not followed" }],
      },
    };
    expect(batchTitle(pending)).toBe("Upload 3 items (1.2 GB) to /srv/www?");
    const confirm = vi.fn();
    render(<BatchDialog pending={pending} onCancel={vi.fn()} onConfirm={confirm} />);
    expect(screen.getByRole("heading", { name: "Upload 3 items (1.2 GB) to /srv/www?" })).toBeInTheDocument();
    await userEvent.click(screen.getByText("What is skipped"));
    expect(screen.getByText("a link; links are not followed", { exact: false })).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Add to queue" }));
    expect(confirm).toHaveBeenCalled();
  });
});
