import { updateStatusLine } from "./updateStatus";
import type { UpdateState } from "./useUpdateController";

const idle: UpdateState = {
  available: undefined,
  checking: false,
  installing: false,
  checked: false,
  error: "",
};

describe("the update status line takes the first rule that applies", () => {
  it.each<[string, Partial<UpdateState>, boolean, string]>([
    [
      "outside the shell, whatever the state",
      { error: "Broken.", installing: true, available: "0.4.0" },
      false,
      "Available in the installed desktop app.",
    ],
    [
      "an error before everything else",
      { error: "Broken.", installing: true, checking: true, available: "0.4.0", checked: true },
      true,
      "Broken.",
    ],
    [
      "installing before checking",
      { installing: true, checking: true, available: "0.4.0", checked: true },
      true,
      "Verifying and installing the update…",
    ],
    [
      "checking before an available version",
      { checking: true, available: "0.4.0", checked: true },
      true,
      "Checking for updates…",
    ],
    [
      "an available version before up to date",
      { available: "0.4.0", checked: true },
      true,
      "Vellart 0.4.0 is available.",
    ],
    ["up to date once checked", { checked: true }, true, "You’re up to date."],
    ["before any check", {}, true, "Vellart checks for updates when it starts."],
  ])("%s", (_, state, desktop, line) => {
    expect(updateStatusLine({ ...idle, ...state }, desktop)).toBe(line);
  });
});
