import { useEffect, useRef, useState, type FormEvent, type KeyboardEvent } from "react";
import { OutsideName } from "../components/OutsideName";
import { visibleName } from "../components/visibleName";
import { crumbsOf, parseTypedPath } from "./pathInput";

export interface PathBarProps {
  remote: boolean;
  /** The folder shown; empty before the first listing. */
  path: string;
  busy: boolean;
  /** Lists a crumb's folder. */
  onCrumb: (path: string) => void;
  /** Lists a typed folder; answers what went wrong, or nothing when the pane now shows it. */
  onGo: (path: string) => Promise<string | undefined>;
}

/**
 * The folder shown, as crumbs that list their folder, and as a field to type or paste a path into
 * (the edit button, a click on the bar's free space, or Ctrl+L in the pane). A path that cannot be
 * listed is said under the field, and the pane keeps its folder.
 */
export function PathBar({ remote, path, busy, onCrumb, onGo }: PathBarProps) {
  const side = remote ? "Remote" : "Local";
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState(path);
  const [problem, setProblem] = useState<string>();
  const field = useRef<HTMLInputElement>(null);
  const editButton = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    if (editing) field.current?.select();
  }, [editing]);

  const startEditing = () => {
    setText(path);
    setProblem(undefined);
    setEditing(true);
  };

  const stopEditing = () => {
    setEditing(false);
    setProblem(undefined);
    requestAnimationFrame(() => editButton.current?.focus());
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const typed = parseTypedPath(text, remote, path);
    if ("problem" in typed) {
      setProblem(typed.problem);
      return;
    }
    const failure = await onGo(typed.path);
    if (failure === undefined) stopEditing();
    else setProblem(failure);
  };

  const onFieldKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Escape") return;
    event.preventDefault();
    event.stopPropagation();
    stopEditing();
  };

  if (!path && !editing) return <div className="path-bar mono">Choose a local folder</div>;

  if (editing)
    return (
      <form className="path-bar path-form" onSubmit={(event) => void submit(event)}>
        <input
          ref={field}
          className="path-field mono"
          aria-label={`${side} folder path`}
          aria-invalid={problem !== undefined}
          aria-describedby={problem ? `${side}-path-problem` : undefined}
          value={text}
          spellCheck={false}
          autoComplete="off"
          // Read-only, not disabled, while a listing runs: a disabled field would lose the focus.
          readOnly={busy}
          onChange={(event) => setText(event.target.value)}
          onKeyDown={onFieldKey}
        />
        {problem && (
          <p id={`${side}-path-problem`} className="path-problem" role="alert">
            {problem}
          </p>
        )}
      </form>
    );

  const crumbs = crumbsOf(path, remote);
  const separator = !remote && path.includes("\\") ? "\\" : "/";
  return (
    <nav
      className="path-bar mono"
      aria-label={`${side} path`}
      title={visibleName(path)}
      onClick={(event) => event.target === event.currentTarget && startEditing()}
    >
      <ol className="crumbs">
        {crumbs.map((crumb, index) => (
          <li key={crumb.path}>
            {index > 0 && !crumbs[index - 1]?.label.match(/[\\/]$/) && (
              <span className="crumb-separator" aria-hidden="true">
                {separator}
              </span>
            )}
            <button
              type="button"
              className="crumb"
              disabled={busy}
              aria-current={index === crumbs.length - 1 ? "location" : undefined}
              onClick={() => onCrumb(crumb.path)}
            >
              <OutsideName name={crumb.label} />
            </button>
          </li>
        ))}
      </ol>
      <button
        ref={editButton}
        type="button"
        className="crumb edit-path"
        aria-label={`Type a ${side.toLowerCase()} path`}
        title="Type a path"
        onClick={startEditing}
      >
        ✎
      </button>
    </nav>
  );
}
