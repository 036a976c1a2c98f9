import type { InputHTMLAttributes, ReactNode } from "react";
import "./TextField.css";

type InputAttributes = Omit<InputHTMLAttributes<HTMLInputElement>, "id" | "value" | "onChange" | "className">;

export interface TextFieldProps extends InputAttributes {
  id: string;
  /** The visible label, which is also the field's accessible name. */
  label: string;
  value: string;
  onChange: (value: string) => void;
  /** A class for the field's box beside `field` (its width in a row). */
  className?: string;
  /** Controls drawn after the input on the same line (a Browse button). */
  after?: ReactNode;
}

/** A labelled single-line input; other input attributes pass through. */
export function TextField({ id, label, value, onChange, className, after, ...input }: TextFieldProps) {
  const field = <input id={id} value={value} onChange={(event) => onChange(event.target.value)} {...input} />;
  return (
    <div className={className ? `field ${className}` : "field"}>
      <label htmlFor={id}>{label}</label>
      {after ? (
        <div className="field-line">
          {field}
          {after}
        </div>
      ) : (
        field
      )}
    </div>
  );
}
