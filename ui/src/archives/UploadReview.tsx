import { DialogButton } from "../components/DialogButton";

export interface UploadReviewProps {
  busy: boolean;
  onCancel: () => void;
  onApprove: () => void;
}

/** The last step of sending an archive: the user has seen the inspection and decides. */
export function UploadReview({ busy, onCancel, onApprove }: UploadReviewProps) {
  return (
    <section className="upload-review" aria-labelledby="upload-review-heading">
      <div>
        <h3 id="upload-review-heading">Send this inspected archive?</h3>
        <p>The original archive will be transferred, including any flagged entries.</p>
      </div>
      <div className="upload-review-actions">
        <DialogButton kind="cancel" disabled={busy} onClick={onCancel}>
          Cancel upload
        </DialogButton>
        <DialogButton kind="confirm" disabled={busy} onClick={onApprove}>
          Review destination
        </DialogButton>
      </div>
    </section>
  );
}
