// Hands a file out of the page the way the editor's own exports do: a
// download, which the native side sends through its save dialog (the page
// never picks the folder; the native side tells the page where it went).
export function handOut(name, blob) {
  const url = URL.createObjectURL(blob);
  const a = document.createElement("a");
  a.download = name;
  a.href = url;
  document.body.appendChild(a);
  a.click();
  a.remove();
  // The download has read the blob once it started.
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}
