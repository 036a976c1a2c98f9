import { INITIAL_FOCUS, ModalDialog } from "../components/ModalDialog";
import { DialogButton } from "../components/DialogButton";
import "./WelcomeDialog.css";

export interface WelcomeDialogProps {
  onOpenArchive: () => void;
  onConnect: () => void;
  onDismiss: () => void;
}

interface ChoiceProps {
  id: string;
  title: string;
  line: string;
  highlighted?: boolean;
  onChoose: () => void;
}

/**
 * One large choice. The button's name is its visible title; the line beneath describes it. The
 * button's hit area covers the whole card, so a click anywhere on it chooses.
 */
function Choice({ id, title, line, highlighted = false, onChoose }: ChoiceProps) {
  return (
    <div className={highlighted ? "welcome-choice highlighted" : "welcome-choice"}>
      <button
        type="button"
        className="welcome-choice-button"
        aria-describedby={id}
        onClick={onChoose}
        {...(highlighted ? INITIAL_FOCUS : {})}
      >
        {title}
      </button>
      <span id={id}>{line}</span>
    </div>
  );
}

export function WelcomeDialog({ onOpenArchive, onConnect, onDismiss }: WelcomeDialogProps) {
  return (
    <ModalDialog
      title="What would you like to do first?"
      onClose={onDismiss}
      className="welcome"
      footer={
        <DialogButton kind="cancel" onClick={onDismiss}>
          Browse local files
        </DialogButton>
      }
    >
      <p>
        Vellart Free works without an account. Inspect an archive here or connect directly to your server.
      </p>
      <div className="welcome-choices">
        <Choice
          id="welcome-archive-line"
          title="Open an archive"
          line="Check its contents before extracting."
          highlighted
          onChoose={onOpenArchive}
        />
        <Choice
          id="welcome-connect-line"
          title="Connect to a server"
          line="Browse and transfer files over SFTP."
          onChoose={onConnect}
        />
      </div>
    </ModalDialog>
  );
}
