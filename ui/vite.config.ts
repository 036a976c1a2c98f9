import react from "@vitejs/plugin-react";
import { readFileSync } from "node:fs";
import { defineConfig } from "vitest/config";
import { fontLicences } from "./fontLicences.ts";
import { fontPreloads } from "./fontPreloads.ts";

// The version is written once, in the top-level VERSION file that also gives the C++ its identity; the
// page is built with the same number (BUILD_VERSION in src/shared/buildVersion.ts). A test release of
// another number (scripts/package --version) names it in VELLART_VERSION, as it does for CMake.
const version =
  process.env.VELLART_VERSION ?? readFileSync(new URL("../VERSION", import.meta.url), "utf8").trim();
if (!/^\d+\.\d+\.\d+$/.test(version)) throw new Error(`VERSION holds "${version}", not a version number`);

export default defineConfig({
  base: "./",
  define: { __APP_VERSION__: JSON.stringify(version) },
  plugins: [react(), fontLicences(), fontPreloads()],
  build: {
    // Fonts and icons stay separate files served from our own origin, never inlined as data.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
  },
  test: {
    environment: "jsdom",
    globals: true,
    setupFiles: ["./src/test/setup.ts"],
    css: false,
  },
});
