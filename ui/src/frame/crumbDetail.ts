import { visibleName } from "../components/visibleName";
import { deviceLabel } from "../shared";
import type { View } from "./views";

/** The top bar's text after the view's name: where the view is looking. */
export function crumbDetail(
  view: View,
  host: string,
  connected: boolean,
  /** What the Archives page shows (see `archiveTitle`). */
  archiveDetail: string,
): string {
  switch (view) {
    case "Files":
      return connected ? host : deviceLabel();
    case "Archives":
      return visibleName(archiveDetail);
    case "Connections":
      return "Saved servers";
    case "Settings":
      return "Preferences";
    case "Transfers":
      return "Queue";
  }
}
