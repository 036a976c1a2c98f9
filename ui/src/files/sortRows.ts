import type { FileEntry } from "../bridge";

export type SortKey = "name" | "size" | "modified";
export type SortDirection = "ascending" | "descending";

/** A column and a direction; none keeps the order the listing gives. */
export type SortOrder = { key: SortKey; direction: SortDirection } | undefined;

const names = new Intl.Collator(undefined, { numeric: true, sensitivity: "base" });

function compare(a: FileEntry, b: FileEntry, key: SortKey): number {
  switch (key) {
    case "name":
      return names.compare(a.name, b.name);
    case "size":
      return (a.kind === "directory" ? 0 : a.size) - (b.kind === "directory" ? 0 : b.size);
    case "modified":
      return (a.modified ?? 0) - (b.modified ?? 0);
  }
}

/**
 * The rows in the chosen order: folders first whatever the direction, then by the column, equal
 * values by name, and equal names in the listing's order.
 */
export function sortRows(rows: readonly FileEntry[], order: SortOrder): readonly FileEntry[] {
  if (!order) return rows;
  const sign = order.direction === "ascending" ? 1 : -1;
  return rows
    .map((row, index) => ({ row, index }))
    .sort((a, b) => {
      const folders = Number(b.row.kind === "directory") - Number(a.row.kind === "directory");
      if (folders !== 0) return folders;
      const byKey = compare(a.row, b.row, order.key) * sign;
      if (byKey !== 0) return byKey;
      const byName = order.key === "name" ? 0 : names.compare(a.row.name, b.row.name);
      return byName !== 0 ? byName : a.index - b.index;
    })
    .map(({ row }) => row);
}

/** A click on a column heading: ascending first, then descending, then the listing's order again. */
export function nextSortOrder(current: SortOrder, key: SortKey): SortOrder {
  if (current?.key !== key) return { key, direction: "ascending" };
  return current.direction === "ascending" ? { key, direction: "descending" } : undefined;
}

export function ariaSort(order: SortOrder, key: SortKey): "ascending" | "descending" | "none" {
  return order?.key === key ? order.direction : "none";
}

/** A stored order, or none when what was stored is not one. */
export function parseSortOrder(value: unknown): SortOrder {
  if (typeof value !== "object" || value === null) return undefined;
  const { key, direction } = value as { key?: unknown; direction?: unknown };
  if (
    (key === "name" || key === "size" || key === "modified") &&
    (direction === "ascending" || direction === "descending")
  )
    return { key, direction };
  return undefined;
}
