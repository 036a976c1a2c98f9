import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { TransferList } from "./TransferList";
import type { BatchEntry, TransferJob } from "./model";
import { job } from "./testJobs";

function entry(id: string, path: string, fields: Partial<BatchEntry> = {}): BatchEntry {
  return {
    id,
    localPath: `/home/ana/${path}`,
    remotePath: `/srv/www/${path}`,
    size: 1024,
    overwrite: false,
    status: "queued",
    ...fields,
  };
}

function batch(entries: BatchEntry[], fields: Partial<TransferJob> = {}): TransferJob {
  return job({
    localPath: "/home/ana",
    remotePath: "/srv/www",
    size: entries.length * 1024,
    status: "failed",
    batch: { selected: 1, entries, folders: [], skipped: [] },
    ...fields,
  });
}

describe("a batch's card", () => {
  it("shows the total, and on request each file below the destination with its status", async () => {
    const discard = vi.fn();
    const failed = entry("b", "site/pages/b.html", { status: "failed", error: "Local source was not found" });
    const shown = batch([entry("a", "site/a.html", { status: "finished" }), failed], { done: 1024 });
    render(
      <TransferList label="All transfers" jobs={[shown]} progress={undefined} onDiscardEntry={discard} />,
    );
    expect(screen.getByText("2 files")).toBeInTheDocument();
    expect(screen.getByText("1 KB / 2 KB")).toBeInTheDocument();
    const toggle = screen.getByRole("button", { name: "Show 2 files" });
    expect(toggle).toHaveAttribute("aria-expanded", "false");
    await userEvent.click(toggle);
    const list = screen.getByRole("list", { name: "Files of 2 files" });
    const rows = within(list).getAllByRole("listitem");
    expect(rows.map((row) => row.textContent)).toEqual([
      "site/a.htmlFinished1 KB",
      "site/pages/b.htmlFailed1 KBLocal source was not foundDiscard site/pages/b.html",
    ]);
    await userEvent.click(within(list).getByRole("button", { name: "Discard site/pages/b.html" }));
    expect(discard).toHaveBeenCalledWith(shown, failed);
  });

  it("counts a running batch's bytes from its finished files and the running file's progress", () => {
    const running = batch(
      [entry("a", "a.txt", { status: "finished" }), entry("b", "b.txt"), entry("c", "c.txt")],
      {
        status: "active",
      },
    );
    const progress = {
      transferId: "b",
      bytes: 512,
      total: 1024,
      resumedBytes: 0,
      phase: "transferring" as const,
      passBytes: 512,
      passTotal: 1024,
    };
    render(<TransferList label="All transfers" jobs={[running]} progress={progress} />);
    expect(screen.getByText("1.5 KB / 3 KB")).toBeInTheDocument();
    expect(screen.getByText("1 of 3 files")).toBeInTheDocument();
    expect(screen.getByRole("progressbar")).toBeInTheDocument();
  });
});
