import { render, screen, within } from "@testing-library/react";
import { entry } from "../test/entries";
import { FilePane } from "./FilePane";
import { NO_SELECTION } from "./selection";

const noop = () => {};

describe("a pane showing names from a server", () => {
  it("draws override and control characters as escapes in the rows, tooltips, title and path", () => {
    const folder = "/srv/in\u202Ebox";
    render(
      <FilePane
        remote
        connected
        path={folder}
        entries={[entry(folder, "photo\u202Egpj.exe"), entry(folder, "bell\u0007")]}
        selection={NO_SELECTION}
        onSelection={noop}
        onOpen={noop}
        onRead={noop}
        onGo={async () => undefined}
        onCommand={noop}
        busy={false}
        filter=""
        showHidden={false}
      />,
    );
    const pane = screen.getByRole("region", { name: "Remote files" });
    const photo = within(pane).getByRole("button", { name: "photo\\u202Egpj.exe" });
    expect(photo).toHaveAttribute("title", "photo\\u202Egpj.exe");
    expect(within(pane).getByRole("button", { name: "bell\\u0007" })).toBeInTheDocument();
    expect(within(pane).getByRole("heading", { name: "in\\u202Ebox" })).toBeInTheDocument();
    const path = within(pane).getByRole("navigation", { name: "Remote path" });
    expect(path).toHaveAttribute("title", "/srv/in\\u202Ebox");
    expect(within(path).getByRole("button", { name: "in\\u202Ebox" })).toHaveAttribute(
      "aria-current",
      "location",
    );
    expect(pane.textContent).not.toContain("\u202E");
    expect(pane.textContent).not.toContain("\u0007");
  });
});
