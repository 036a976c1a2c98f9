import { useState, type FormEvent } from "react";
import { DialogButton } from "../components/DialogButton";
import { INITIAL_FOCUS, ModalDialog } from "../components/ModalDialog";
import { OutsideName } from "../components/OutsideName";
import { TextField } from "../components/TextField";
import "./FileDialogs.css";

export interface NameDialogProps {
  purpose: "rename" | "newFolder";
  remote: boolean;
  /** The current name of the item renamed. */
  current?: string | undefined;
  busy: boolean;
  /** Answers what went wrong, or nothing once the name is taken. */
  onSubmit: (name: string) => Promise<string | undefined>;
  onClose: () => void;
}

/** Asks for a new name or a new folder's name; a refusal is said in the dialog, which stays open. */
export function NameDialog({ purpose, remote, current, busy, onSubmit, onClose }: NameDialogProps) {
  const [name, setName] = useState(current ?? "");
  const [problem, setProblem] = useState<string>();
  const where = remote ? "on the server" : "on this device";
  const title = purpose === "rename" ? "Rename" : `New folder ${where}`;

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setProblem(await onSubmit(name));
  };

  return (
    <ModalDialog
      title={title}
      onClose={onClose}
      footer={
        <>
          <DialogButton kind="cancel" onClick={onClose}>
            Cancel
          </DialogButton>
          <DialogButton kind="confirm" form="name-dialog-form" disabled={busy || name === ""}>
            {purpose === "rename" ? "Rename" : "Create folder"}
          </DialogButton>
        </>
      }
    >
      <form id="name-dialog-form" className="name-form" onSubmit={(event) => void submit(event)}>
        {purpose === "rename" && current !== undefined && (
          <p>
            Rename <OutsideName name={current} /> {where}.
          </p>
        )}
        <TextField
          id="name-dialog-name"
          label={purpose === "rename" ? "New name" : "Folder name"}
          value={name}
          onChange={setName}
          aria-invalid={problem !== undefined}
          aria-describedby={problem ? "name-problem" : undefined}
          spellCheck={false}
          autoComplete="off"
          {...INITIAL_FOCUS}
        />
        {problem && (
          <p id="name-problem" className="name-problem" role="alert">
            {problem}
          </p>
        )}
      </form>
    </ModalDialog>
  );
}
