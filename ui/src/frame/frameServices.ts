import type { ArchiveInspection } from "../archives/useArchiveInspection";
import type { Connection } from "../connections/useConnection";
import type { PaneListing } from "../files/usePaneListing";
import type { UpdateController } from "../settings/useUpdateController";
import type { RunBusy } from "../shared";
import type { FileEntry } from "../bridge";
import type { TransferDirection } from "../transfers/model";
import type { TransferFlow } from "../transfers/useTransferFlow";
import type { Places } from "./usePlaces";

/**
 * What the frame builds once and hands to its views and dialogs: the busy runner's side, the two
 * panes, the connection, transfers, the archive inspection, updates and places. Shared state that
 * views change (view, dialog, places, hidden files) is in the frame store instead.
 */
export interface FrameServices {
  /** A user-started task is running. */
  busy: boolean;
  runBusy: RunBusy;
  notify: (message: string) => void;
  local: PaneListing;
  remote: PaneListing;
  connection: Connection;
  transfers: TransferFlow;
  archive: ArchiveInspection;
  update: UpdateController;
  places: Places;
  /** The application's version as the shell gives it. */
  version: string;
  /** Starts transfers of rows chosen in the Files view. */
  transferRows: (direction: TransferDirection, rows: readonly FileEntry[]) => void;
  /**
   * Opens the connect dialog for a saved server (by default the current one), or for a new server
   * with `null`; nothing while a transfer is running.
   */
  openConnect: (serverId?: string | null) => void;
}
