import { fireEvent, render, screen, within } from "@testing-library/react";
import { useState } from "react";
import type { FileEntry } from "../bridge";
import { entry } from "../test/entries";
import { FileTable, type MenuRequest } from "./FileTable";
import { NO_SELECTION, selectRow, type Selection } from "./selection";
import { ROW_HEIGHT } from "./useVirtualRows";

const noop = () => {};
const nameOf = (index: number) => `file-${String(index).padStart(4, "0")}`;
const ENTRIES = Array.from({ length: 1000 }, (_, index) => entry("/data", nameOf(index)));

interface Calls {
  opened: string[];
  parents: number;
  menus: MenuRequest[];
}

/** The table with its selection kept as the pane keeps it. */
function Harness({ rows, calls, initial }: { rows: readonly FileEntry[]; calls: Calls; initial: Selection }) {
  const [selection, setSelection] = useState(initial);
  return (
    <FileTable
      label="Local files list"
      idPrefix="local"
      folder="/data"
      rows={rows}
      selection={selection}
      onSelection={setSelection}
      onOpen={(row) => calls.opened.push(row.name)}
      onParent={() => ++calls.parents}
      onMenu={(request) => calls.menus.push(request)}
      sort={undefined}
      onSort={noop}
      focusPath={undefined}
      emptyText=""
    />
  );
}

function renderTable(rows: readonly FileEntry[] = ENTRIES, initial: Selection = NO_SELECTION) {
  const calls: Calls = { opened: [], parents: 0, menus: [] };
  render(<Harness rows={rows} calls={calls} initial={initial} />);
  const grid = screen.getByRole("grid", { name: "Local files list" });
  return { grid, scroller: grid.parentElement as HTMLElement, calls };
}

/** Scrolls so that the given row is the first one under the heading. */
function scrollToRow(scroller: HTMLElement, row: number) {
  Object.defineProperty(scroller, "scrollTop", {
    configurable: true,
    writable: true,
    value: (row + 1) * ROW_HEIGHT,
  });
  fireEvent.scroll(scroller);
}

function drawnRows(grid: HTMLElement) {
  return within(grid)
    .getAllByRole("row")
    .slice(1)
    .map((row) => ({
      position: row.getAttribute("aria-rowindex"),
      name: within(row).getByRole("button").getAttribute("title"),
      selected: row.getAttribute("aria-selected"),
    }));
}

const selectedNames = (grid: HTMLElement) =>
  within(grid)
    .getAllByRole("row")
    .filter((row) => row.getAttribute("aria-selected") === "true")
    .map((row) => within(row).getByRole("button").getAttribute("title"));

const current = (grid: HTMLElement) => {
  const id = grid.getAttribute("aria-activedescendant");
  const row = id ? document.getElementById(id) : null;
  return row ? within(row).getByRole("button").getAttribute("title") : null;
};

describe("the file table while it scrolls", () => {
  it("draws each row with its own entry's name, position and selection wherever the slice lands", () => {
    const { grid, scroller } = renderTable(
      ENTRIES,
      selectRow(NO_SELECTION, ENTRIES, "/data/file-0503", "only"),
    );
    for (const top of [0, 500, 508, 37, 990]) {
      scrollToRow(scroller, top);
      const rows = drawnRows(grid);
      expect(rows.length).toBeGreaterThan(20);
      const firstIndex = Number(rows[0]?.name?.slice("file-".length));
      rows.forEach((row, offset) => {
        const index = firstIndex + offset;
        expect(row).toEqual({
          position: String(index + 2),
          name: nameOf(index),
          selected: String(index === 503),
        });
      });
      expect(rows.map((row) => row.name)).toContain(nameOf(Math.min(top + 5, 999)));
    }
  });

  it("is one Tab stop whose current row follows the arrows, Home and End, and is scrolled into view", () => {
    const { grid, scroller } = renderTable();
    expect(grid).toHaveAttribute("tabindex", "0");
    expect(
      within(grid)
        .getAllByRole("button", { name: /^file-/ })
        .every((button) => button.tabIndex === -1),
    ).toBe(true);
    grid.focus();
    fireEvent.keyDown(grid, { key: "ArrowDown" });
    fireEvent.keyDown(grid, { key: "ArrowDown" });
    expect(current(grid)).toBe(nameOf(2));
    expect(selectedNames(grid)).toEqual([nameOf(2)]);
    fireEvent.keyDown(grid, { key: "End" });
    fireEvent.scroll(scroller);
    expect(current(grid)).toBe(nameOf(999));
    expect(document.activeElement).toBe(grid);
    fireEvent.keyDown(grid, { key: "Home" });
    fireEvent.scroll(scroller);
    expect(current(grid)).toBe(nameOf(0));
  });
});

describe("the file table's keys and clicks", () => {
  const rows = ["alpha", "beta", "gamma", "delta", "epsilon"].map((name) => entry("/d", name));

  it.each<[string, Array<[string, Record<string, unknown>?]>, string[]]>([
    [
      "Shift+Down extends from the anchor",
      [["ArrowDown"], ["ArrowDown", { shiftKey: true }], ["ArrowDown", { shiftKey: true }]],
      ["beta", "gamma", "delta"],
    ],
    ["Ctrl+A chooses every row", [["a", { ctrlKey: true }]], ["alpha", "beta", "gamma", "delta", "epsilon"]],
    ["Escape clears", [["a", { ctrlKey: true }], ["Escape"]], []],
    [
      "Ctrl+Down moves without choosing, Ctrl+Space adds",
      [
        ["ArrowDown"],
        ["ArrowDown", { ctrlKey: true }],
        ["ArrowDown", { ctrlKey: true }],
        [" ", { ctrlKey: true }],
      ],
      ["beta", "delta"],
    ],
    ["typing a name's start goes to it", [["g"]], ["gamma"]],
    ["typing on finds the longer name", [["d"], ["e"], ["l"]], ["delta"]],
  ])("%s", (_, keys, chosen) => {
    const { grid } = renderTable(rows);
    grid.focus();
    for (const [key, modifiers] of keys) fireEvent.keyDown(grid, { key, ...modifiers });
    expect(selectedNames(grid)).toEqual(chosen);
  });

  it("opens with Enter, goes up with Backspace and Alt+Up, and opens the menu with the menu key on the chosen rows", () => {
    const { grid, calls } = renderTable(rows);
    grid.focus();
    fireEvent.keyDown(grid, { key: "ArrowDown" });
    fireEvent.keyDown(grid, { key: "Enter" });
    fireEvent.keyDown(grid, { key: "Backspace" });
    fireEvent.keyDown(grid, { key: "ArrowUp", altKey: true });
    fireEvent.keyDown(grid, { key: "ContextMenu" });
    fireEvent.keyDown(grid, { key: "F10", shiftKey: true });
    expect(calls.opened).toEqual(["beta"]);
    expect(calls.parents).toBe(2);
    expect(calls.menus.map((menu) => menu.rows.map((row) => row.name))).toEqual([["beta"], ["beta"]]);
  });

  it("chooses with click, Ctrl+click and Shift+click, and a right click outside the choice takes that row alone", () => {
    const { grid, calls } = renderTable(rows);
    const row = (name: string) => within(grid).getByRole("button", { name }).closest("tr") as HTMLElement;
    fireEvent.click(row("alpha"));
    fireEvent.click(row("gamma"), { ctrlKey: true });
    expect(selectedNames(grid)).toEqual(["alpha", "gamma"]);
    fireEvent.click(row("epsilon"), { shiftKey: true });
    expect(selectedNames(grid)).toEqual(["gamma", "delta", "epsilon"]);
    expect(document.activeElement).toBe(grid);
    fireEvent.contextMenu(row("delta"));
    expect(calls.menus.at(-1)?.rows.map((entry) => entry.name)).toEqual(["gamma", "delta", "epsilon"]);
    fireEvent.contextMenu(row("beta"));
    expect(selectedNames(grid)).toEqual(["beta"]);
    expect(calls.menus.at(-1)?.rows.map((entry) => entry.name)).toEqual(["beta"]);
    fireEvent.doubleClick(row("beta"));
    expect(calls.opened).toEqual(["beta"]);
  });
});
