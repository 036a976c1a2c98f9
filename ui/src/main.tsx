// The shared styles come first, so that a view's own rules, loaded with its components, override the
// shared controls' (".transfer-button" over ".icon-button") rather than lose to them; the utility
// classes come last, so that they override the views' rules.
import "./styles/index.css";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { flushSync } from "react-dom";
import { startHomeListing } from "./files/homeListing";
import { AppFrame } from "./frame/AppFrame";
import { formatDate } from "./shared";
import "./styles/utilities.css";

// Start-up moments for bench/startup_timeline.py, in the page's user timing.
performance.mark("vellart:script runs");

// How long the first render waits for the home rows and the page's two fonts. The shell usually hands
// the rows over with the document, and the fonts take a few milliseconds; drawn with both, the window
// lays itself out and paints once, in its own fonts, instead of twice. A slower folder (a network
// mount) shows the frame first and its rows when they come.
const FIRST_RENDER_WAIT_MS = 200;

const homeListed = startHomeListing();

// What the first render and layout would otherwise wait for: the page's two fonts, loaded and decoded
// (in the first layout they cost about as much again as the layout itself), and the date format with
// its locale data (10-15 ms on the first use).
const fontsLoaded = Promise.all(
  ['"Figtree"', '"JetBrains Mono"'].map((family) =>
    document.fonts.load(`14px ${family}`).catch(() => undefined),
  ),
);
formatDate(Date.now() / 1000);

const root = document.getElementById("root");
if (!root) throw new Error("The page has no root element.");
const render = () => {
  performance.mark("vellart:first render starts");
  // Rendered at once rather than in a later task, so that the first layout follows straight on.
  flushSync(() =>
    createRoot(root).render(
      <StrictMode>
        <AppFrame />
      </StrictMode>,
    ),
  );
  performance.mark("vellart:first render done");
};
void Promise.race([
  Promise.all([homeListed, fontsLoaded]),
  new Promise((resolve) => setTimeout(resolve, FIRST_RENDER_WAIT_MS)),
]).then(render);
