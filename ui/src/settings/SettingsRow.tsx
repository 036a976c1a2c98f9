import { useId, type ReactNode } from "react";

export interface SettingsRowProps {
  title: string;
  explanation: ReactNode;
  /** The row's control, drawn on the right. */
  children?: ReactNode;
  /** Content below the title and control, across the whole row. */
  below?: ReactNode;
}

/** One row of the Settings page: its title and explanation on the left, its control on the right. */
export function SettingsRow({ title, explanation, children, below }: SettingsRowProps) {
  const id = useId();
  return (
    <section className="settings-row" aria-labelledby={`${id}-title`}>
      <div className="settings-row-main">
        <div className="settings-row-text">
          <h2 id={`${id}-title`}>{title}</h2>
          <div className="settings-row-explanation">{explanation}</div>
        </div>
        {children && <div className="settings-row-control">{children}</div>}
      </div>
      {below}
    </section>
  );
}
