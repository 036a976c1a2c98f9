import { FrameLayout } from "./FrameLayout";
import { FrameStoreProvider } from "./FrameStore";

/** The application's window with the store its views share. */
export function AppFrame() {
  return (
    <FrameStoreProvider>
      <FrameLayout />
    </FrameStoreProvider>
  );
}
