import { useEffect } from "react";
import { useLatest } from "../shared";
import { isDesktop, listen } from "./shell";
import type { BatchItemOutcome, SignInQuestions, TransferProgress } from "./types";

/** The events the shell delivers, with their payloads. */
export interface ShellEventMap {
  "vellart-transfer-progress": TransferProgress;
  "vellart-transfer-ended": BatchItemOutcome;
  "vellart-file-drop": { paths: string[] };
  /** A file was handed to the application from outside; the page takes it with takeOpenedFile. */
  "vellart-file-opened": Record<string, never>;
  "vellart-sign-in-questions": SignInQuestions;
  "vellart-reconnecting": { host: string; port: number };
}

export type ShellEventName = keyof ShellEventMap;

/**
 * Subscribes to a shell event and returns the function that ends the subscription. Subscribing
 * happens only inside the shell. The subscription resolves asynchronously: when it is ended before
 * it exists, it is released the moment it arrives, so no handler outlives its owner.
 */
export function subscribe<E extends ShellEventName>(
  event: E,
  handler: (payload: ShellEventMap[E]) => void,
): () => void {
  if (!isDesktop()) return () => {};
  let ended = false;
  let release: (() => void) | undefined;
  listen(event, (payload) => {
    if (!ended) handler(payload as ShellEventMap[E]);
  }).then(
    (unsubscribe) => {
      if (ended) unsubscribe();
      else release = unsubscribe;
    },
    () => {
      // A subscription the shell refused delivers nothing; there is nothing to release.
    },
  );
  return () => {
    ended = true;
    release?.();
    release = undefined;
  };
}

/** Subscribes for as long as the calling component is mounted; the latest handler is always used. */
export function useShellEvent<E extends ShellEventName>(
  event: E,
  handler: (payload: ShellEventMap[E]) => void,
): void {
  const latest = useLatest(handler);
  useEffect(() => subscribe(event, (payload) => latest.current(payload)), [event, latest]);
}
