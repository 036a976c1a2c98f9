import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { TransferProgress } from "../bridge";
import { jobName, type TransferJob } from "./model";
import { job } from "./testJobs";
import { STAGED_READABLE } from "./TransferCard";
import { TransferList } from "./TransferList";
import { TransfersPage } from "./TransfersPage";

const card = (name: string) => screen.getByText(name).closest("li")!;

describe("TransferList", () => {
  it("says so when there is nothing to show", () => {
    render(<TransferList label="All transfers" jobs={[]} progress={undefined} />);
    expect(
      screen.getByText("Nothing queued. Select a file in Files to upload or download it."),
    ).toBeInTheDocument();
  });

  it("draws each job with its direction, names, error, resumed line and counts", () => {
    const upload = job({
      localPath: "/home/ana/report.pdf",
      remotePath: "docs/report.pdf",
      status: "failed",
      error: "Connection lost",
    });
    const download = job({
      direction: "download",
      localPath: "/home/ana/photo.jpg",
      remotePath: "pics/photo.jpg",
      status: "finished",
      size: 3 * 1024 * 1024,
      done: 3 * 1024 * 1024,
      resumed: 1536,
    });
    render(<TransferList label="All transfers" jobs={[upload, download]} progress={undefined} />);

    const first = card("report.pdf");
    expect(first).toHaveTextContent("↗");
    expect(first).toHaveTextContent("Upload · files.example.com · docs/report.pdf");
    expect(within(first).getByTitle("files.example.com")).toHaveTextContent("files.example.com");
    expect(first).toHaveTextContent("Connection lost");
    expect(first).toHaveTextContent("Failed");
    expect(first).toHaveTextContent("0 B / 2 KB");
    expect(first).not.toHaveTextContent("Resumed from");

    const second = card("photo.jpg");
    expect(second).toHaveTextContent("↙");
    expect(second).toHaveTextContent("Download · files.example.com · pics/photo.jpg");
    expect(second).toHaveTextContent("Resumed from 1.5 KB");
    expect(second).toHaveTextContent("3 MB / 3 MB");
    expect(screen.queryByRole("progressbar")).not.toBeInTheDocument();
    expect(screen.queryByRole("button")).not.toBeInTheDocument();
  });

  it("says when the server let others read the file while it was being copied", () => {
    const open = job({ localPath: "/home/ana/open.txt", status: "finished", stagedReadableByOthers: true });
    const kept = job({ localPath: "/home/ana/kept.txt", status: "finished" });
    render(<TransferList label="All transfers" jobs={[open, kept]} progress={undefined} />);
    expect(card("open.txt")).toHaveTextContent(STAGED_READABLE);
    expect(card("kept.txt")).not.toHaveTextContent(STAGED_READABLE);
  });

  it("draws a server's name with its override characters visible, not obeyed", () => {
    const hostile = job({
      direction: "download",
      remotePath: "pics/invoice\u202Efdp.exe",
      localPath: "/home/ana/x",
    });
    render(<TransferList label="All transfers" jobs={[hostile]} progress={undefined} />);
    expect(screen.getAllByText("\\u202E")).toHaveLength(2);
    expect(screen.getByText(/^invoice/).closest("li")).not.toHaveTextContent("\u202E");
  });

  it("draws one bar for the whole job with its pass, share and counts", () => {
    const running = job({ status: "active", size: 1000 });
    const progress = (fields: Partial<TransferProgress>): TransferProgress => ({
      transferId: running.id,
      bytes: 400,
      total: 1000,
      resumedBytes: 100,
      passBytes: 300,
      passTotal: 900,
      phase: "transferring",
      ...fields,
    });
    const { rerender } = render(<TransferList label="All" jobs={[running, job()]} progress={undefined} />);
    // Before the run reports, the bar only says that work goes on.
    expect(screen.getByRole("progressbar", { name: "Transfer progress" })).not.toHaveAttribute("value");

    rerender(<TransferList label="All" jobs={[running, job()]} progress={progress({})} />);
    const bar = screen.getByRole("progressbar", { name: "Transfer progress" });
    // The source read (1000), no saved part, 300 of the copy's 900: 1300 of 2900.
    expect(bar).toHaveAttribute("value", "448");
    expect(bar).toHaveAttribute("max", "1000");
    expect(card(jobName(running))).toHaveTextContent("Sending · 44%");
    expect(card(jobName(running))).toHaveTextContent("Resumed from 100 B");
    expect(card(jobName(running))).toHaveTextContent("400 B / 1000 B");

    rerender(
      <TransferList
        label="All"
        jobs={[running, job()]}
        progress={progress({ phase: "preparing", total: 0, bytes: 0, passBytes: 0, passTotal: 1000 })}
      />,
    );
    expect(card(jobName(running))).toHaveTextContent("Reading source · 0%");
  });

  it("names a server on another port with its port, and both ends in the tooltip", () => {
    const upload = job({
      localPath: "/home/ana/a.bin",
      remotePath: "/srv/in/a.bin",
      target: { host: "files.example.com", port: 2222, username: "ana", expectedFingerprint: "x" },
    });
    const download = job({
      direction: "download",
      localPath: "/home/ana/b.bin",
      remotePath: "/srv/out/b.bin",
    });
    render(<TransferList label="All" jobs={[upload, download]} progress={undefined} />);
    expect(card("a.bin")).toHaveTextContent("Upload · files.example.com:2222 · /srv/in/a.bin");
    expect(
      within(card("a.bin")).getByTitle("/home/ana/a.bin → files.example.com:2222:/srv/in/a.bin"),
    ).toBeVisible();
    expect(
      within(card("b.bin")).getByTitle("files.example.com:/srv/out/b.bin → /home/ana/b.bin"),
    ).toBeVisible();
  });

  it("shows the bytes a paused or cut run left staged", () => {
    render(
      <TransferList
        label="All"
        jobs={[
          job({ localPath: "/a/p.bin", status: "paused", staged: 1536 }),
          job({ localPath: "/a/i.bin", status: "interrupted", staged: 0 }),
        ]}
        progress={undefined}
      />,
    );
    expect(card("p.bin")).toHaveTextContent("1.5 KB saved so far");
    expect(card("p.bin")).toHaveTextContent("1.5 KB / 2 KB");
    expect(card("p.bin")).toHaveTextContent("Paused");
    expect(card("i.bin")).not.toHaveTextContent("saved so far");
  });

  it.each<[TransferJob["status"], string[]]>([
    ["queued", ["Cancel"]],
    ["active", ["Pause"]],
    ["paused", ["Resume", "Cancel"]],
    ["failed", ["Retry", "Discard"]],
    ["interrupted", ["Retry", "Discard"]],
    ["finished", []],
  ])("offers for a %s job: %j", async (status, buttons) => {
    const subject = job({ status });
    const onRetry = vi.fn();
    const onPause = vi.fn();
    const onDiscard = vi.fn();
    render(
      <TransferList
        label="All"
        jobs={[subject]}
        progress={undefined}
        onRetry={onRetry}
        onPause={onPause}
        onDiscard={onDiscard}
      />,
    );
    expect(screen.queryAllByRole("button").map((button) => button.textContent)).toEqual(buttons);
    for (const name of buttons) await userEvent.click(screen.getByRole("button", { name }));
    const retries = buttons.filter((name) => name === "Retry" || name === "Resume").length;
    const pauses = buttons.filter((name) => name === "Pause").length;
    expect(onRetry).toHaveBeenCalledTimes(retries);
    expect(onPause).toHaveBeenCalledTimes(pauses);
    expect(onDiscard).toHaveBeenCalledTimes(buttons.length - retries - pauses);
  });
});

describe("TransfersPage", () => {
  const jobs = [
    job({ localPath: "/a/queued.bin" }),
    job({ localPath: "/a/active.bin", status: "active" }),
    job({ localPath: "/a/failed.bin", status: "failed" }),
    job({ localPath: "/a/cut.bin", status: "interrupted" }),
    job({ localPath: "/a/done.bin", status: "finished" }),
  ];

  function page(subjects: TransferJob[], segment: "All" | "Active" | "Needs attention" | "Finished" = "All") {
    const handlers = { onSegment: vi.fn(), onClearFinished: vi.fn(), onRetry: vi.fn(), onDiscard: vi.fn() };
    render(
      <TransfersPage jobs={subjects} progress={undefined} segment={segment} busy={false} {...handlers} />,
    );
    return handlers;
  }
  const shownNames = () =>
    screen.queryAllByRole("listitem").map((item) => item.querySelector(".transfer-name")?.textContent);

  it.each<["All" | "Active" | "Needs attention" | "Finished", string[]]>([
    ["All", ["queued.bin", "active.bin", "failed.bin", "cut.bin", "done.bin"]],
    ["Active", ["queued.bin", "active.bin"]],
    ["Needs attention", ["failed.bin", "cut.bin"]],
    ["Finished", ["done.bin"]],
  ])("the segment %s shows %j", (segment, names) => {
    page(jobs, segment);
    expect(shownNames()).toEqual(names);
    expect(screen.getByRole("button", { name: segment })).toHaveAttribute("aria-pressed", "true");
    expect(screen.getByText("5 transfers · direct SFTP")).toBeInTheDocument();
  });

  it("says one transfer, keeps Clear finished disabled without a finished job, and shows an empty segment's sentence", async () => {
    const handlers = page([jobs[0]!], "Finished");
    expect(screen.getByText("1 transfer · direct SFTP")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Clear finished" })).toBeDisabled();
    expect(
      screen.getByText("Nothing queued. Select a file in Files to upload or download it."),
    ).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Needs attention" }));
    expect(handlers.onSegment).toHaveBeenCalledWith("Needs attention");
  });

  it("clears finished jobs on request", async () => {
    const handlers = page(jobs);
    await userEvent.click(screen.getByRole("button", { name: "Clear finished" }));
    expect(handlers.onClearFinished).toHaveBeenCalledTimes(1);
  });
});
