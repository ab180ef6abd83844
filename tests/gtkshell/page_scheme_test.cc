// The page served from its folder in a real web view.
#include <unistd.h>

#include "gtkshell/page_scheme.h"
#include "gui/window_test.h"

namespace vellumix::testing {
namespace {

using PageSchemeTest = WindowTest;

// The smallest valid wasm module: magic number and version.
const std::string kWasm("\0asm\x01\0\0\0", 8);

// Browsers run a module script only when it is served with a JavaScript type, and
// instantiateStreaming insists on application/wasm, so this checks the types as well as the
// contents. A failing worker or wasm module reports a text in its own place, which shows the part
// that broke; a failing import stops the script, and no report comes.
TEST_F(PageSchemeTest, ModulesWorkersWasmAndTypedFilesLoad) {
  OpenPage(R"(<!doctype html><meta charset="utf-8"><script type="module">
    import { word } from './lib/mod.mjs';
    const type = async (p) => (await fetch(p)).headers.get('content-type');
    const worker = await new Promise((ok) => {
      const w = new Worker('./worker.js');
      w.onmessage = (e) => ok(e.data);
      w.onerror = () => ok('worker failed');
    });
    const wasm = await WebAssembly.instantiateStreaming(fetch('./x.wasm')).then(() => 'ok', (e) => String(e));
    const data = await (await fetch('./data/ä b.json')).json();
    App.Report(word, worker, wasm, data, await type('./style.css'), await type('./font.woff2'));
  </script>)",
           {{"lib/mod.mjs", "export const word = 'module';"},
            {"worker.js", "postMessage('worker');"},
            {"x.wasm", kWasm},
            {"data/ä b.json", R"({"n":1})"},
            {"style.css", "body{}"},
            {"font.woff2", "wOF2"}});
  // data/ä b.json is requested percent-encoded, so its content shows up here only if the path is
  // decoded before the file is looked up.
  EXPECT_EQ(WaitForReport(), R"(["module","worker","ok",{"n":1},"text/css; charset=utf-8","font/woff2"])");
}

TEST_F(PageSchemeTest, RequestsOutsideTheFolderAreRefused) {
  dir_.Write("secret.txt", "secret");
  // Also creates the web folder, which the link below needs; OpenPage would make it only later,
  // when the page may already be fetching.
  dir_.Write("web/inside.txt", "inside");
  ASSERT_EQ(symlink((dir_ / "secret.txt").c_str(), (dir_ / "web/leak.txt").c_str()), 0);
  // Each fetch turns into a text whatever happens, so Promise.all cannot fail and the answers keep
  // the order of the list. A reply with an error status would read "status N", so "refused"
  // demands that the load itself fails. inside.txt shows that fetching works at all.
  OpenPage(R"(<!doctype html><script>
    const get = (p) => fetch(p).then((r) => r.ok ? r.text() : 'status ' + r.status, () => 'refused');
    Promise.all(['../secret.txt', '%2e%2e/secret.txt', '..%2fsecret.txt', 'leak.txt', 'inside.txt'].map(get))
      .then((all) => App.Report(...all));
  </script>)");
  // "../secret.txt" is folded by the address itself to "/secret.txt", which
  // is not in the folder either.
  EXPECT_EQ(WaitForReport(), R"(["refused","refused","refused","refused","inside"])");
}

TEST_F(PageSchemeTest, OutsideAddressesNeverLoadInTheWindow) {
  // The flag in sessionStorage survives a reload, so a page loaded a second time reports
  // "reloaded" instead. The navigation starts after 50 ms and the report follows at 800 ms: had
  // the page been left, its timer would have gone with it.
  OpenPage(R"(<!doctype html><script>
    if (!sessionStorage.getItem('left')) {
      sessionStorage.setItem('left', '1');
      const popup = window.open('https://example.com/popup');
      setTimeout(() => { location.href = 'http://127.0.0.1:9/away'; }, 50);
      setTimeout(() => App.Report(popup === null, location.href), 800);
    } else {
      App.Report('reloaded');
    }
  </script>)");
  EXPECT_EQ(WaitForReport(), R"([true,"vellumix://app/"])");
  // The address is checked from the program's side too, not just as the page sees it.
  EXPECT_STREQ(webkit_web_view_get_uri(window_->web_view()), gtkshell::kPageAddress);
}

}  // namespace
}  // namespace vellumix::testing
