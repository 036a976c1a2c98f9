/**
 * Runs one user-started task under a label, unless another is running; a failure becomes the frame's
 * error notice. Settles when the task does (or at once when refused).
 */
export type RunBusy = (label: string, task: () => Promise<unknown>) => Promise<void>;
