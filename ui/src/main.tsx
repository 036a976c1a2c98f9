import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { startHomeListing } from "./files/homeListing";
import { AppFrame } from "./frame/AppFrame";
import "./styles/index.css";

startHomeListing();

const root = document.getElementById("root");
if (!root) throw new Error("The page has no root element.");
createRoot(root).render(
  <StrictMode>
    <AppFrame />
  </StrictMode>,
);
