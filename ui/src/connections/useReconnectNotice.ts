import { useShellEvent } from "../bridge";

/**
 * Says so while the back end opens a connection's session again (the server had dropped it): the
 * command that found it gone waits for the new one, with the pin checked again.
 */
export function useReconnectNotice(notify: (message: string) => void): void {
  useShellEvent("vellart-reconnecting", ({ host }) => notify(`Reconnecting to ${host}…`));
}
