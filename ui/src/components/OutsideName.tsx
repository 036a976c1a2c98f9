import { nameParts } from "./visibleName";
import "./OutsideName.css";

export interface OutsideNameProps {
  /** A name that came from outside: a server, an archive, a dropped path. */
  name: string;
  className?: string;
}

/**
 * Draws a name from outside as text, isolated from the text around it, with every control or
 * bidirectional-override character shown as its escape in a muted style instead of being interpreted.
 */
export function OutsideName({ name, className }: OutsideNameProps) {
  return (
    <bdi className={["outside-name", className].filter(Boolean).join(" ")}>
      {nameParts(name).map((part, index) =>
        part.escaped ? (
          <span key={index} className="outside-escape">
            {part.text}
          </span>
        ) : (
          part.text
        ),
      )}
    </bdi>
  );
}
