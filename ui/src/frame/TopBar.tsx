import type { Ref } from "react";
import type { View } from "./views";
import "./TopBar.css";

export interface TopBarProps {
  view: View;
  /** The text after the view's name in the crumb. */
  detail: string;
  search: string;
  onSearch: (text: string) => void;
  searchBox: Ref<HTMLInputElement>;
  quickConnectDisabled: boolean;
  onQuickConnect: () => void;
}

export function TopBar({
  view,
  detail,
  search,
  onSearch,
  searchBox,
  quickConnectDisabled,
  onQuickConnect,
}: TopBarProps) {
  return (
    <header className="top-bar">
      <p className="crumb">
        <span className="crumb-view">{view}</span>
        <span className="crumb-separator" aria-hidden="true">
          /
        </span>
        <span className="crumb-detail">{detail}</span>
      </p>
      <div className="top-actions">
        {view === "Files" && (
          <div className="search">
            <input
              ref={searchBox}
              type="text"
              className="search-input"
              placeholder="Find in both panes"
              aria-label="Find in both panes"
              spellCheck={false}
              autoComplete="off"
              value={search}
              onChange={(event) => onSearch(event.target.value)}
            />
            {search && (
              <button
                type="button"
                className="icon-button search-clear"
                aria-label="Clear search"
                onClick={() => onSearch("")}
              >
                ×
              </button>
            )}
          </div>
        )}
        <button
          type="button"
          className="button button-primary"
          disabled={quickConnectDisabled}
          onClick={onQuickConnect}
        >
          Quick Connect
        </button>
      </div>
    </header>
  );
}
