import { MainMenu } from "@excalidraw/excalidraw";
import { T } from "../texts.js";

// Drawn like the editor's own menu icons (a stroke on a 20-unit square).
const copyIcon = (
  <svg aria-hidden="true" focusable="false" role="img" viewBox="0 0 20 20" fill="none" stroke="currentColor"
    strokeWidth="1.25" strokeLinecap="round" strokeLinejoin="round">
    <path d="M7.5 5.833H5.833A1.667 1.667 0 0 0 4.167 7.5v7.5a1.667 1.667 0 0 0 1.666 1.667h7.5A1.667 1.667 0 0 0 15 15v-1.667" />
    <path d="M8.333 3.333h7.5v7.5h-7.5z" />
  </svg>
);

// The drawing editor's main menu. The notebook saves by itself, so the
// editor's own scene download has no place here; a copy of the drawing goes
// out through the save dialog instead. "导出副本…" comes first and the image
// export second, where the editor's own menu had its export entries.
export default function EditorMenu({ onExportCopy }) {
  return (
    <MainMenu>
      <MainMenu.Item icon={copyIcon} onSelect={onExportCopy}>{T.exportCopy}</MainMenu.Item>
      <MainMenu.DefaultItems.SaveAsImage />
      <MainMenu.DefaultItems.Help />
      <MainMenu.Separator />
      <MainMenu.DefaultItems.ChangeCanvasBackground />
    </MainMenu>
  );
}
