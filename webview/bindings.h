// What every window backend shares for webview_bind and webview_return: the
// bound names, the calls waiting for their answer, and the page-side scripts.
#pragma once

#include "webview.h"

#include <map>
#include <optional>
#include <string>

namespace webview_glue {

using BoundFn = void (*)(const char *id, const char *req, void *arg);

struct Binding {
    BoundFn fn;
    void *arg;
};

// Script of the page's own world that makes `name` a promise-returning global.
std::string bind_script(const std::string &name);

// Script of the isolated world that lets only top documents whose location
// has `scheme` (with its colon) post to the message handler `handler`.
std::string guard_script(const std::string &scheme, const std::string &handler);

// Bound names are plain identifiers, so they go into scripts unquoted.
bool valid_name(const char *name);

// `Reply` is the backend's handle to answer one call (move-only is fine).
template <class Reply> class Bindings {
public:
    webview_error_t bind(const char *name, BoundFn fn, void *arg) {
        if (!fn || !valid_name(name)) return WEBVIEW_ERROR_INVALID_ARGUMENT;
        if (!bound_.emplace(name, Binding{fn, arg}).second) return WEBVIEW_ERROR_DUPLICATE;
        return WEBVIEW_ERROR_OK;
    }

    std::optional<Binding> find(const std::string &name) const {
        auto it = bound_.find(name);
        if (it == bound_.end()) return std::nullopt;
        return it->second;
    }

    // Keeps `reply` until webview_return; gives the call its id.
    std::string open(Reply reply) {
        std::string id = std::to_string(++last_);
        pending_.emplace(id, std::move(reply));
        return id;
    }

    // The reply of call `id`, now settled; nothing when unknown or already settled.
    std::optional<Reply> close(const std::string &id) {
        auto it = pending_.find(id);
        if (it == pending_.end()) return std::nullopt;
        Reply reply = std::move(it->second);
        pending_.erase(it);
        return reply;
    }

private:
    std::map<std::string, Binding> bound_;
    std::map<std::string, Reply> pending_;
    unsigned long long last_ = 0;
};

} // namespace webview_glue
