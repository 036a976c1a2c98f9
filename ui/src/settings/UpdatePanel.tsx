import { useState } from "react";
import { isDesktop } from "../bridge";
import { InstallDialog } from "./InstallDialog";
import { SettingsRow } from "./SettingsRow";
import { updateStatusLine } from "./updateStatus";
import type { UpdateController } from "./useUpdateController";

export interface UpdatePanelProps {
  controller: UpdateController;
  /** A user task runs, or a transfer is active or queued: no installation may start. */
  busy: boolean;
}

/** The "Updates" row: what the last check found, checking again, and installing after confirmation. */
export function UpdatePanel({ controller, busy }: UpdatePanelProps) {
  const [confirming, setConfirming] = useState(false);
  const desktop = isDesktop();
  const { available, checking, installing } = controller;

  const installAndRestart = async () => {
    await controller.install();
    setConfirming(false);
  };

  return (
    <SettingsRow
      title="Updates"
      explanation={
        <>
          <p role="status" className="update-status">
            {updateStatusLine(controller, desktop)}
          </p>
          {available !== undefined && busy && (
            <p className="update-blocked">Finish pending file operations before installing.</p>
          )}
        </>
      }
    >
      <button
        type="button"
        className="button"
        disabled={!desktop || checking || installing}
        onClick={() => void controller.check()}
      >
        Check for updates
      </button>
      {available !== undefined && (
        <button
          type="button"
          className="button button-primary"
          disabled={busy || installing || checking}
          onClick={() => setConfirming(true)}
        >
          Install update
        </button>
      )}
      {confirming && available !== undefined && (
        <InstallDialog
          version={available}
          busy={busy}
          installing={installing}
          onInstall={() => void installAndRestart()}
          onClose={() => setConfirming(false)}
        />
      )}
    </SettingsRow>
  );
}
