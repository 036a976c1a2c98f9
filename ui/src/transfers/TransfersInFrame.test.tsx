import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { AppFrame } from "../frame/AppFrame";
import { STORAGE_KEYS } from "../storage";
import { installShell } from "../test/shell";
import type { TransferJob } from "./model";
import { job } from "./testJobs";

function start(jobs: TransferJob[], handlers: Parameters<typeof installShell>[0] = {}) {
  localStorage.setItem(STORAGE_KEYS.welcome, "1");
  localStorage.setItem(STORAGE_KEYS.transfers, JSON.stringify(jobs));
  const shell = installShell({
    "shell:app_version": () => "0.3.2",
    local_home: () => "/home/ana",
    list_local: () => [],
    ...handlers,
  });
  render(<AppFrame />);
  return shell;
}

const transfersButton = () =>
  within(screen.getByRole("navigation", { name: "Workspaces" })).getByRole("button", { name: "Transfers" });

describe("the queue in the frame", () => {
  it("counts unfinished jobs on the Transfers badge and drops it once all are finished", async () => {
    start([
      job({ status: "failed" }),
      job({ status: "finished" }),
      job({ status: "interrupted", direction: "download" }),
    ]);
    expect(transfersButton()).toHaveAccessibleDescription("2 unfinished");

    await userEvent.click(transfersButton());
    await userEvent.click(screen.getAllByRole("button", { name: "Discard" })[0]!);
    expect(screen.getByRole("dialog", { name: "Remove this transfer?" })).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Keep transfer" }));
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(transfersButton()).toHaveAccessibleDescription("2 unfinished");
  });

  it("removes a job after the dialog and shows a refused removal as an error", async () => {
    const download = job({ status: "interrupted", direction: "download", localPath: "/home/ana/movie.mp4" });
    const upload = job({ status: "failed", localPath: "/home/ana/report.pdf" });
    const shell = start([download, upload, job({ status: "finished" })], { discard_transfer: () => null });

    await userEvent.click(transfersButton());
    const [first, second] = screen.getAllByRole("button", { name: "Discard" });
    await userEvent.click(first!);
    expect(screen.getByRole("dialog", { name: "Remove this transfer?" })).toHaveTextContent(
      "Remove movie.mp4 from the queue and discard its unfinished copy.",
    );
    await userEvent.click(screen.getByRole("button", { name: "Remove transfer" }));
    await waitFor(() => expect(screen.queryByText("movie.mp4")).not.toBeInTheDocument());
    expect(shell.callsOf("discard_transfer")).toEqual([{ profile: null, transferId: download.id }]);

    // Not connected: the upload's remote partial cannot be reached.
    await userEvent.click(second!);
    await userEvent.click(screen.getByRole("button", { name: "Remove transfer" }));
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "Reconnect to this saved server before discarding the remote partial.",
    );
    expect(screen.getByText("report.pdf")).toBeInTheDocument();

    await userEvent.click(screen.getByRole("button", { name: "Retry" }));
    expect(screen.getByRole("alert")).toHaveTextContent(
      "Reconnect to the same verified server to retry this transfer.",
    );

    await userEvent.click(screen.getByRole("button", { name: "Clear finished" }));
    expect(screen.getByText("1 transfer · direct SFTP")).toBeInTheDocument();
    expect(transfersButton()).toHaveAccessibleDescription("1 unfinished");
  });

  it("shows the last two jobs in the Files view's dock, without actions, and opens the Transfers view from it", async () => {
    start([
      job({ status: "finished", localPath: "/a/first.bin" }),
      job({ status: "failed", localPath: "/a/second.bin" }),
      job({ status: "interrupted", localPath: "/a/third.bin" }),
    ]);
    const dock = screen.getByRole("region", { name: "Queue" });
    expect(within(dock).queryByText("first.bin")).not.toBeInTheDocument();
    expect(within(dock).getByText("second.bin")).toBeInTheDocument();
    expect(within(dock).getByText("third.bin")).toBeInTheDocument();
    expect(
      within(dock)
        .getAllByRole("button")
        .map((button) => button.textContent),
    ).toEqual(["Open transfers →"]);
    await userEvent.click(within(dock).getByRole("button", { name: "Open transfers →" }));
    expect(screen.getByRole("heading", { name: "Transfers", level: 1 })).toBeInTheDocument();
  });
});
