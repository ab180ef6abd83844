import "./asset-path.js";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./styles.css";
import Root from "./Root.jsx";

createRoot(document.getElementById("root")).render(
  <StrictMode>
    <Root />
  </StrictMode>,
);
