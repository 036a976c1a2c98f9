// The front end's lint: the recommended JavaScript and TypeScript rules, the rules of React hooks, and
// one rule of our own: only src/bridge/ may touch the object the desktop shell injects into the page.
// Formatting is Prettier's job (npx prettier --check .), so no rule here is about layout.

import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import { defineConfig, globalIgnores } from "eslint/config";
import globals from "globals";
import tseslint from "typescript-eslint";

// The shell's names on the page: window.__VELLART__ (invoke, listen) and the event entry point it calls.
const BRIDGE_NAME = "/^__vellart/i";
const BRIDGE_MESSAGE =
  "Only src/bridge/ touches the shell's bridge object; call runCommand or callShell instead.";

export default defineConfig([
  globalIgnores(["dist/", "node_modules/"]),
  js.configs.recommended,
  tseslint.configs.recommended,
  {
    languageOptions: {
      ecmaVersion: 2023,
      globals: { ...globals.browser },
    },
    plugins: { "react-hooks": reactHooks },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      // Leaving a key out of a copy with a rest pattern ({ error: _error, ...job }) is the idiom we use.
      "@typescript-eslint/no-unused-vars": ["error", { ignoreRestSiblings: true }],
    },
  },
  {
    files: ["src/**"],
    // The bridge folder owns the object; the test harness plays the shell itself and injects a stand-in.
    ignores: ["src/bridge/**", "src/test/**"],
    rules: {
      "no-restricted-syntax": [
        "error",
        { selector: `Identifier[name=${BRIDGE_NAME}]`, message: BRIDGE_MESSAGE },
        { selector: `Literal[value=${BRIDGE_NAME}]`, message: BRIDGE_MESSAGE },
      ],
    },
  },
  {
    files: ["*.{js,ts}"],
    languageOptions: { globals: { ...globals.node } },
  },
]);
