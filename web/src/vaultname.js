// How the open vault is named to the user: its folder's name, and for a
// remote vault the server it lies on ("webdav://host:port/path/Name" is
// the native form of its address).

export function vaultNames(state) {
  const full = (state && state.vault) || "";
  const trimmed = full.replace(/\/+$/, "");
  const name = trimmed.slice(trimmed.lastIndexOf("/") + 1) || trimmed;
  if (!(state && state.isRemote)) return { name, server: "", full };
  const rest = trimmed.replace(/^[a-z][a-z0-9+.-]*:\/\//i, "");
  const slash = rest.indexOf("/");
  const server = slash < 0 ? rest : rest.slice(0, slash);
  return { name: name === server ? "/" : name, server, full };
}
