import type { ReactNode } from "react";
import { INITIAL_FOCUS } from "./ModalDialog";

/**
 * cancel: leaves the decision untaken; confirm: the action asked for, drawn as the primary one;
 * destructive: an action that removes something, drawn in the error colour and never the default.
 */
export type DialogButtonKind = "cancel" | "confirm" | "destructive";

export interface DialogButtonProps {
  kind: DialogButtonKind;
  children: ReactNode;
  onClick?: () => void;
  disabled?: boolean;
  /** Takes the focus when the dialog opens. */
  initialFocus?: boolean;
  /** Submits the form of this id instead of calling `onClick`. */
  form?: string;
}

const CLASS: Record<DialogButtonKind, string> = {
  cancel: "button",
  confirm: "button button-primary",
  destructive: "button button-destructive",
};

/** One of the buttons that end a dialog or a decision panel. */
export function DialogButton({ kind, children, onClick, disabled, initialFocus, form }: DialogButtonProps) {
  return (
    <button
      type={form === undefined ? "button" : "submit"}
      form={form}
      className={CLASS[kind]}
      disabled={disabled}
      onClick={onClick}
      {...(initialFocus ? INITIAL_FOCUS : {})}
    >
      {children}
    </button>
  );
}
