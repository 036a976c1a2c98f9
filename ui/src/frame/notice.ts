/** The last message shown to the user: an error in the alert bar and log line, or information. */
export interface Notice {
  message: string;
  error: boolean;
}
