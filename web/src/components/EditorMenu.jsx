import { MainMenu } from "@excalidraw/excalidraw";
import { T } from "../texts.js";

// The drawing editor's main menu. The notebook saves by itself, so the
// editor's own scene download has no place here; a copy of the drawing goes
// out through the save dialog instead. "导出副本…" comes first and the image
// export second, where the editor's own menu had its export entries.
export default function EditorMenu({ onExportCopy }) {
  return (
    <MainMenu>
      <MainMenu.Item onSelect={onExportCopy}>{T.exportCopy}</MainMenu.Item>
      <MainMenu.DefaultItems.SaveAsImage />
      <MainMenu.DefaultItems.Help />
      <MainMenu.Separator />
      <MainMenu.DefaultItems.ChangeCanvasBackground />
    </MainMenu>
  );
}
