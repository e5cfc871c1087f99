/*
 * Builds the one-line script calls that install a bound name or the sender guard, and checks that
 * a bound name is a plain identifier.
 */
#include "bindings.h"

#include "scripts.h"

namespace webview_glue {

std::string bind_script(const std::string &name) {
    return std::string(bind_js) + "(\"" + name + "\");";
}

std::string guard_script(const std::string &scheme, const std::string &handler) {
    return std::string(guard_js) + "(\"" + scheme + "\", \"" + handler + "\");";
}

// "_a1" and "$x" pass; "1a", "a-b" and null fail.
bool valid_name(const char *name) {
    auto letter = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
    };
    if (!name || !letter(*name)) return false;
    for (const char *c = name + 1; *c; ++c)
        if (!letter(*c) && !(*c >= '0' && *c <= '9')) return false;
    return true;
}

} // namespace webview_glue
