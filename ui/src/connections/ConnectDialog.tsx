import { useEffect, useRef, useState, type FormEvent, type KeyboardEvent } from "react";
import { DialogButton } from "../components/DialogButton";
import { failureMessage, openFilesDialog, type FileEntry, type SftpProfile } from "../bridge";
import { ModalDialog } from "../components/ModalDialog";
import type { SignInMethod } from "./connectRules";
import { ConnectForm } from "./ConnectForm";
import { FailureNote } from "./FailureNote";
import { SignInQuestionsStep } from "./SignInQuestionsStep";
import { TrustStep } from "./TrustStep";
import { useConnectSteps } from "./useConnectSteps";
import "./ConnectDialog.css";

export interface ConnectDialogProps {
  saved: SftpProfile;
  /** How the saved server signed in last time. */
  savedMethod?: SignInMethod | undefined;
  /** The saved server's label; empty for a new server. */
  savedLabel?: string | undefined;
  onClose: () => void;
  /** `label`: the label the user typed, trimmed; empty when nothing was typed or it was left as saved. */
  onConnected: (profile: SftpProfile, rows: FileEntry[], method: SignInMethod, label: string) => void;
  onMismatch: () => void;
}

const FORM_ID = "connect-form";

function primaryLabel(working: boolean, trusting: boolean, changed: boolean): string {
  if (working) return "Connecting…";
  if (!trusting) return "Connect";
  return changed ? "Replace key and connect" : "Trust and connect";
}

/** Names a server, shows its host key for trust before any credential is sent, and connects. */
export function ConnectDialog({
  saved,
  savedMethod,
  savedLabel,
  onClose,
  onConnected,
  onMismatch,
}: ConnectDialogProps) {
  const [label, setLabel] = useState(savedLabel ?? "");
  const steps = useConnectSteps({
    saved,
    savedMethod,
    // A label left as it was is no choice of the user's: the saved server's own rules keep or follow it.
    onConnected: (profile, rows, method) =>
      onConnected(profile, rows, method, label.trim() === (savedLabel ?? "").trim() ? "" : label.trim()),
    onMismatch,
  });
  const { probe, changed, reviewing, working, questions } = steps;
  const trustHeading = useRef<HTMLHeadingElement>(null);
  const verifiedBox = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (probe) trustHeading.current?.focus();
  }, [probe]);

  useEffect(() => {
    if (reviewing) verifiedBox.current?.focus();
  }, [reviewing]);

  const title = questions
    ? "Sign in to the server"
    : !probe
      ? "Connect to a server"
      : changed
        ? "Server host key changed"
        : "Verify this server";
  const awaitingReview = probe !== undefined && changed && !reviewing;

  const onSubmit = (event: FormEvent) => {
    event.preventDefault();
    void steps.submit();
  };

  // Enter in a text field submits, whichever field it is; the primary button sits outside the form.
  const onKeyDown = (event: KeyboardEvent<HTMLFormElement>) => {
    const target = event.target;
    if (event.key !== "Enter" || !(target instanceof HTMLInputElement)) return;
    if (target.type === "checkbox" || target.type === "radio") return;
    event.preventDefault();
    void steps.submit();
  };

  const browseForKey = async () => {
    try {
      const chosen = (await openFilesDialog())?.[0];
      if (chosen !== undefined) steps.update({ privateKeyPath: chosen });
    } catch (failure) {
      steps.setError(failureMessage(failure));
    }
  };

  return (
    <ModalDialog
      title={title}
      className="connect-dialog"
      onClose={() => {
        if (!working) onClose();
      }}
      footer={
        questions ? (
          <>
            <DialogButton kind="cancel" onClick={steps.declineQuestions}>
              Cancel
            </DialogButton>
            <DialogButton kind="confirm" form={FORM_ID}>
              Sign in
            </DialogButton>
          </>
        ) : (
          <>
            <DialogButton kind="cancel" disabled={working} onClick={onClose}>
              {probe ? "Don’t connect" : "Cancel"}
            </DialogButton>
            {awaitingReview ? (
              <button type="button" className="button" onClick={steps.review}>
                Review replacement
              </button>
            ) : (
              <DialogButton
                kind="confirm"
                form={FORM_ID}
                disabled={working || !steps.valid || (probe !== undefined && !steps.verified)}
              >
                {primaryLabel(working, probe !== undefined, changed)}
              </DialogButton>
            )}
          </>
        )
      }
    >
      <form id={FORM_ID} onSubmit={onSubmit} onKeyDown={onKeyDown} noValidate>
        {questions ? (
          <SignInQuestionsStep questions={questions} answers={steps.answers} onAnswer={steps.setAnswer} />
        ) : probe ? (
          <TrustStep
            probe={probe}
            pinned={steps.pinned}
            changed={changed}
            showVerifiedBox={!awaitingReview}
            verified={steps.verified}
            onVerified={steps.setVerified}
            working={working}
            heading={trustHeading}
            verifiedBox={verifiedBox}
          />
        ) : (
          <ConnectForm
            label={label}
            onLabel={setLabel}
            form={steps.form}
            onChange={steps.update}
            method={steps.method}
            onMethod={steps.setMethod}
            onBrowseForKey={() => void browseForKey()}
          />
        )}
        {steps.failure && !questions && <FailureNote failure={steps.failure} />}
      </form>
    </ModalDialog>
  );
}
