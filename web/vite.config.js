import { cpSync, existsSync } from "node:fs";
import { resolve } from "node:path";
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

// Excalidraw loads its fonts at run time from EXCALIDRAW_ASSET_PATH; copy
// them into the build so that nothing is fetched from the network.
function excalidrawFonts() {
  return {
    name: "excalidraw-fonts",
    writeBundle(options) {
      const from = resolve("node_modules/@excalidraw/excalidraw/dist/prod/fonts");
      if (existsSync(from)) cpSync(from, resolve(options.dir, "fonts"), { recursive: true });
    },
  };
}

export default defineConfig({
  base: "/",
  plugins: [react(), excalidrawFonts()],
  build: { outDir: "dist", emptyOutDir: true, chunkSizeWarningLimit: 8000 },
  test: { environment: "node", include: ["test/**/*.test.js"] },
});
