// What the page needs of the native side, in one place: the operations it
// calls on window.App, and the hooks the native side calls on the page.
// A test checks the operations against the native table (the driver's
// `--methods`), so a renamed operation fails a test, not a person's click.
// One name per line, in quotes: that test reads this file as text.

export const NATIVE_OPERATIONS = [
  "CachedTree",
  "ChooseVault",
  "ChooseVaultParent",
  "CreateDrawing",
  "CreateFolder",
  "CreateMindMap",
  "DefaultVaultParent",
  "DeleteLibraryPackage",
  "DeleteTrash",
  "EmptyTrash",
  "ExportLibraryDialog",
  "ForceSave",
  "ForgetRecentVault",
  "GetActiveLibrary",
  "ImportDrawingsDialog",
  "ImportLibraryPackageDialog",
  "ListHistory",
  "ListLibraryPackages",
  "ListTrash",
  "ListWebDAVDir",
  "LoadLibraryPackage",
  "Move",
  "NewVault",
  "NewWebDAVVault",
  "OpenRecentVault",
  "OpenStoredWebDAVVaultOffline",
  "OpenWebDAVVault",
  "Read",
  "ReadHistory",
  "RecentVaultSettings",
  "RecentVaults",
  "Rename",
  "ReopenStoredVault",
  "RestoreHistory",
  "RestoreTrash",
  "RevealVault",
  "Save",
  "SaveActiveLibrary",
  "SaveLibraryPackage",
  "State",
  "TestWebDAV",
  "Trash",
  "Tree",
  "WatchFiles",
];

// Set on window by the page, called by the native side: save everything
// before the window closes; changes made elsewhere; a close that could not
// save; where a handed-out file went.
export const PAGE_HOOKS = ["__vellumixFlush", "__vellumixChanges", "__vellumixCloseFailed", "__vellumixDownloaded"];
