// The window on GTK 3 with WebKitGTK 4.1.
#include "webview.h"

#include "bindings.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <sys/random.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {

// Documents given by webview_set_html are served under this scheme, each at
// a fresh unguessable address; only they may reach bound functions.
constexpr char own_scheme[] = "webview";
// The isolated script world where the sender check runs, and its message handler.
constexpr char guard_world[] = "webview";
constexpr char guard_handler[] = "webview";
// Those documents carry everything inline and load nothing.
constexpr char own_policy[] = "default-src 'none'; script-src 'unsafe-inline'; "
                              "style-src 'unsafe-inline'; img-src data:; font-src data:";
// The key under which the view carries its Window, so the scheme handler, which gets only the
// request, can find the window; webview_destroy clears it.
constexpr char window_key[] = "webview-window";

// Lets a pending reply be held in Bindings and released by unique_ptr when it is settled or
// dropped with its Window.
struct ReplyUnref {
    void operator()(WebKitScriptMessageReply *reply) const { webkit_script_message_reply_unref(reply); }
};
using Reply = std::unique_ptr<WebKitScriptMessageReply, ReplyUnref>;

// Owned through the windows map from webview_create until webview_destroy deletes it; loop is set
// only while webview_run runs, and closed once the user has asked to close.
struct Window {
    webview_t handle;
    GtkWidget *window;
    WebKitWebView *view;
    WebKitUserContentManager *content;
    JSCContext *js; // makes the values of replies
    GMainLoop *loop = nullptr;
    bool closed = false;
    std::string own_uri, own_html; // the latest document of webview_set_html
    webview_glue::Bindings<Reply> bindings;
};

using Task = void (*)(webview_t, void *);

// scheduled is true while an idle source for this window is pending, so webview_dispatch adds at
// most one source at a time.
struct Queue {
    std::deque<std::pair<Task, void *>> tasks;
    bool scheduled = false;
};

// Tasks of live windows. Never freed: workers may still post while the
// process exits. Handles are never reused, so a late task cannot reach a
// newer window.
struct Registry {
    std::mutex lock;
    std::map<webview_t, Queue> queues;
    // Handles are this counter cast to a pointer, starting at 1, so none is NULL.
    std::uintptr_t last_handle = 0;
};

Registry &registry() {
    static auto *r = new Registry;
    return *r;
}

std::map<webview_t, Window *> windows; // window thread only

// Gives null for unknown or destroyed handles, which the public functions turn into a no-op or,
// for webview_bind, WEBVIEW_ERROR_INVALID_ARGUMENT.
Window *find(webview_t w) {
    auto it = windows.find(w);
    return it == windows.end() ? nullptr : it->second;
}

// Sixteen random bytes are written as 32 lowercase hex digits, high nibble first: a byte 0xa7
// gives "a7".
std::string random_token() {
    unsigned char bytes[16];
    if (getrandom(bytes, sizeof bytes, 0) != sizeof bytes) std::abort(); // no address without a secret
    std::string token;
    for (unsigned char b : bytes) {
        token += "0123456789abcdef"[b >> 4];
        token += "0123456789abcdef"[b & 15];
    }
    return token;
}

// Takes the base name of the /proc/self/exe link, so "/opt/app/bin/demo" gives "demo"; the result
// is "webview" when the link cannot be read.
std::string executable_name() {
    char *exe = g_file_read_link("/proc/self/exe", nullptr);
    char *name = g_path_get_basename(exe ? exe : "webview");
    std::string result = name;
    g_free(name);
    g_free(exe);
    return result;
}

// $XDG_DATA_HOME or $XDG_CACHE_HOME, then the executable's file name.
std::string profile_dir(const char *base) {
    // With base "/home/u/.local/share" and executable "demo" this gives
    // "/home/u/.local/share/demo".
    char *dir = g_build_filename(base, executable_name().c_str(), nullptr);
    std::string result = dir;
    g_free(dir);
    return result;
}

// Serves only the exact address of the window's latest webview_set_html document; any other
// address, or a view whose window is gone, fails with not found, so older or guessed addresses of
// the scheme load nothing.
void serve_own_document(WebKitURISchemeRequest *request, gpointer) {
    WebKitWebView *view = webkit_uri_scheme_request_get_web_view(request);
    auto *win = view ? static_cast<Window *>(g_object_get_data(G_OBJECT(view), window_key)) : nullptr;
    if (!win || win->own_uri != webkit_uri_scheme_request_get_uri(request)) {
        GError *error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    GBytes *bytes = g_bytes_new(win->own_html.data(), win->own_html.size());
    GInputStream *body = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse *response = webkit_uri_scheme_response_new(body, win->own_html.size());
    webkit_uri_scheme_response_set_content_type(response, "text/html; charset=utf-8");
    SoupMessageHeaders *headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", own_policy);
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(body);
    g_bytes_unref(bytes);
}

// One context for the process: the profile folders can serve one data manager only.
WebKitWebContext *web_context() {
    // The lambda runs once, for the first window: it puts cookies, storage and cache under the
    // profile folders, and registers the own scheme with its handler and as secure and local.
    static WebKitWebContext *context = [] {
        std::string data = profile_dir(g_get_user_data_dir());
        std::string cache = profile_dir(g_get_user_cache_dir());
        WebKitWebsiteDataManager *manager = webkit_website_data_manager_new(
            "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
        std::string cookies = data + "/cookies.sqlite";
        webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager),
                                                     cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
        WebKitWebContext *c = webkit_web_context_new_with_website_data_manager(manager);
        g_object_unref(manager);
        webkit_web_context_register_uri_scheme(c, own_scheme, serve_own_document, nullptr, nullptr);
        WebKitSecurityManager *security = webkit_web_context_get_security_manager(c);
        webkit_security_manager_register_uri_scheme_as_secure(security, own_scheme);
        webkit_security_manager_register_uri_scheme_as_local(security, own_scheme);
        return c;
    }();
    return context;
}

// The reply value is a two-element array [ok, result], with result passed on as JSON text, not
// parsed.
void answer(Window *win, WebKitScriptMessageReply *reply, bool ok, const char *result) {
    JSCValue *value = jsc_value_new_array(win->js, G_TYPE_BOOLEAN, ok, G_TYPE_STRING, result, G_TYPE_NONE);
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
}

std::string text_property(JSCValue *object, const char *name) {
    JSCValue *value = jsc_value_object_get_property(object, name);
    char *text = jsc_value_to_string(value);
    std::string result = text ? text : "";
    g_free(text);
    g_object_unref(value);
    return result;
}

// A call that the guard let through: from a top document of our own scheme.
gboolean on_call(WebKitUserContentManager *, JSCValue *message, WebKitScriptMessageReply *reply, gpointer data) {
    auto *win = static_cast<Window *>(data);
    // An unknown name is answered at once with [true, "null"], and no id is opened.
    auto binding = win->bindings.find(text_property(message, "name"));
    if (!binding) {
        answer(win, reply, true, "null");
        return TRUE;
    }
    std::string args = text_property(message, "args");
    // The reply is referenced and stored under a fresh id before fn runs, so fn may call
    // webview_return at once or later; both branches return TRUE to report the message as handled.
    std::string id = win->bindings.open(Reply(webkit_script_message_reply_ref(reply)));
    binding->fn(id.c_str(), args.c_str(), binding->arg);
    return TRUE;
}

// The window stays until webview_destroy; closing only ends webview_run.
gboolean on_delete(GtkWidget *, GdkEvent *, gpointer data) {
    // Returning TRUE stops GTK's default handling, so the window is not destroyed; closed makes
    // any later webview_run return at once.
    auto *win = static_cast<Window *>(data);
    win->closed = true;
    if (win->loop) g_main_loop_quit(win->loop);
    return TRUE;
}

// The reply handler is registered in the isolated guard world, not the page's own, and the guard
// script injected there at the start of every frame's document is given the scheme with its colon,
// "webview:".
WebKitWebView *new_view(Window *win, int debug) {
    win->content = webkit_user_content_manager_new();
    std::string detailed = std::string("script-message-with-reply-received::") + guard_handler;
    g_signal_connect(win->content, detailed.c_str(), G_CALLBACK(on_call), win);
    webkit_user_content_manager_register_script_message_handler_with_reply(win->content, guard_handler,
                                                                           guard_world);
    std::string guard = webview_glue::guard_script(std::string(own_scheme) + ":", guard_handler);
    WebKitUserScript *script = webkit_user_script_new_for_world(
        guard.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        guard_world, nullptr, nullptr);
    webkit_user_content_manager_add_script(win->content, script);
    webkit_user_script_unref(script);

    WebKitSettings *settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, debug != 0);
    auto *view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context(),
                                              "user-content-manager", win->content, "settings", settings,
                                              nullptr));
    g_object_unref(settings);
    g_object_set_data(G_OBJECT(view), window_key, win);
    return view;
}

gboolean run_next_task(gpointer handle) {
    auto w = static_cast<webview_t>(handle);
    std::pair<Task, void *> task;
    {
        Registry &r = registry();
        std::lock_guard lock(r.lock);
        auto q = r.queues.find(w);
        if (q == r.queues.end()) return G_SOURCE_REMOVE;
        if (q->second.tasks.empty()) {
            q->second.scheduled = false;
            return G_SOURCE_REMOVE;
        }
        task = q->second.tasks.front();
        q->second.tasks.pop_front();
    }
    // The task is copied out and the lock released before it runs, so a task may itself call
    // webview_dispatch without deadlocking on the non-recursive mutex; returning CONTINUE brings
    // the next task on a later idle call.
    task.first(w, task.second);
    return G_SOURCE_CONTINUE;
}

} // namespace

extern "C" {

webview_t webview_create(int debug, void *window) {
    // A non-null window argument, or a failed GTK init such as having no display, gives NULL.
    if (window || !gtk_init_check(nullptr, nullptr)) return nullptr;
    auto *win = new Window;
    win->view = new_view(win, debug);
    win->js = jsc_context_new(); // after WebKit has set up its own JavaScriptCore
    win->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // The icon theme's icon named after the executable, when one is installed.
    gtk_window_set_icon_name(GTK_WINDOW(win->window), executable_name().c_str());
    gtk_container_add(GTK_CONTAINER(win->window), GTK_WIDGET(win->view));
    g_signal_connect(win->window, "delete-event", G_CALLBACK(on_delete), win);
    gtk_widget_show_all(win->window);
    {
        Registry &r = registry();
        std::lock_guard lock(r.lock);
        // The handle is taken and its queue made under the lock, so a dispatch can find the queue
        // as soon as the handle is returned.
        win->handle = reinterpret_cast<webview_t>(++r.last_handle);
        r.queues[win->handle];
    }
    windows[win->handle] = win;
    return win->handle;
}

void webview_run(webview_t w) {
    Window *win = find(w);
    if (!win || win->closed) return;
    // This is a fresh loop on the default context; on_delete only quits it, so after this returns
    // the window still exists.
    win->loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(win->loop);
    g_main_loop_unref(win->loop);
    win->loop = nullptr;
}

void webview_destroy(webview_t w) {
    Window *win = find(w);
    if (!win) return;
    {
        Registry &r = registry();
        std::lock_guard lock(r.lock);
        // The queue goes first: later dispatches are then dropped, and a pending idle source finds
        // no queue and removes itself.
        r.queues.erase(w);
    }
    windows.erase(w);
    // Disconnecting on_call and clearing the view's window pointer keep late messages and scheme
    // requests from reaching the Window deleted below; pending replies are released unanswered
    // with it.
    g_signal_handlers_disconnect_by_data(win->content, win);
    g_object_set_data(G_OBJECT(win->view), window_key, nullptr);
    gtk_widget_destroy(win->window);
    g_object_unref(win->content);
    g_object_unref(win->js);
    delete win;
}

void webview_dispatch(webview_t w, void (*fn)(webview_t w, void *arg), void *arg) {
    if (!fn) return;
    Registry &r = registry();
    std::lock_guard lock(r.lock);
    auto q = r.queues.find(w);
    if (q == r.queues.end()) return;
    q->second.tasks.emplace_back(fn, arg);
    if (!q->second.scheduled) {
        q->second.scheduled = true;
        g_idle_add(run_next_task, w);
    }
}

void webview_set_title(webview_t w, const char *title) {
    Window *win = find(w);
    if (win && title) gtk_window_set_title(GTK_WINDOW(win->window), title);
}

// Non-positive sizes are ignored; MIN sets the view's size request, NONE sets the default size and
// resizes, and any other hint does nothing.
void webview_set_size(webview_t w, int width, int height, webview_hint_t hints) {
    Window *win = find(w);
    if (!win || width <= 0 || height <= 0) return;
    if (hints == WEBVIEW_HINT_MIN) {
        gtk_widget_set_size_request(GTK_WIDGET(win->view), width, height);
    } else if (hints == WEBVIEW_HINT_NONE) {
        gtk_window_set_default_size(GTK_WINDOW(win->window), width, height);
        gtk_window_resize(GTK_WINDOW(win->window), width, height);
    }
}

void webview_navigate(webview_t w, const char *url) {
    Window *win = find(w);
    if (!win || !url) return;
    win->own_uri.clear(); // a page going back in history gets no own document
    win->own_html.clear();
    webkit_web_view_load_uri(win->view, url);
}

void webview_set_html(webview_t w, const char *html) {
    Window *win = find(w);
    if (!win || !html) return;
    win->own_html = html;
    // Each call picks a new 32-digit token, so the previous document's address stops being served
    // even if the HTML is the same.
    win->own_uri = std::string(own_scheme) + "://" + random_token() + "/";
    webkit_web_view_load_uri(win->view, win->own_uri.c_str());
}

void webview_eval(webview_t w, const char *js) {
    Window *win = find(w);
    // Length -1 takes js as NUL-terminated; with no callback, the result is never read.
    if (win && js)
        webkit_web_view_evaluate_javascript(win->view, js, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

webview_error_t webview_bind(webview_t w, const char *name,
                             void (*fn)(const char *id, const char *req, void *arg), void *arg) {
    Window *win = find(w);
    if (!win) return WEBVIEW_ERROR_INVALID_ARGUMENT;
    webview_error_t error = win->bindings.bind(name, fn, arg);
    if (error != WEBVIEW_ERROR_OK) return error;
    // name has passed valid_name inside bind, so it is spliced into the script unquoted; the
    // script runs in the page's own world at the start of each frame's document.
    std::string source = webview_glue::bind_script(name);
    WebKitUserScript *script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(win->content, script);
    webkit_user_script_unref(script);
    return WEBVIEW_ERROR_OK;
}

void webview_return(webview_t w, const char *id, int status, const char *result) {
    Window *win = find(w);
    if (!win || !id) return;
    // Unknown or already-settled ids are ignored; status 0 gives ok true, and a null result is
    // sent as "null".
    if (auto reply = win->bindings.close(id)) answer(win, reply->get(), status == 0, result ? result : "null");
}

} // extern "C"
