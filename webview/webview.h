/* A small native window holding a web view (GTK 3 + WebKitGTK 4.1).
 *
 * The calling thread of webview_create is the window thread: every function
 * below runs there, except webview_dispatch, which any thread may call.
 *
 * Bindings: webview_bind makes `name` a global function of every document the
 * window loads. Calling it returns a promise at once; the call reaches `fn` on
 * the window thread with its arguments as a JSON array (`req`) and an `id`.
 * webview_return(id, 0, json) resolves that promise with the JSON value, any
 * other status rejects it. Only documents given by webview_set_html, in the
 * top frame, reach `fn`: a call from any other document (a page loaded by
 * webview_navigate, any frame) is resolved with null and `fn` never runs.
 *
 * Documents given by webview_set_html are secure contexts that load nothing
 * from the network. Cookies, local storage and cache persist in folders named
 * after the executable under $XDG_DATA_HOME and $XDG_CACHE_HOME; the window
 * shows the icon theme's icon of that name.
 */
#ifndef WEBVIEW_H
#define WEBVIEW_H

#ifdef __cplusplus
extern "C" {
#endif

typedef void *webview_t;

typedef enum {
    WEBVIEW_ERROR_OK = 0,
    WEBVIEW_ERROR_INVALID_ARGUMENT = -2,
    WEBVIEW_ERROR_INVALID_STATE = -3,
    WEBVIEW_ERROR_DUPLICATE = -5,
} webview_error_t;

typedef enum {
    WEBVIEW_HINT_NONE = 0, /* plain size */
    WEBVIEW_HINT_MIN = 1,  /* minimum size */
} webview_hint_t;

/* The window, or NULL when it cannot be made (no display, for one).
 * `debug` turns the developer tools on; `window` must be NULL. */
webview_t webview_create(int debug, void *window);

/* Runs the event loop until the user closes the window. */
void webview_run(webview_t w);

/* Frees the window. Tasks still queued never run; later dispatches are dropped. */
void webview_destroy(webview_t w);

/* Runs fn(w, arg) later on the window thread, in posting order. Any thread,
 * at any time: after webview_destroy the task is dropped. */
void webview_dispatch(webview_t w, void (*fn)(webview_t w, void *arg), void *arg);

void webview_set_title(webview_t w, const char *title);
void webview_set_size(webview_t w, int width, int height, webview_hint_t hints);

/* Loads a remote address in place of the current document. */
void webview_navigate(webview_t w, const char *url);

/* Replaces the current document by `html`, one of the program's own documents. */
void webview_set_html(webview_t w, const char *html);

/* Evaluates `js` in the current document; its result is dropped. */
void webview_eval(webview_t w, const char *js);

/* Binds `name` (see above). WEBVIEW_ERROR_DUPLICATE when already bound. */
webview_error_t webview_bind(webview_t w, const char *name,
                             void (*fn)(const char *id, const char *req, void *arg),
                             void *arg);

/* Settles the call `id`: status 0 resolves with `result` (JSON), else rejects. */
void webview_return(webview_t w, const char *id, int status, const char *result);

#ifdef __cplusplus
}
#endif

#endif
