import type { UpdateState } from "./useUpdateController";

/** The update panel's status line: the first rule that applies. */
export function updateStatusLine(state: UpdateState, desktop: boolean): string {
  if (!desktop) return "Available in the installed desktop app.";
  if (state.error !== "") return state.error;
  if (state.installing) return "Verifying and installing the update…";
  if (state.checking) return "Checking for updates…";
  if (state.available !== undefined) return `Vellart ${state.available} is available.`;
  if (state.checked) return "You’re up to date.";
  return "Vellart checks for updates when it starts.";
}
