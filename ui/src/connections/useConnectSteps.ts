import { useCallback, useEffect, useRef, useState } from "react";
import { failureMessage, runCommand, type FileEntry, type HostKeyProbe, type SftpProfile } from "../bridge";
import {
  buildProfile,
  formValid,
  initialMethod,
  keyChanged,
  pinnedFingerprint,
  probeProfile,
  type SignInMethod,
} from "./connectRules";

export interface ConnectStepsOptions {
  /** The frame's current profile: the saved server, with its secrets while connected. */
  saved: SftpProfile;
  onConnected: (profile: SftpProfile, rows: FileEntry[]) => void;
  /** The server offered another key than the pinned one: the frame disconnects at once. */
  onMismatch: () => void;
}

/**
 * The connect dialog's two steps. The form step probes the server's key without signing in; when
 * the saved key is offered it connects at once, otherwise the trust step shows the offered key and
 * connects only once the user has ticked that it was verified. "list_remote" of the start folder is
 * the connection test: nothing is adopted or stored before it answers.
 */
export function useConnectSteps({ saved, onConnected, onMismatch }: ConnectStepsOptions) {
  const [form, setForm] = useState<SftpProfile>(() => ({ ...saved }));
  const [method, setMethod] = useState<SignInMethod>(() => initialMethod(saved));
  const [probe, setProbe] = useState<HostKeyProbe>();
  const [working, setWorking] = useState(false);
  const [error, setError] = useState("");
  const [reviewing, setReviewing] = useState(false);
  const [verified, setVerified] = useState(false);
  const workingNow = useRef(false);

  const pinned = pinnedFingerprint(saved, form);
  const changed = keyChanged(probe, pinned);
  const valid = formValid(form);

  const latest = useRef({
    form,
    method,
    probe,
    pinned,
    changed,
    reviewing,
    verified,
    valid,
    onConnected,
    onMismatch,
  });
  useEffect(() => {
    latest.current = {
      form,
      method,
      probe,
      pinned,
      changed,
      reviewing,
      verified,
      valid,
      onConnected,
      onMismatch,
    };
  });

  const submit = useCallback(async () => {
    const now = latest.current;
    if (workingNow.current || !now.valid) return;
    if (now.probe && ((now.changed && !now.reviewing) || !now.verified)) return;
    workingNow.current = true;
    setWorking(true);
    setError("");
    const connectWith = async (fingerprint: string) => {
      const profile = buildProfile(now.form, now.method, fingerprint);
      const rows = await runCommand("list_remote", { profile, path: "." });
      now.onConnected(profile, rows);
    };
    try {
      if (now.probe) {
        await connectWith(now.probe.fingerprint);
      } else {
        const offered = await runCommand("probe_host_key", { profile: probeProfile(now.form, now.pinned) });
        if (now.pinned !== "" && offered.fingerprint === now.pinned) {
          await connectWith(now.pinned);
        } else {
          if (now.pinned !== "") now.onMismatch();
          setProbe(offered);
        }
      }
    } catch (failure) {
      setError(failureMessage(failure));
    } finally {
      workingNow.current = false;
      setWorking(false);
    }
  }, []);

  const update = useCallback(
    (fields: Partial<SftpProfile>) => setForm((current) => ({ ...current, ...fields })),
    [],
  );

  return {
    form,
    update,
    method,
    setMethod,
    probe,
    pinned,
    changed,
    valid,
    working,
    error,
    setError,
    reviewing,
    review: () => setReviewing(true),
    verified,
    setVerified,
    submit,
  };
}
