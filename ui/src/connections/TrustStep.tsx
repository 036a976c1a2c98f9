import type { Ref } from "react";
import type { HostKeyProbe } from "../bridge";
import { OutsideName } from "../components/OutsideName";

export interface TrustStepProps {
  probe: HostKeyProbe;
  pinned: string;
  changed: boolean;
  showVerifiedBox: boolean;
  verified: boolean;
  onVerified: (verified: boolean) => void;
  working: boolean;
  heading: Ref<HTMLHeadingElement>;
  verifiedBox: Ref<HTMLInputElement>;
}

function Fingerprint({ id, label, value }: { id: string; label: string; value: string }) {
  return (
    <div className="fingerprint" role="group" aria-labelledby={id}>
      <span className="fingerprint-label" id={id}>
        {label}
      </span>
      <code className="fingerprint-value">{value}</code>
    </div>
  );
}

/** The offered host key, and the saved one when it changed, for the user to compare. */
export function TrustStep(props: TrustStepProps) {
  const { probe, changed } = props;
  return (
    <div className="trust-step">
      <h3 id="host-key-heading" className="trust-heading" ref={props.heading} tabIndex={-1}>
        <OutsideName name={probe.host} />:{probe.port}
      </h3>
      <p>
        {changed
          ? "The fingerprint differs from the saved key. Verify the change with the server administrator before replacing it."
          : "Compare this fingerprint with one supplied independently by your server administrator."}
      </p>
      {changed && <Fingerprint id="saved-fingerprint" label="Saved fingerprint" value={props.pinned} />}
      <Fingerprint
        id="offered-fingerprint"
        label={`${probe.keyType} · Offered fingerprint`}
        value={probe.fingerprint}
      />
      {props.showVerifiedBox && (
        <label className="check">
          <input
            ref={props.verifiedBox}
            type="checkbox"
            checked={props.verified}
            disabled={props.working}
            onChange={(event) => props.onVerified(event.target.checked)}
          />
          I verified this fingerprint.
        </label>
      )}
    </div>
  );
}
