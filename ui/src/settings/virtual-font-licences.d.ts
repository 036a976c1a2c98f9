// Made at build time from the font packages' LICENSE files (ui/fontLicences.ts).
declare module "virtual:font-licences" {
  /** Each font's own notice, as published with the font. */
  export const fonts: readonly { family: string; notice: string }[];
  /** The full text of the SIL Open Font License, Version 1.1, shared by both fonts. */
  export const openFontLicense: string;
}
