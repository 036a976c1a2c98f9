import { useCallback, useEffect, useRef, useState } from "react";
import {
  failureMessage,
  runCommand,
  useShellEvent,
  type FileEntry,
  type HostKeyProbe,
  type SftpProfile,
  type SignInQuestions,
} from "../bridge";
import {
  buildProfile,
  formValid,
  initialMethod,
  keyChanged,
  pinnedFingerprint,
  probeProfile,
  type SignInMethod,
} from "./connectRules";
import { failureSentence } from "./signInFailure";

/** A failed attempt: one sentence a person understands, and the back end's own message. */
export interface ConnectFailure {
  sentence: string;
  details: string;
}

export interface ConnectStepsOptions {
  /** The server the dialog was opened for: the saved one, with its secrets while connected. */
  saved: SftpProfile;
  /** The method the server signed in with last time. */
  savedMethod?: SignInMethod | undefined;
  onConnected: (profile: SftpProfile, rows: FileEntry[], method: SignInMethod) => void;
  /** The server offered another key than the pinned one: the frame disconnects at once. */
  onMismatch: () => void;
}

/**
 * The connect dialog's two steps. The form step probes the server's key without signing in; when
 * the saved key is offered it connects at once, otherwise the trust step shows the offered key and
 * connects only once the user has ticked that it was verified. "connect_server" is the connection
 * test: it signs in, answers the start folder and keeps the session; nothing is adopted or stored
 * before it answers. The server's sign-in questions arrive while it runs and are answered here. A
 * failed sign-in goes back to the form with the key just verified kept, so that the secret can be
 * corrected and Connect tries again in place.
 */
export function useConnectSteps({ saved, savedMethod, onConnected, onMismatch }: ConnectStepsOptions) {
  const [form, setForm] = useState<SftpProfile>(() => ({ ...saved }));
  const [method, setMethod] = useState<SignInMethod>(() => savedMethod ?? initialMethod(saved));
  const [probe, setProbe] = useState<HostKeyProbe>();
  const [working, setWorking] = useState(false);
  const [failure, setFailure] = useState<ConnectFailure>();
  // A key verified in this dialog whose sign-in then failed: trusted for the same host and port.
  const [trusted, setTrusted] = useState<HostKeyProbe>();
  const [questions, setQuestions] = useState<SignInQuestions>();
  const [answers, setAnswers] = useState<string[]>([]);
  const answered = useRef(false);
  const [reviewing, setReviewing] = useState(false);
  const [verified, setVerified] = useState(false);
  const workingNow = useRef(false);

  const trustedHere =
    trusted !== undefined && trusted.host === form.host.trim() && trusted.port === form.port
      ? trusted.fingerprint
      : "";
  const pinned = trustedHere || pinnedFingerprint(saved, form);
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
    questions,
    answers,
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
      questions,
      answers,
    };
  });

  // The server's questions belong to the attempt under way; none arrive otherwise.
  useShellEvent("vellart-sign-in-questions", (round) => {
    if (!workingNow.current) return;
    answered.current = true;
    setAnswers(round.prompts.map(() => ""));
    setQuestions(round);
  });

  const answerQuestions = useCallback(async (given: string[] | null) => {
    const round = latest.current.questions;
    if (!round) return;
    setQuestions(undefined);
    setAnswers([]);
    try {
      await runCommand("answer_sign_in", { id: round.id, answers: given });
    } catch {
      // The attempt gave up on the round meanwhile; its own failure says why.
    }
  }, []);

  const submit = useCallback(async () => {
    const now = latest.current;
    if (now.questions) {
      await answerQuestions(now.answers);
      return;
    }
    if (workingNow.current || !now.valid) return;
    if (now.probe && ((now.changed && !now.reviewing) || !now.verified)) return;
    workingNow.current = true;
    answered.current = false;
    setWorking(true);
    setFailure(undefined);
    const connectWith = async (verified: HostKeyProbe | undefined, fingerprint: string) => {
      const profile = buildProfile(now.form, now.method, fingerprint);
      try {
        const rows = await runCommand("connect_server", { profile });
        now.onConnected(profile, rows, now.method);
      } catch (failed) {
        // Back to the form, the key kept as verified: the secret can be corrected in place.
        if (verified) setTrusted(verified);
        setProbe(undefined);
        setVerified(false);
        setReviewing(false);
        throw failed;
      }
    };
    try {
      if (now.probe) {
        await connectWith(now.probe, now.probe.fingerprint);
      } else {
        const offered = await runCommand("probe_host_key", { profile: probeProfile(now.form, now.pinned) });
        if (now.pinned !== "" && offered.fingerprint === now.pinned) {
          await connectWith(undefined, now.pinned);
        } else {
          if (now.pinned !== "") now.onMismatch();
          setProbe(offered);
        }
      }
    } catch (failed) {
      const details = failureMessage(failed);
      const sentence = failureSentence(details, {
        username: now.form.username,
        host: now.form.host,
        answered: answered.current,
      });
      setFailure({ sentence, details });
    } finally {
      workingNow.current = false;
      setQuestions(undefined);
      setWorking(false);
    }
  }, [answerQuestions]);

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
    failure,
    /** Shows a failure of the dialog's own (the key file chooser), without details. */
    setError: (sentence: string) => setFailure(sentence ? { sentence, details: "" } : undefined),
    questions,
    answers,
    setAnswer: (index: number, answer: string) =>
      setAnswers((current) => current.map((value, at) => (at === index ? answer : value))),
    declineQuestions: () => void answerQuestions(null),
    reviewing,
    review: () => setReviewing(true),
    verified,
    setVerified,
    submit,
  };
}
