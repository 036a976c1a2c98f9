/** The archive drawing of the shelf, the heading and the empty state; decorative. */
export function ArchiveGlyph({ large = false }: { large?: boolean }) {
  return (
    <svg
      className={large ? "glyph archive-glyph archive-glyph-large" : "glyph archive-glyph"}
      viewBox="0 0 20 20"
      aria-hidden="true"
      focusable="false"
    >
      <path d="M3.5 4.5h13v3h-13zM4.5 7.5h11V16a1 1 0 0 1-1 1h-9a1 1 0 0 1-1-1zM8 10.5h4" />
    </svg>
  );
}
