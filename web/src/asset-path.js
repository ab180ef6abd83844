// Excalidraw looks for its fonts under this path; the build copies them there,
// so nothing is fetched from the network. Imported before Excalidraw.
window.EXCALIDRAW_ASSET_PATH = "/";
