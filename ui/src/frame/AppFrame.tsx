import { useCallback, useEffect, useRef, useState } from "react";
import { ArchivesPage } from "../archives/ArchivesPage";
import { useArchiveInspection } from "../archives/useArchiveInspection";
import {
  appVersion,
  chooseFolderDialog,
  isDesktop,
  runCommand,
  type FileEntry,
  type SftpProfile,
} from "../bridge";
import { visibleName } from "../components/visibleName";
import { ConnectDialog } from "../connections/ConnectDialog";
import { ConnectionsPage } from "../connections/ConnectionsPage";
import { ForgetDialog } from "../connections/ForgetDialog";
import { useConnection } from "../connections/useConnection";
import { landedHomeListing, takeHomeListing } from "../files/homeListing";
import { FilesView } from "../files/FilesView";
import { usePaneListing } from "../files/usePaneListing";
import { SettingsPage } from "../settings/SettingsPage";
import { useUpdateController } from "../settings/useUpdateController";
import { BUILD_VERSION, baseName, deviceLabel, isArchiveName, randomId } from "../shared";
import {
  loadPlaces,
  loadSavedProfile,
  markWelcomeDismissed,
  readStored,
  STORAGE_KEYS,
  storePlaces,
  welcomeDismissed,
  withPlace,
  writeStored,
  type Place,
} from "../storage";
import { QueueDock } from "../transfers/QueueDock";
import { TransferDialogs } from "../transfers/TransferDialogs";
import { TransfersPage } from "../transfers/TransfersPage";
import { useTransferFlow, type TransferFlow } from "../transfers/useTransferFlow";
import { AlertBar } from "./AlertBar";
import { LogLine } from "./LogLine";
import { Sidebar } from "./Sidebar";
import { TopBar } from "./TopBar";
import { useBusyRunner } from "./useBusyRunner";
import { usePreventFileNavigation } from "./usePreventFileNavigation";
import { useShortcuts } from "./useShortcuts";
import { useTheme } from "./useTheme";
import type { DialogName, View } from "./views";
import { WelcomeDialog } from "./WelcomeDialog";
import "./Frame.css";

function crumbDetail(view: View, host: string, connected: boolean, archivePath: string | undefined): string {
  switch (view) {
    case "Files":
      return connected ? host : deviceLabel();
    case "Archives":
      return archivePath === undefined ? "Local archives" : visibleName(baseName(archivePath));
    case "Connections":
      return "Saved server";
    case "Settings":
      return "Preferences";
    case "Transfers":
      return "Queue";
  }
}

/** The whole window: sidebar, top bar, alert, the current view, the log line and the dialog slot. */
export function AppFrame() {
  const frame = useRef<HTMLDivElement>(null);
  const searchBox = useRef<HTMLInputElement>(null);

  const [view, setView] = useState<View>("Files");
  const theme = useTheme(frame);
  usePreventFileNavigation();
  const [version, setVersion] = useState(BUILD_VERSION);
  const [places, setPlaces] = useState<Place[]>(loadPlaces);
  // The home rows, when they came in before the first render (main.tsx waits a moment for them).
  const [landedHome] = useState(landedHomeListing);
  const [homePath, setHomePath] = useState(landedHome?.home ?? "");
  const [search, setSearch] = useState("");
  const [showHidden, setShowHidden] = useState(() => readStored<boolean>(STORAGE_KEYS.showHidden, false));
  const [dialog, setDialog] = useState<DialogName | undefined>(() =>
    !welcomeDismissed() && !loadSavedProfile().host ? "welcome" : undefined,
  );
  const [createSources, setCreateSources] = useState<readonly string[]>([]);
  // The Archives page is built the first time it is shown, then kept (hidden) with its state.
  const [archivesBuilt, setArchivesBuilt] = useState(false);
  if (view === "Archives" && !archivesBuilt) setArchivesBuilt(true);

  const { busyLabel, notice, runBusy, notify, notifyError, dismissNotice } = useBusyRunner();
  const busy = busyLabel !== "";
  const update = useUpdateController();

  const local = usePaneListing(
    landedHome?.home ?? "",
    (path) => runCommand("list_local", { path }),
    landedHome?.entries,
  );
  const remote = usePaneListing(".", (path) =>
    runCommand("list_remote", { profile: connection.profile, path }),
  );
  const connection = useConnection({ showRemote: remote.show });
  const { profile, connected } = connection;

  useEffect(() => {
    writeStored(STORAGE_KEYS.showHidden, showHidden);
  }, [showHidden]);

  // Start-up: only inside the shell. The home folder is listed unless the user opened a folder first;
  // the page's entry script has usually asked for it already (files/homeListing.ts).
  const listLocal = local.list;
  const showLocal = local.show;
  const localRequests = local.requestNumber;
  // The version and the update check wait until the home rows are in (or the listing failed): asked
  // for beside it, they only slow it down.
  const [homeSettled, setHomeSettled] = useState(() => !isDesktop() || landedHome !== undefined);
  useEffect(() => {
    if (!isDesktop()) return;
    let live = true;
    const early = takeHomeListing();
    // Shown in the first render already.
    if (landedHome) return;
    (early?.home ?? runCommand("local_home"))
      .then(async (home) => {
        if (!live) return;
        setHomePath(home);
        if (localRequests.current !== 0) return;
        if (!early) return listLocal(home);
        const entries = await early.entries;
        if (live && localRequests.current === 0) showLocal(home, entries);
      })
      .catch((failure: unknown) => live && notifyError(failure))
      .finally(() => live && setHomeSettled(true));
    return () => {
      live = false;
    };
  }, [landedHome, listLocal, showLocal, localRequests, notifyError]);

  useEffect(() => {
    if (!isDesktop() || !homeSettled) return;
    let live = true;
    appVersion().then(
      (text) => live && setVersion(text),
      () => {},
    );
    return () => {
      live = false;
    };
  }, [homeSettled]);

  // An archive opened on the Archives page replaces an upload that waits there for another file.
  const transfersNow = useRef<TransferFlow>(undefined);
  const dropUnrelatedUpload = useCallback((path: string) => {
    const flow = transfersNow.current;
    if (flow?.pending && flow.pending.localPath !== path) flow.dropPending();
  }, []);
  const showArchives = useCallback(() => setView("Archives"), []);
  const archive = useArchiveInspection({ runBusy, showArchives, onOpening: dropUnrelatedUpload });
  const openArchive = archive.openArchive;

  const transfers = useTransferFlow({
    profile,
    connected,
    connectionEpoch: connection.epoch,
    local: local.pane,
    remote: remote.pane,
    listLocal: local.list,
    listRemote: remote.list,
    runBusy,
    notify,
    notifyError,
    dialog,
    setDialog,
    setView,
    inspectArchive: archive.inspectArchive,
  });
  useEffect(() => {
    transfersNow.current = transfers;
  });
  const { transferActive } = transfers.queue;

  // The update panel's one check at start, once the home rows are in; outside the shell it does nothing.
  const checkForUpdate = update.check;
  useEffect(() => {
    if (homeSettled) void checkForUpdate();
  }, [homeSettled, checkForUpdate]);

  const openConnect = useCallback(() => {
    if (transferActive) return;
    setDialog("connect");
  }, [transferActive]);

  const { connectedProfile, disconnect, forget } = connection;
  const onConnected = useCallback(
    (verified: SftpProfile, rows: FileEntry[]) => {
      connectedProfile(verified, rows);
      setDialog(undefined);
      setView("Files");
      notify(`Connected to ${verified.host} · host key verified`);
    },
    [connectedProfile, notify],
  );

  const dismissWelcome = useCallback(() => {
    markWelcomeDismissed();
    setDialog(undefined);
  }, []);

  const openLocalRow = useCallback(
    (row: FileEntry) => {
      if (row.kind === "directory") void runBusy("Opening folder", () => listLocal(row.path));
      else if (isArchiveName(row.name)) void openArchive(row.path);
    },
    [runBusy, listLocal, openArchive],
  );

  const listRemote = remote.list;
  const openRemoteRow = useCallback(
    (row: FileEntry) => {
      if (row.kind === "directory") void runBusy("Opening remote folder", () => listRemote(row.path));
    },
    [runBusy, listRemote],
  );

  const chooseLocalFolder = useCallback(
    () =>
      void runBusy("Opening folder", async () => {
        const folder = await chooseFolderDialog();
        if (folder === undefined) return;
        await listLocal(folder);
        setView("Files");
      }),
    [runBusy, listLocal],
  );

  const placesRef = useRef(places);
  useEffect(() => {
    placesRef.current = places;
  }, [places]);
  const addPlace = useCallback(
    () =>
      void runBusy("Choosing local bookmark", async () => {
        const path = await chooseFolderDialog();
        if (path === undefined) return;
        const next = withPlace(placesRef.current, { id: randomId(), label: baseName(path), path });
        setPlaces(next);
        storePlaces(next);
      }),
    [runBusy],
  );

  const removePlace = useCallback((place: Place) => {
    const next = placesRef.current.filter((existing) => existing.id !== place.id);
    setPlaces(next);
    storePlaces(next);
  }, []);

  const openFolder = (label: string, path: string) => {
    setView("Files");
    void runBusy(label, () => listLocal(path));
  };

  const addToArchive = useCallback((path: string) => {
    setCreateSources([path]);
    setView("Archives");
  }, []);

  useShortcuts({
    active: dialog === undefined && !busy,
    onConnect: openConnect,
    onFind: () => {
      setView("Files");
      requestAnimationFrame(() => searchBox.current?.focus());
    },
  });

  const logText = busyLabel || notice?.message || "Ready";

  return (
    <div className="app" ref={frame}>
      <Sidebar
        view={view}
        onNavigate={setView}
        unfinishedTransfers={transfers.queue.unfinished}
        updateAvailable={update.available !== undefined}
        homePath={homePath}
        places={places}
        onOpenHome={() => openFolder("Reading home folder", homePath)}
        onOpenPlace={(place) => openFolder("Opening local folder", place.path)}
        onAddPlace={addPlace}
        profile={profile}
        connected={connected}
        onConnect={openConnect}
        busy={busy}
        transferActive={transferActive}
        appVersion={version}
      />
      <div className="workspace">
        <TopBar
          view={view}
          detail={crumbDetail(view, profile.host, connected, archive.inspection?.path)}
          search={search}
          onSearch={setSearch}
          searchBox={searchBox}
          quickConnectDisabled={busy || transferActive}
          onQuickConnect={openConnect}
        />
        {notice?.error && <AlertBar message={notice.message} onDismiss={dismissNotice} />}
        <main className="surface">
          {view === "Files" && (
            <FilesView
              local={local.pane}
              remote={remote.pane}
              busy={busy}
              connected={connected}
              search={search}
              showHidden={showHidden}
              onSelectLocal={local.select}
              onSelectRemote={remote.select}
              onOpenLocal={openLocalRow}
              onOpenRemote={openRemoteRow}
              onReadLocal={(path) => void runBusy("Reading folder", () => listLocal(path))}
              onReadRemote={(path) => void runBusy("Reading remote folder", () => listRemote(path))}
              onChooseLocal={chooseLocalFolder}
              onConnect={openConnect}
              onInspectArchive={(path) => void openArchive(path)}
              onAddToArchive={addToArchive}
              onUpload={(row) => transfers.startTransfer("upload", row)}
              onDownload={(row) => transfers.startTransfer("download", row)}
              dock={
                <QueueDock
                  jobs={transfers.queue.jobs}
                  progress={transfers.queue.progress}
                  onOpenTransfers={() => setView("Transfers")}
                />
              }
            />
          )}
          {view === "Connections" && (
            <ConnectionsPage
              profile={profile}
              connected={connected}
              busy={busy}
              transferActive={transferActive}
              onConnect={openConnect}
              onDisconnect={disconnect}
              onForget={() => setDialog("forget")}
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
              onDiscard={transfers.askDiscard}
              busy={busy}
            />
          )}
          {view === "Settings" && (
            <SettingsPage
              update={update}
              busy={busy || transfers.queue.hasWork}
              themePreference={theme.preference}
              onThemePreference={theme.setPreference}
              showHidden={showHidden}
              onShowHidden={setShowHidden}
              places={places}
              onAddPlace={addPlace}
              onRemovePlace={removePlace}
              appVersion={version}
            />
          )}
          {archivesBuilt && (
            <div hidden={view !== "Archives"} className="archives-host">
              <ArchivesPage
                visible={view === "Archives" && dialog === undefined}
                inspection={archive.inspection}
                inspect={(path) => void openArchive(path)}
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
        <LogLine text={logText} />
      </div>
      <TransferDialogs dialog={dialog} flow={transfers} />
      {dialog === "connect" && (
        <ConnectDialog
          saved={profile}
          onClose={() => setDialog(undefined)}
          onConnected={onConnected}
          onMismatch={disconnect}
        />
      )}
      {dialog === "forget" && (
        <ForgetDialog
          host={profile.host}
          onCancel={() => setDialog(undefined)}
          onForget={() => {
            forget();
            setDialog(undefined);
          }}
        />
      )}
      {dialog === "welcome" && (
        <WelcomeDialog
          onDismiss={dismissWelcome}
          onOpenArchive={() => {
            dismissWelcome();
            setView("Archives");
            void openArchive();
          }}
          onConnect={() => {
            dismissWelcome();
            openConnect();
          }}
        />
      )}
    </div>
  );
}
