export interface TransferProgressBarProps {
  /** Bytes done; absent while the amount is not known (the bar is then indeterminate). */
  value: number | undefined;
  max: number;
}

export function TransferProgressBar({ value, max }: TransferProgressBarProps) {
  const limit = max > 0 ? max : 1;
  return value === undefined ? (
    <progress className="transfer-bar" aria-label="Transfer progress" />
  ) : (
    <progress
      className="transfer-bar"
      aria-label="Transfer progress"
      value={Math.min(value, limit)}
      max={limit}
    />
  );
}
