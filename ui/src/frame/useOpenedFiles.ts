import { useEffect, useState } from "react";
import { isDesktop, takeOpenedFile, useShellEvent } from "../bridge";
import { useFrameActions } from "./FrameStore";

/**
 * Opens on the Archives page each file handed to the application from outside: the one it was
 * started with, and each one a later launch passes to this window. A file is taken from the shell
 * only while nothing else runs, so that opening it is never refused for being busy. A first start's
 * welcome gives way to the file: the user has already said what to do first.
 */
export function useOpenedFiles(busy: boolean, openArchive: (path: string) => Promise<void>): void {
  // At start, the shell may hold the file the application was started with.
  const [waiting, setWaiting] = useState(isDesktop);
  const { closeDialog } = useFrameActions();
  useShellEvent("vellart-file-opened", () => setWaiting(true));
  useEffect(() => {
    if (!waiting || busy) return;
    setWaiting(false);
    void takeOpenedFile().then(
      async (path) => {
        if (path === undefined) return;
        closeDialog("welcome");
        await openArchive(path);
        // Another may have arrived meanwhile.
        setWaiting(true);
      },
      () => {
        // A shell that cannot say holds no file for the page.
      },
    );
  }, [waiting, busy, openArchive, closeDialog]);
}
