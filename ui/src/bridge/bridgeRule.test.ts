// The lint rule that keeps the shell's bridge object inside this folder, checked against the real
// eslint.config.js so that a changed glob or selector cannot silently stop guarding the boundary.
import { ESLint } from "eslint";

const eslint = new ESLint({ cwd: `${import.meta.dirname}/../..` });

async function bridgeFindings(code: string, filePath: string): Promise<number> {
  const [result] = await eslint.lintText(code, { filePath });
  return (result?.messages ?? []).filter((message) => message.ruleId === "no-restricted-syntax").length;
}

describe("the bridge boundary rule", () => {
  it.each([
    ["a property read", "export const shell = window.__VELLART__;"],
    ["a computed read", 'export const shell = window["__VELLART__"];'],
    ["globalThis", "export const shell = globalThis.__VELLART__;"],
    ["a bare global", "declare const __VELLART__: unknown;\nexport const shell = __VELLART__;"],
    ["destructuring", "export const { __VELLART__: shell } = window;"],
    ["a presence test", 'export const desktop = "__VELLART__" in window;'],
    ["the event entry point", "export const deliver = window.__vellartDeliverEvent;"],
  ])("reports %s outside src/bridge/", async (_case, code) => {
    expect(await bridgeFindings(code, "src/files/reach.ts")).toBeGreaterThan(0);
  });

  it("allows the bridge folder and the test harness that stands in for the shell", async () => {
    const code = "export const shell = window.__VELLART__;";
    expect(await bridgeFindings(code, "src/bridge/reach.ts")).toBe(0);
    expect(await bridgeFindings(code, "src/test/reach.ts")).toBe(0);
  });
});
