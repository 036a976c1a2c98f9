import { useLayoutEffect, useRef, type ReactNode } from "react";
import { useLatest } from "../shared";
import "./ModalDialog.css";

export interface ModalDialogProps {
  title: ReactNode;
  children: ReactNode;
  /** Footer buttons, drawn at the right. */
  footer?: ReactNode;
  /** Called by the "×" button and by Escape; the owner decides what closing means. */
  onClose: () => void;
  className?: string;
}

/** Marks the element inside a dialog that receives the focus when the dialog opens. */
export const INITIAL_FOCUS = { "data-initial-focus": "" } as const;

/**
 * A native modal dialog: the page behind it is inert and veiled. It opens when mounted and closes
 * when its owner removes it, returning the focus to where it was.
 */
export function ModalDialog({ title, children, footer, onClose, className }: ModalDialogProps) {
  const dialog = useRef<HTMLDialogElement>(null);
  const heading = useRef<HTMLHeadingElement>(null);
  const closeHandler = useLatest(onClose);

  useLayoutEffect(() => {
    const element = dialog.current;
    if (!element) return;
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    if (!element.open) element.showModal();
    const initial = element.querySelector<HTMLElement>("[data-initial-focus]");
    (initial ?? heading.current)?.focus();

    // Escape is a request, not a decision: the browser must not close the dialog by itself.
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      closeHandler.current();
    };
    const onCancel = (event: Event) => {
      event.preventDefault();
      closeHandler.current();
    };
    element.addEventListener("keydown", onKeyDown);
    element.addEventListener("cancel", onCancel);
    return () => {
      element.removeEventListener("keydown", onKeyDown);
      element.removeEventListener("cancel", onCancel);
      if (element.open) element.close();
      opener?.focus();
    };
  }, [closeHandler]);

  return (
    <dialog
      ref={dialog}
      className={["modal", className].filter(Boolean).join(" ")}
      aria-labelledby="dialog-title"
    >
      <header className="modal-header">
        <h2 id="dialog-title" ref={heading} tabIndex={-1}>
          {title}
        </h2>
        <button
          type="button"
          className="icon-button"
          aria-label="Close dialog"
          onClick={() => closeHandler.current()}
        >
          ×
        </button>
      </header>
      <div className="modal-body">{children}</div>
      {footer && <footer className="modal-footer">{footer}</footer>}
    </dialog>
  );
}
