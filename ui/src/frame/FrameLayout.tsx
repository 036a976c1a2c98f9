import { archiveTitle } from "../archives/pageRules";
import { useRef, useState } from "react";
import { AlertBar } from "./AlertBar";
import { crumbDetail } from "./crumbDetail";
import { FrameDialogs } from "./FrameDialogs";
import { useFrameActions, useFrameState } from "./FrameStore";
import { FrameSurface } from "./FrameSurface";
import { LogLine } from "./LogLine";
import { Sidebar } from "./Sidebar";
import { TopBar } from "./TopBar";
import { useFocusFloor } from "./useFocusFloor";
import { useFrameServices } from "./useFrameServices";
import { useOpenedFiles } from "./useOpenedFiles";
import { usePreventFileNavigation } from "./usePreventFileNavigation";
import { useShortcuts } from "./useShortcuts";
import { useTheme } from "./useTheme";
import "./Frame.css";

/** The whole window: sidebar, top bar, alert, the current view, the log line and the dialog slot. */
export function FrameLayout() {
  const frame = useRef<HTMLDivElement>(null);
  const searchBox = useRef<HTMLInputElement>(null);
  const { view, dialog } = useFrameState();
  const { showView } = useFrameActions();
  const theme = useTheme(frame);
  usePreventFileNavigation();
  useFocusFloor(frame);
  const [search, setSearch] = useState("");
  const { services, busyLabel, notice, dismissNotice, homePath } = useFrameServices();
  const { busy, runBusy, local, connection, transfers, update, places, openConnect } = services;
  const { profile, connected } = connection;
  const { transferActive } = transfers.queue;
  useOpenedFiles(busy, services.archive.openArchive);

  const openFolder = (label: string, path: string) => {
    showView("Files");
    void runBusy(label, () => local.list(path));
  };

  useShortcuts({
    active: dialog === undefined && !busy,
    onConnect: () => openConnect(),
    onFind: () => {
      showView("Files");
      requestAnimationFrame(() => searchBox.current?.focus());
    },
  });

  return (
    <div className="app" ref={frame}>
      <Sidebar
        view={view}
        onNavigate={showView}
        unfinishedTransfers={transfers.queue.unfinished}
        updateAvailable={update.available !== undefined}
        homePath={homePath}
        places={places.places}
        onOpenHome={() => openFolder("Reading home folder", homePath)}
        onOpenPlace={(place) => openFolder("Opening local folder", place.path)}
        onAddPlace={places.addPlace}
        servers={connection.servers}
        connectedId={connected ? connection.serverId : undefined}
        onOpenServer={(id) => {
          if (connected && id === connection.serverId) showView("Files");
          else openConnect(id);
        }}
        onConnect={() => openConnect(null)}
        busy={busy}
        transferActive={transferActive}
        appVersion={services.version}
      />
      <div className="workspace">
        <TopBar
          view={view}
          detail={crumbDetail(
            view,
            profile.host,
            connected,
            archiveTitle(
              services.archive.segment,
              services.archive.inspection?.path,
              services.archive.failure?.path,
            ),
          )}
          search={search}
          onSearch={setSearch}
          searchBox={searchBox}
          quickConnectDisabled={busy || transferActive}
          onQuickConnect={() => openConnect()}
        />
        {notice?.error && <AlertBar message={notice.message} onDismiss={dismissNotice} />}
        <FrameSurface
          services={services}
          search={search}
          themePreference={theme.preference}
          onThemePreference={theme.setPreference}
        />
        <LogLine text={busyLabel || notice?.message || "Ready"} />
      </div>
      <FrameDialogs services={services} />
    </div>
  );
}
