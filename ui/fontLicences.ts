// The fonts' licence texts, taken from the font packages at build time. The page shows them from its own
// script, so it never has to fetch a file (which its content policy does not allow), and the built page
// also carries each package's LICENSE file as it was published.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import type { Plugin } from "vite";

const require = createRequire(import.meta.url);

const FONTS = [
  { family: "Figtree", licence: "@fontsource-variable/figtree/LICENSE", file: "licenses/Figtree-OFL.txt" },
  {
    family: "JetBrains Mono",
    licence: "@fontsource-variable/jetbrains-mono/LICENSE",
    file: "licenses/JetBrainsMono-OFL.txt",
  },
] as const;

const MODULE_ID = "virtual:font-licences";
const RESOLVED_ID = `\0${MODULE_ID}`;

// The licence proper starts at the first line of dashes above "SIL OPEN FONT LICENSE Version 1.1".
const LICENCE_START = /^-{20,}\r?\n\s*SIL OPEN FONT LICENSE Version 1\.1/m;

export interface FontNotice {
  family: string;
  notice: string;
}

/** Splits a package's LICENSE file into the font's own notice and the SIL Open Font License text. */
export function splitLicence(family: string, text: string): { notice: string; licence: string } {
  const start = text.search(LICENCE_START);
  if (start <= 0)
    throw new Error(`The licence file of ${family} does not hold the SIL Open Font License 1.1.`);
  return { notice: text.slice(0, start), licence: text.slice(start) };
}

function readLicences(): { fonts: FontNotice[]; openFontLicense: string } {
  const parts = FONTS.map(({ family, licence }) => ({
    family,
    ...splitLicence(family, readFileSync(require.resolve(licence), "utf8")),
  }));
  const openFontLicense = parts[0]!.licence;
  for (const part of parts) {
    if (part.licence !== openFontLicense)
      throw new Error(
        `The licence text of ${part.family} differs from the SIL Open Font License 1.1 of the other fonts.`,
      );
  }
  return { fonts: parts.map(({ family, notice }) => ({ family, notice })), openFontLicense };
}

export function fontLicences(): Plugin {
  return {
    name: "vellart-font-licences",
    resolveId(id) {
      return id === MODULE_ID ? RESOLVED_ID : undefined;
    },
    load(id) {
      if (id !== RESOLVED_ID) return undefined;
      for (const { licence } of FONTS) this.addWatchFile(require.resolve(licence));
      const { fonts, openFontLicense } = readLicences();
      return `export const fonts = ${JSON.stringify(fonts)};\nexport const openFontLicense = ${JSON.stringify(openFontLicense)};\n`;
    },
    generateBundle() {
      for (const { file, licence } of FONTS) {
        this.emitFile({ type: "asset", fileName: file, source: readFileSync(require.resolve(licence)) });
      }
    },
  };
}
