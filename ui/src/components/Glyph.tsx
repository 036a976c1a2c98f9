import type { EntryKind } from "../bridge";

const PATHS = {
  folder: "M2.5 5.5a2 2 0 0 1 2-2h3.6l1.8 2h6.6a2 2 0 0 1 2 2v7.5a2 2 0 0 1-2 2h-12a2 2 0 0 1-2-2z",
  file: "M5 2.5h6.5l4 4V17a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1V3.5a1 1 0 0 1 1-1zM11.5 2.5v4h4",
  link: "M8.5 11.5l3-3M7 9.5l-1.5 1.5a2.5 2.5 0 0 0 3.5 3.5L10.5 13M13 10.5l1.5-1.5a2.5 2.5 0 0 0-3.5-3.5L9.5 7",
} as const;

export type GlyphName = keyof typeof PATHS;

/** A small decorative drawing; the text beside it carries the meaning. */
export function Glyph({ name, className }: { name: GlyphName; className?: string }) {
  return (
    <svg
      className={["glyph", `glyph-${name}`, className].filter(Boolean).join(" ")}
      viewBox="0 0 20 20"
      aria-hidden="true"
      focusable="false"
    >
      <path d={PATHS[name]} />
    </svg>
  );
}

export function glyphForKind(kind: EntryKind): GlyphName {
  if (kind === "directory") return "folder";
  if (kind === "symlink") return "link";
  return "file";
}
