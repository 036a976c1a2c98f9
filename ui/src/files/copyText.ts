/**
 * Puts text on the clipboard: through the asynchronous clipboard where the page may use it, otherwise
 * through a copy of a selected text field (what a page outside a secure context can do).
 */
export async function copyText(text: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
    return;
  } catch {
    // falls through to the copy command
  }
  const active = document.activeElement instanceof HTMLElement ? document.activeElement : null;
  const field = document.createElement("textarea");
  field.value = text;
  field.setAttribute("readonly", "");
  field.style.position = "fixed";
  field.style.opacity = "0";
  document.body.append(field);
  field.select();
  const copied = document.execCommand("copy");
  field.remove();
  active?.focus();
  if (!copied) throw new Error("The path could not be copied to the clipboard.");
}
