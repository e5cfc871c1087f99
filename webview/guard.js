// Runs in an isolated script world that the page's scripts cannot reach:
// only a top document of the window's own scheme may pass calls on to the
// program; any other document gets null at once.
((scheme, handler) => {
  const own = location.protocol === scheme && window.top === window;
  window.addEventListener("webview:call", (event) => {
    const { call, name, args } = JSON.parse(event.detail);
    const reply = (ok, result) => window.dispatchEvent(new CustomEvent("webview:reply",
      { detail: JSON.stringify({ call, ok, result }) }));
    if (!own) return reply(true, "null");
    window.webkit.messageHandlers[handler].postMessage({ name, args })
      .then(([ok, result]) => reply(ok, result));
  });
})
