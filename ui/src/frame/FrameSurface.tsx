import { useCallback, useState } from "react";
import { ArchivesPage } from "../archives/ArchivesPage";
import { ConnectionsPage } from "../connections/ConnectionsPage";
import { SettingsPage } from "../settings/SettingsPage";
import { TransfersPage } from "../transfers/TransfersPage";
import { FrameFiles } from "./FrameFiles";
import type { FrameServices } from "./frameServices";
import { useFrameActions, useFrameState } from "./FrameStore";
import type { ThemePreference } from "./useTheme";

export interface FrameSurfaceProps {
  services: FrameServices;
  search: string;
  themePreference: ThemePreference;
  onThemePreference: (preference: ThemePreference) => void;
}

/** The window's main surface: the current view. */
export function FrameSurface({ services, search, themePreference, onThemePreference }: FrameSurfaceProps) {
  const { view, dialog, showHidden, keepTimes, places } = useFrameState();
  const { showView, openDialog, setShowHidden, setKeepTimes } = useFrameActions();
  const { busy, runBusy, notify, connection, transfers, archive, update } = services;
  const { transferActive } = transfers.queue;
  const [createSources, setCreateSources] = useState<readonly string[]>([]);
  // The Archives page is built the first time it is shown, then kept (hidden) with its state.
  const [archivesBuilt, setArchivesBuilt] = useState(false);
  if (view === "Archives" && !archivesBuilt) setArchivesBuilt(true);

  const { uploadPending } = transfers;
  const { setSegment: setArchiveSegment } = archive;
  const addToArchive = useCallback(
    (paths: readonly string[]) => {
      setCreateSources(paths);
      // A pending upload keeps its review on screen; the list waits under Create.
      if (!uploadPending) setArchiveSegment("Create");
      showView("Archives");
    },
    [showView, uploadPending, setArchiveSegment],
  );

  return (
    <main className="surface">
      {view === "Files" && <FrameFiles services={services} search={search} onAddToArchive={addToArchive} />}
      {view === "Connections" && (
        <ConnectionsPage
          servers={connection.servers}
          connectedId={connection.connected ? connection.serverId : undefined}
          busy={busy}
          transferActive={transferActive}
          onAdd={() => services.openConnect(null)}
          onConnect={(id) => services.openConnect(id)}
          onDisconnect={connection.disconnect}
          onForget={(id) => openDialog({ kind: "forget", serverId: id })}
        />
      )}
      {view === "Transfers" && (
        <TransfersPage
          jobs={transfers.queue.jobs}
          progress={transfers.queue.progress}
          segment={transfers.segment}
          onSegment={transfers.setSegment}
          onClearFinished={transfers.queue.clearFinished}
          onRetry={transfers.retry}
          onPause={transfers.pause}
          onDiscard={transfers.askDiscard}
          onDiscardEntry={transfers.discardEntry}
          busy={busy}
        />
      )}
      {view === "Settings" && (
        <SettingsPage
          update={update}
          busy={busy || transfers.queue.hasWork}
          themePreference={themePreference}
          onThemePreference={onThemePreference}
          showHidden={showHidden}
          onShowHidden={setShowHidden}
          keepTimes={keepTimes}
          onKeepTimes={setKeepTimes}
          places={places}
          onAddPlace={services.places.addPlace}
          onRemovePlace={services.places.removePlace}
          appVersion={services.version}
        />
      )}
      {archivesBuilt && (
        <div hidden={view !== "Archives"} className="archives-host">
          <ArchivesPage
            visible={view === "Archives" && dialog === undefined}
            inspection={archive.inspection}
            failure={archive.failure}
            segment={archive.segment}
            onSegment={archive.setSegment}
            inspect={(path) => void archive.openArchive(path)}
            recent={archive.recent}
            busy={busy}
            start={runBusy}
            uploadPending={transfers.uploadPending}
            approve={transfers.reviewPending}
            cancel={transfers.dropPending}
            initialSources={createSources}
            notify={notify}
          />
        </div>
      )}
    </main>
  );
}
