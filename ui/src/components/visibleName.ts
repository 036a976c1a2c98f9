/**
 * Names that come from outside (a server's folder listing, an archive's entries, a dropped path) may
 * hold characters that are drawn invisibly or that reorder the text around them: a right-to-left
 * override can make "gpj.exe" read as "exe.jpg". Such characters are shown as their escape
 * (`\u202E`) instead of being interpreted.
 */

/** One run of a name: ordinary text, or the escape of one character that must not be interpreted. */
export interface NamePart {
  text: string;
  escaped: boolean;
}

/**
 * C0 and C1 controls and DEL; the bidirectional marks, embeddings, overrides and isolates; the line
 * and paragraph separators; characters that draw nothing at all (soft hyphen, zero-width space, word
 * joiner and the invisible operators, the byte order mark, Hangul and Mongolian fillers). Joiners and
 * other format characters that real names rely on (emoji sequences, Persian and Indic text) are left
 * alone.
 */
const UNSAFE =
  // eslint-disable-next-line no-control-regex -- finding control characters is this pattern's purpose
  /[\u0000-\u001f\u007f-\u009f\u00ad\u061c\u115f\u1160\u180e\u200b\u200e\u200f\u2028-\u202e\u2060-\u2064\u2066-\u2069\u3164\ufeff\uffa0]/u;

/** A space at either end of a name cannot be seen, so "readme.txt " would look like "readme.txt". */
const EDGE_SPACES = /^ | $/;

export function isUnsafeCharacter(character: string): boolean {
  return UNSAFE.test(character);
}

/** The escape drawn in place of one unsafe character, for example `\u202E`. */
export function escapeCharacter(character: string): string {
  const code = character.codePointAt(0) ?? 0;
  return `\\u${code.toString(16).toUpperCase().padStart(4, "0")}`;
}

/**
 * The name split into ordinary runs and one part per escaped character, in order: every unsafe
 * character, and every space of the runs of spaces that begin or end the name.
 */
export function nameParts(name: string): NamePart[] {
  // Nearly every name has nothing to escape: one test of the whole name spares the walk through it.
  if (!UNSAFE.test(name) && !EDGE_SPACES.test(name))
    return name === "" ? [] : [{ text: name, escaped: false }];
  const characters = [...name];
  let leading = 0;
  while (leading < characters.length && characters[leading] === " ") leading += 1;
  let trailing = characters.length;
  while (trailing > leading && characters[trailing - 1] === " ") trailing -= 1;
  const parts: NamePart[] = [];
  let plain = "";
  characters.forEach((character, position) => {
    const edgeSpace = position < leading || position >= trailing;
    if (!edgeSpace && !isUnsafeCharacter(character)) {
      plain += character;
      return;
    }
    if (plain) parts.push({ text: plain, escaped: false });
    plain = "";
    parts.push({ text: escapeCharacter(character), escaped: true });
  });
  if (plain) parts.push({ text: plain, escaped: false });
  return parts;
}

/** The name as plain text with every unsafe character escaped: for tooltips and accessible names. */
export function visibleName(name: string): string {
  if (!UNSAFE.test(name) && !EDGE_SPACES.test(name)) return name;
  return nameParts(name)
    .map((part) => part.text)
    .join("");
}
