import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";
import { fontLicences } from "./fontLicences.ts";

export default defineConfig({
  base: "./",
  plugins: [react(), fontLicences()],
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
