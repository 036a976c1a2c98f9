import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { startHomeListing } from "./files/homeListing";
import { AppFrame } from "./frame/AppFrame";
import "./styles/index.css";

// How long the first render waits for the home rows. In the shell they take a few milliseconds when
// the page waits idle for them; drawn with the rows, the window lays itself out and paints once
// instead of twice. A slower folder (a network mount) shows the frame first and its rows when they come.
const FIRST_RENDER_WAIT_MS = 200;

const homeListed = startHomeListing();

const root = document.getElementById("root");
if (!root) throw new Error("The page has no root element.");
const render = () => {
  createRoot(root).render(
    <StrictMode>
      <AppFrame />
    </StrictMode>,
  );
};
void Promise.race([homeListed, new Promise((resolve) => setTimeout(resolve, FIRST_RENDER_WAIT_MS))]).then(
  render,
);
