// Page side of a bound name, run in every document's own world: `name`
// becomes a global function whose calls go, as string events, to the guard
// of the isolated world, and whose promise the guard's reply settles.
((name) => {
  const pending = new Map();
  let last = 0;
  window.addEventListener("webview:reply", (event) => {
    const { call, ok, result } = JSON.parse(event.detail);
    const settle = pending.get(call);
    if (!settle) return;
    pending.delete(call);
    let value = result;
    try { value = JSON.parse(result); } catch { /* not JSON: the text itself */ }
    settle[ok ? 0 : 1](value);
  });
  window[name] = (...args) => new Promise((resolve, reject) => {
    const call = name + ":" + ++last;
    pending.set(call, [resolve, reject]);
    window.dispatchEvent(new CustomEvent("webview:call",
      { detail: JSON.stringify({ call, name, args: JSON.stringify(args) }) }));
  });
})
