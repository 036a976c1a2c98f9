// The start document asks for the page's fonts itself. A style sheet's @font-face rule only asks for
// its file once some text needs it, which is after the script has been read and has run; the first
// render waits for the fonts (src/main.tsx), so preloaded they arrive while the script is still read.
import type { HtmlTagDescriptor, Plugin } from "vite";

/** A preload element for each built font file (paths as Vite names them in the bundle). */
function fontPreloadTags(bundleFiles: readonly string[]): HtmlTagDescriptor[] {
  return bundleFiles
    .filter((file) => file.endsWith(".woff2"))
    .sort()
    .map((file) => ({
      tag: "link",
      // Fonts are always fetched in CORS mode; a preload made without it would not be the one used.
      attrs: { rel: "preload", href: `./${file}`, as: "font", type: "font/woff2", crossorigin: "" },
      injectTo: "head",
    }));
}

export function fontPreloads(): Plugin {
  return {
    name: "vellart-font-preloads",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler: (_html, { bundle }) => fontPreloadTags(Object.keys(bundle ?? {})),
    },
  };
}
