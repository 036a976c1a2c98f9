import { fireEvent, render, screen, within } from "@testing-library/react";
import { entry } from "../test/entries";
import { FileTable } from "./FileTable";
import { ROW_HEIGHT } from "./useVirtualRows";

const noop = () => {};
const nameOf = (index: number) => `file-${String(index).padStart(4, "0")}`;
const ENTRIES = Array.from({ length: 1000 }, (_, index) => entry("/data", nameOf(index)));

function renderTable(selected = ENTRIES[503]) {
  render(<FileTable rows={ENTRIES} selected={selected} onSelect={noop} onOpen={noop} emptyText="" />);
  const table = screen.getByRole("table");
  return { table, scroller: table.parentElement as HTMLElement };
}

/** Scrolls so that the given row is the first one under the heading. */
function scrollToRow(scroller: HTMLElement, row: number) {
  Object.defineProperty(scroller, "scrollTop", { configurable: true, value: (row + 1) * ROW_HEIGHT });
  fireEvent.scroll(scroller);
}

function drawnRows(table: HTMLElement) {
  return within(table)
    .getAllByRole("row")
    .slice(1)
    .map((row) => {
      const button = within(row).getByRole("button");
      return {
        position: row.getAttribute("aria-rowindex"),
        name: button.getAttribute("title"),
        pressed: button.getAttribute("aria-pressed"),
      };
    });
}

describe("the file table while it scrolls", () => {
  it("draws each row with its own entry's name, position and selection wherever the slice lands", () => {
    const { table, scroller } = renderTable();
    for (const top of [0, 500, 508, 37, 990]) {
      scrollToRow(scroller, top);
      const rows = drawnRows(table);
      expect(rows.length).toBeGreaterThan(20);
      const firstIndex = Number(rows[0]?.name?.slice("file-".length));
      rows.forEach((row, offset) => {
        const index = firstIndex + offset;
        expect(row).toEqual({
          position: String(index + 2),
          name: nameOf(index),
          pressed: String(index === 503),
        });
      });
      expect(rows.map((row) => row.name)).toContain(nameOf(Math.min(top + 5, 999)));
    }
  });

  it("keeps the keyboard focus on its entry as the slice moves, and drops it when the entry is no longer drawn", () => {
    const { table, scroller } = renderTable();
    scrollToRow(scroller, 500);
    within(table).getByRole("button", { name: "file-0510" }).focus();

    scrollToRow(scroller, 508);
    expect(document.activeElement).toBe(within(table).getByRole("button", { name: "file-0510" }));

    scrollToRow(scroller, 400);
    expect(within(table).queryByRole("button", { name: "file-0510" })).toBeNull();
    expect(table.contains(document.activeElement)).toBe(false);
  });
});
