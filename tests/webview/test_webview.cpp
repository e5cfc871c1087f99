// Real windows on a private Xvfb server, real pages from a local HTTP server.
#include "webview.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <httplib.h>
#include <webkit2/webkit2.h>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Set in main from /proc/self/exe. run_child starts this same program again through it.
std::string self_path;

// Child processes run one test of this same program with this variable set.
bool is_child() { return g_getenv("WEBVIEW_TEST_CHILD") != nullptr; }

// Iterates the window thread's loop until `done`; false after a minute without it.
bool pump_until(const std::function<bool()> &done) {
    bool late = false;
    // After 60 seconds, this source sets late and removes itself.
    guint guard = g_timeout_add_seconds(60, [](gpointer flag) {
        *static_cast<bool *>(flag) = true;
        return G_SOURCE_REMOVE;
    }, &late);
    while (!done() && !late) g_main_context_iteration(nullptr, TRUE);
    // The guard is removed only when it has not fired, because a fired guard has already removed
    // itself.
    if (!late) g_source_remove(guard);
    return !late;
}

// Returns the last visible top-level window whose child is a web view, or null when there is none.
GtkWindow *toplevel() {
    GList *all = gtk_window_list_toplevels();
    GtkWindow *found = nullptr;
    for (GList *l = all; l; l = l->next)
        if (gtk_widget_get_visible(GTK_WIDGET(l->data)) && WEBKIT_IS_WEB_VIEW(gtk_bin_get_child(GTK_BIN(l->data))))
            found = GTK_WINDOW(l->data);
    g_list_free(all);
    return found;
}

// Expects such a window to exist.
WebKitWebView *view() { return WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(toplevel()))); }

std::string page_title() {
    const char *title = webkit_web_view_get_title(view());
    return title ? title : "";
}

// A page server on 127.0.0.1 that counts the requests it gets.
struct Server {
    httplib::Server http;
    std::thread thread;
    int port = 0;
    std::atomic<int> hits{0};

    Server() {
        http.set_keep_alive_max_count(1); // no idle connection to wait for when stopping
        // The logger runs once for each request handled, so hits counts every request, including
        // those for unknown paths.
        http.set_logger([this](const httplib::Request &, const httplib::Response &) { ++hits; });
        port = http.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { http.listen_after_bind(); });
        while (!http.is_running()) std::this_thread::yield();
    }
    ~Server() {
        http.stop();
        thread.join();
    }
    void page(const std::string &path, const std::string &html) {
        http.Get(path, [html](const httplib::Request &, httplib::Response &res) {
            res.set_content(html, "text/html");
        });
    }
    std::string url(const std::string &path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
};

// Runs the test `name` of this program in a new process, for two minutes at
// most; its exit status.
int run_child(const std::string &name, const std::vector<std::pair<std::string, std::string>> &env,
              bool without_display = false) {
    // The child gets a copy of this environment with the changes below. The copy is freed after
    // the spawn.
    char **envp = g_get_environ();
    envp = g_environ_setenv(envp, "WEBVIEW_TEST_CHILD", "1", TRUE);
    for (auto &[key, value] : env) envp = g_environ_setenv(envp, key.c_str(), value.c_str(), TRUE);
    if (without_display) {
        // Without DISPLAY and WAYLAND_DISPLAY, the child has no display at all.
        envp = g_environ_unsetenv(envp, "DISPLAY");
        envp = g_environ_unsetenv(envp, "WAYLAND_DISPLAY");
    }
    std::string filter = "--gtest_filter=" + name;
    // The child runs under timeout with a limit of 120 seconds, so a hung child is killed. status
    // is the raw wait status, so 0 means the child exited with code 0.
    const char *argv[] = {"timeout", "120", self_path.c_str(), filter.c_str(), nullptr};
    int status = -1;
    GError *error = nullptr;
    if (!g_spawn_sync(nullptr, const_cast<char **>(argv), envp, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                      nullptr, &status, &error)) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
    }
    g_strfreev(envp);
    return status;
}

// A window with the bound function `report`, which records its arguments and
// resolves, and `probe`, which records that it ran.
class Window : public ::testing::Test {
protected:
    webview_t w = nullptr;
    std::vector<std::string> reports;
    int probes = 0;

    // Each case gets a new window with report and probe bound, each passing this test object as
    // its argument.
    void SetUp() override {
        w = webview_create(0, nullptr);
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(webview_bind(w, "report", &Window::on_report, this), WEBVIEW_ERROR_OK);
        ASSERT_EQ(webview_bind(w, "probe", &Window::on_probe, this), WEBVIEW_ERROR_OK);
    }
    void TearDown() override {
        if (w) webview_destroy(w);
    }

    static void on_report(const char *id, const char *req, void *arg) {
        auto *self = static_cast<Window *>(arg);
        self->reports.emplace_back(req);
        // Resolves the page's promise with null.
        webview_return(self->w, id, 0, "null");
    }
    static void on_probe(const char *id, const char *, void *arg) {
        auto *self = static_cast<Window *>(arg);
        ++self->probes;
        webview_return(self->w, id, 0, "\"ran\"");
    }

    // The next report, waiting for it.
    std::string next_report() {
        // The count is taken before waiting, so only a report that arrives later counts. On
        // timeout, the fixed text "(no report)" makes the comparison fail.
        size_t seen = reports.size();
        if (!pump_until([&] { return reports.size() > seen; })) return "(no report)";
        return reports.back();
    }

    // Shows `body` as an own document and waits until it has loaded.
    void show(const std::string &body) {
        // The appended script runs after the body has been parsed. Its 'loaded' report shows that
        // the document is in place.
        webview_set_html(w, (body + "<script>report('loaded')</script>").c_str());
        ASSERT_EQ(next_report(), "[\"loaded\"]");
    }
};

TEST_F(Window, SetHtmlThenEvalRunsInThatDocument) {
    show("<p id=x>Bonjour à vous</p>");
    webview_eval(w, "report(document.getElementById('x').textContent, isSecureContext, location.protocol)");
    // An own document is a secure context, and its protocol is "webview:".
    EXPECT_EQ(next_report(), "[\"Bonjour à vous\",true,\"webview:\"]");
}

TEST_F(Window, ArgumentsArriveAsOneJsonArray) {
    struct Case {
        const char *call, *req;
    } cases[] = {
        {"report()", "[]"},
        {"report('é', 1.5, null, true)", "[\"é\",1.5,null,true]"},
        {"report({a: [1, {b: 'x\"\\\\'}]})", "[{\"a\":[1,{\"b\":\"x\\\"\\\\\"}]}]"},
        {"report(undefined)", "[null]"},
    };
    show("");
    for (const Case &c : cases) {
        webview_eval(w, c.call);
        EXPECT_EQ(next_report(), c.req) << c.call;
    }
}

// `settle` answers each call of `answer` with the status and result of the case.
struct Answer {
    int status;
    const char *result;
    bool later; // from a dispatched task instead of inside the call
    const char *seen;
};

TEST_F(Window, ReturnResolvesOrRejectsThePromise) {
    // Status 0 resolves the promise, while 1 or -1 rejects it. Either way the result text becomes
    // the value.
    const Answer cases[] = {
        {0, "{\"a\":[1,\"é\"]}", false, "[\"resolved\",{\"a\":[1,\"é\"]}]"},
        {0, "null", true, "[\"resolved\",null]"},
        {1, "\"refusé\"", false, "[\"rejected\",\"refusé\"]"},
        {-1, "{\"code\":7}", true, "[\"rejected\",{\"code\":7}]"},
    };
    // The id is kept in a std::string, because a later answer comes after the callback has
    // returned.
    struct State {
        webview_t w;
        const Answer *current;
        std::string id;
    } state{w, nullptr, ""};
    ASSERT_EQ(webview_bind(w, "answer", [](const char *id, const char *, void *arg) {
        auto *s = static_cast<State *>(arg);
        // An immediate answer returns the promise inside the call itself.
        if (!s->current->later) return webview_return(s->w, id, s->current->status, s->current->result);
        s->id = id;
        // A later answer is posted as a task, which runs on the window thread once the call has
        // returned.
        webview_dispatch(s->w, [](webview_t w, void *arg) {
            auto *s = static_cast<State *>(arg);
            webview_return(w, s->id.c_str(), s->current->status, s->current->result);
        }, s);
    }, &state), WEBVIEW_ERROR_OK);
    show("");
    for (const Answer &c : cases) {
        state.current = &c;
        webview_eval(w, "answer().then(v => report('resolved', v), e => report('rejected', e))");
        EXPECT_EQ(next_report(), c.seen) << c.result;
    }
}

TEST_F(Window, BindRefusesDuplicatesAndBadNames) {
    auto fn = [](const char *, const char *, void *) {};
    EXPECT_EQ(webview_bind(w, "report", fn, nullptr), WEBVIEW_ERROR_DUPLICATE);
    // Names that are not JavaScript identifiers are refused: empty, starting with a digit, or
    // containing a space, a quote or a dash.
    for (const char *name : {"", "1a", "a b", "a\"", "a-b"})
        EXPECT_EQ(webview_bind(w, name, fn, nullptr), WEBVIEW_ERROR_INVALID_ARGUMENT) << name;
    EXPECT_EQ(webview_bind(w, nullptr, fn, nullptr), WEBVIEW_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(webview_bind(w, "fine", nullptr, nullptr), WEBVIEW_ERROR_INVALID_ARGUMENT);
}

TEST_F(Window, BindAfterALoadReachesLaterDocuments) {
    show("");
    // The function is bound after a document has loaded, and the next document must still see it.
    ASSERT_EQ(webview_bind(w, "late", &Window::on_report, this), WEBVIEW_ERROR_OK);
    webview_set_html(w, "<script>late('tard')</script>");
    EXPECT_EQ(next_report(), "[\"tard\"]");
}

TEST_F(Window, OwnDocumentsLoadNothingFromTheNetwork) {
    Server server;
    show("<img src='" + server.url("/image.png") + "'><script>fetch('" + server.url("/data") +
         "').then(() => report('fetched'), () => report('blocked'))</script>");
    // The fetch fails and the image loads nothing, so the server counts no request at all.
    EXPECT_EQ(next_report(), "[\"blocked\"]");
    EXPECT_EQ(server.hits, 0);
}

TEST_F(Window, RemotePageGetsNullAndNeverReachesTheProgram) {
    Server server;
    // The page also tries to forge a call to the isolated world by itself.
    server.page("/", R"(<script>
      window.dispatchEvent(new CustomEvent("webview:call",
        {detail: JSON.stringify({call: "forged", name: "probe", args: "[]"})}));
      probe(1).then(v => document.title = "remote:" + JSON.stringify(v) + ":" +
                         typeof (window.webkit && window.webkit.messageHandlers.webview));
    </script>)");
    webview_navigate(w, server.url("/").c_str());
    // rfind with position 0 tests whether the title starts with "remote:".
    ASSERT_TRUE(pump_until([] { return page_title().rfind("remote:", 0) == 0; }));
    // The remote page's probe call resolves with null, it sees no webview message handler, and
    // probe never runs, forged event included.
    EXPECT_EQ(page_title(), "remote:null:undefined");
    EXPECT_EQ(probes, 0);
}

TEST_F(Window, RemotePageBeingReplacedNeverReachesTheProgram) {
    Server server;
    // The page calls probe 50 times every millisecond, so calls are still in flight when show
    // replaces it.
    server.page("/", "<script>setInterval(() => { for (let i = 0; i < 50; ++i) probe(i) }, 1);"
                     "document.title = 'calling'</script>");
    webview_navigate(w, server.url("/").c_str());
    ASSERT_TRUE(pump_until([] { return page_title() == "calling"; }));
    show("");
    // A report from the new document shows that it works, while probe has run no time at all.
    webview_eval(w, "report('after')");
    EXPECT_EQ(next_report(), "[\"after\"]");
    EXPECT_EQ(probes, 0);
}

TEST_F(Window, FrameInsideOwnDocumentGetsNull) {
    // A frame inside an own document gets null, while the top-level document itself gets the real
    // answer.
    show("<iframe srcdoc=\"<script>probe(1).then(v => parent.report('frame', v))</script>\"></iframe>");
    EXPECT_EQ(next_report(), "[\"frame\",null]");
    EXPECT_EQ(probes, 0);
    webview_eval(w, "probe(2).then(v => report('top', v))");
    EXPECT_EQ(next_report(), "[\"top\",\"ran\"]");
    EXPECT_EQ(probes, 1);
}

TEST_F(Window, TitleAndSizes) {
    webview_set_title(w, "Fenêtre d’essai…");
    EXPECT_STREQ(gtk_window_get_title(toplevel()), "Fenêtre d’essai…");

    webview_set_size(w, 1280, 860, WEBVIEW_HINT_NONE);
    int width = 0, height = 0;
    // The default size is set at once, while the real size arrives only after loop iterations.
    gtk_window_get_default_size(toplevel(), &width, &height);
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 860);
    EXPECT_TRUE(pump_until([&] {
        gtk_window_get_size(toplevel(), &width, &height);
        return width == 1280 && height == 860;
    }));

    // The minimum hint sets the smallest size, keeps the window resizable and leaves the default
    // size at 1280.
    webview_set_size(w, 980, 640, WEBVIEW_HINT_MIN);
    GtkRequisition minimum;
    gtk_widget_get_preferred_size(GTK_WIDGET(toplevel()), &minimum, nullptr);
    EXPECT_EQ(minimum.width, 980);
    EXPECT_EQ(minimum.height, 640);
    EXPECT_TRUE(gtk_window_get_resizable(toplevel()));
    gtk_window_get_default_size(toplevel(), &width, &height);
    EXPECT_EQ(width, 1280);
}

TEST_F(Window, RunEndsWhenTheUserClosesTheWindow) {
    // The task closes the window from inside the loop. run then returns, and a second run returns
    // at once.
    webview_dispatch(w, [](webview_t, void *) { gtk_window_close(toplevel()); }, nullptr);
    webview_run(w);
    webview_run(w); // closed already: returns at once
}

TEST(Create, RefusesAParentWindow) {
    int parent = 0;
    // A parent window is refused with null.
    EXPECT_EQ(webview_create(0, &parent), nullptr);
}

TEST(Create, DeveloperToolsOnlyWhenAsked) {
    for (int debug : {0, 1}) {
        webview_t w = webview_create(debug, nullptr);
        ASSERT_NE(w, nullptr);
        // view() finds the window just created. Developer extras are on only when debug is 1.
        EXPECT_EQ(webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view())), debug);
        webview_destroy(w);
    }
}

TEST(Create, WithoutDisplayGivesNull) {
    // Creating a window needs a display, so this case runs in a child process without one.
    EXPECT_EQ(run_child("Child.CreateWithoutDisplay", {}, true), 0);
}

// Cookies and local storage written by one process are read by the next.
TEST(Profile, SurvivesARestart) {
    Server server;
    server.http.Get("/write", [](const httplib::Request &, httplib::Response &res) {
        res.set_header("Set-Cookie", "jeton=abc; Max-Age=3600; Path=/");
        res.set_content("<script>localStorage.setItem('cle', 'valeur'); document.title = 'written'</script>",
                        "text/html");
    });
    server.page("/read", "<script>document.title = 'read:' + document.cookie + '|' + localStorage.getItem('cle')"
                         "</script>");
    // Each child is a separate process with the same XDG folders, set in main. The first writes a
    // cookie with a Max-Age and a localStorage entry, and the second must read both back.
    std::vector<std::pair<std::string, std::string>> env = {{"WEBVIEW_TEST_URL", server.url("")}};
    ASSERT_EQ(run_child("Child.WritesProfile", env), 0);
    EXPECT_EQ(run_child("Child.ReadsProfile", env), 0);

    std::string exe = std::filesystem::path(self_path).filename();
    // The profile lives under the user data folder, in a subfolder named after this executable.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(g_get_user_data_dir()) / exe / "cookies.sqlite"));
}

// Loads `path` of the parent's server in a new window; the title it ends with.
std::string child_visit(const char *path) {
    const char *base = g_getenv("WEBVIEW_TEST_URL");
    webview_t w = webview_create(0, nullptr);
    // "(no window)" is not a title any page sets, so it fails the caller's comparison.
    if (!w || !base) return "(no window)";
    webview_navigate(w, (std::string(base) + path).c_str());
    // Waits for any title. On timeout the title stays empty and the caller's comparison fails.
    pump_until([] { return !page_title().empty(); });
    std::string title = page_title();
    webview_destroy(w);
    return title;
}

TEST(Child, CreateWithoutDisplay) {
    // Outside a child process, these cases are skipped.
    if (!is_child()) GTEST_SKIP() << "run by Create.WithoutDisplayGivesNull";
    EXPECT_EQ(webview_create(0, nullptr), nullptr);
}

TEST(Child, WritesProfile) {
    if (!is_child()) GTEST_SKIP() << "run by Profile.SurvivesARestart";
    EXPECT_EQ(child_visit("/write"), "written");
}

TEST(Child, ReadsProfile) {
    if (!is_child()) GTEST_SKIP() << "run by Profile.SurvivesARestart";
    EXPECT_EQ(child_visit("/read"), "read:jeton=abc|valeur");
}

struct Ran {
    std::vector<int> order; // window thread only
};

TEST(Dispatch, RunsTasksInPostingOrderFromManyThreads) {
    webview_t w = webview_create(0, nullptr);
    ASSERT_NE(w, nullptr);
    constexpr int threads = 8, per_thread = 400;
    struct Task {
        Ran *ran;
        int ticket;
    };
    Ran ran;
    std::vector<Task> tasks(threads * per_thread);
    // Taking a ticket and posting happen under one lock, so posting order equals ticket order.
    // tasks is sized in advance and never grows, so the pointers passed to the tasks stay valid.
    std::mutex posting; // posting order is ticket order
    int next_ticket = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < per_thread; ++i) {
                std::lock_guard lock(posting);
                Task &task = tasks[next_ticket];
                task = {&ran, next_ticket++};
                webview_dispatch(w, [](webview_t, void *arg) {
                    auto *task = static_cast<Task *>(arg);
                    task->ran->order.push_back(task->ticket);
                }, &task);
            }
        });
    // The tasks run only while this thread iterates the loop. They must then come out as 0 to 3199
    // in order.
    EXPECT_TRUE(pump_until([&] { return ran.order.size() == tasks.size(); }));
    for (auto &worker : workers) worker.join();
    std::vector<int> expected(tasks.size());
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = int(i);
    EXPECT_EQ(ran.order, expected);
    webview_destroy(w);
}

TEST(Dispatch, TasksQueuedOrPostedAfterDestroyNeverRun) {
    webview_t w = webview_create(0, nullptr);
    ASSERT_NE(w, nullptr);
    // Static, so the capture-less lambda can reach it and still convert to a plain function
    // pointer.
    static std::atomic<int> ran{0};
    auto count = [](webview_t, void *) { ++ran; };
    // These 100 tasks are queued before the destroy, and the workers keep posting during and after
    // it.
    for (int i = 0; i < 100; ++i) webview_dispatch(w, count, nullptr);
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&] {
            while (!stop) webview_dispatch(w, count, nullptr);
            for (int i = 0; i < 100; ++i) webview_dispatch(w, count, nullptr);
        });
    webview_destroy(w);
    int before = ran;
    EXPECT_EQ(before, 0); // nothing ran: the loop was not iterated
    stop = true;
    for (auto &worker : workers) worker.join();
    webview_dispatch(w, count, nullptr);

    // An idle task added last runs after every task that could still be due.
    bool idle_ran = false;
    g_idle_add([](gpointer flag) {
        *static_cast<bool *>(flag) = true;
        return G_SOURCE_REMOVE;
    }, &idle_ran);
    EXPECT_TRUE(pump_until([&] { return idle_ran; }));
    EXPECT_EQ(ran, 0);

    // A new window does not get the old window's tasks.
    webview_t next = webview_create(0, nullptr);
    webview_dispatch(w, count, nullptr);
    idle_ran = false;
    g_idle_add([](gpointer flag) {
        *static_cast<bool *>(flag) = true;
        return G_SOURCE_REMOVE;
    }, &idle_ran);
    EXPECT_TRUE(pump_until([&] { return idle_ran; }));
    EXPECT_EQ(ran, 0);
    webview_destroy(next);
}

// A private X server, its display number read from the pipe it writes it to.
pid_t start_xvfb() {
    // Xvfb writes its display number, followed by a newline, to the descriptor given with
    // -displayfd. The parent reads it one byte at a time until the newline.
    int fds[2];
    if (pipe(fds) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM); // gone with the tests, even when they are killed
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        // The screen is 1920x1200 at 24 bits, with no TCP listener.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1920x1200x24",
               nullptr);
        // Reached only if exec failed. _exit leaves without running this process copy's exit
        // handlers.
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    // No number means Xvfb did not start.
    if (number.empty()) return -1;
    // Windows in this process and in its children use this display.
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return pid;
}

} // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    self_path = std::filesystem::canonical("/proc/self/exe");
    // A child runs only its filtered test, with the display and folders it inherited.
    if (is_child()) return RUN_ALL_TESTS();

    // Profiles go to a fresh folder, inherited by the child processes.
    char *home = g_dir_make_tmp("webview-test-XXXXXX", nullptr);
    // Fresh data and cache folders keep the profile test from finding earlier cookies. They are
    // removed once the tests end.
    setenv("XDG_DATA_HOME", (std::string(home) + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (std::string(home) + "/cache").c_str(), 1);
    pid_t xvfb = start_xvfb();
    if (xvfb < 0) {
        fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    int result = RUN_ALL_TESTS();
    // Stops Xvfb and waits for it to exit before removing the folder.
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    std::filesystem::remove_all(home);
    g_free(home);
    return result;
}
