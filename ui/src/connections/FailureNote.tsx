import type { ConnectFailure } from "./useConnectSteps";

/** The failed attempt in one sentence, announced as an alert, with the back end's message under "Details". */
export function FailureNote({ failure }: { failure: ConnectFailure }) {
  return (
    <div className="connect-error" role="alert">
      <p className="connect-error-sentence">{failure.sentence}</p>
      {failure.details && failure.details !== failure.sentence && (
        <details className="connect-error-details">
          <summary>Details</summary>
          <p className="mono">{failure.details}</p>
        </details>
      )}
    </div>
  );
}
