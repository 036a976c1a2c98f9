/** A failure's own message when it is an error object, otherwise the failure as text. */
export function failureMessage(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}
