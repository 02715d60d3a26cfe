/*
 * Runs the application's windows, each a GTK window around one web view and kept in a map under
 * its label. A page's message goes from WebWindow::on_message to Impl::dispatch, which asks the
 * authority and then picks a plugin, inline, task or fallback handler; the answer returns by way
 * of the main loop. Windows leave the map through their "destroy" signal. When none is shown any
 * more, a timer lets the web engine go and later timers hand back its memory; ensure_web_engine
 * brings it back. GTK is touched on the main thread, so emit, emit_to and request_exit pass their
 * work to the loop.
 */
#include "swaylet_shell/shell.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "swaylet_platform/x11/engine_memory.hpp"
#include "swaylet_shell/app_folder.hpp"
#include "swaylet_shell/bridge.hpp"
#include "swaylet_shell/gl_vendors.hpp"
#include "swaylet_shell/shaped_window.hpp"
#include "swaylet_shell/web_engine.hpp"

namespace swaylet_shell {
namespace json = swaylet_core::json;

namespace {

void log_line(const std::string& text) {
  std::fprintf(stderr, "[swaylet] %s\n", text.c_str());
}

std::string no_window(std::string_view label) {
  return "no window with the label \"" + std::string(label) + "\"";
}

// The icon is rows of 8-bit RGBA pixels without padding, hence a row length of four times the
// width. The bytes are copied and the pixbuf keeps its own reference to them, so the caller's icon
// may go.
GdkPixbuf* icon_pixbuf(const WindowIcon& icon) {
  GBytes* bytes = g_bytes_new(icon.data(), icon.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, kWindowIconSize,
                                                kWindowIconSize, kWindowIconSize * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

GdkWindowTypeHint type_hint(WindowType type) {
  switch (type) {
    case WindowType::normal:
      return GDK_WINDOW_TYPE_HINT_NORMAL;
    case WindowType::utility:
      return GDK_WINDOW_TYPE_HINT_UTILITY;
    case WindowType::dock:
      return GDK_WINDOW_TYPE_HINT_DOCK;
    case WindowType::notification:
      return GDK_WINDOW_TYPE_HINT_NOTIFICATION;
    case WindowType::tooltip:
      return GDK_WINDOW_TYPE_HINT_TOOLTIP;
  }
  // Reached only by a value outside the enumeration.
  return GDK_WINDOW_TYPE_HINT_NORMAL;
}

bool screen_composited() {
  GdkScreen* screen = gdk_screen_get_default();
  return screen && gdk_screen_is_composited(screen);
}

// What the pages are told: whether a clear ground shows what lies beneath
// cleanly. Where it doesn't, they draw their own opaque ground.
bool ground_shows_clean(bool composited, const WebEngine& engine) {
  return composited && !engine.blends_clear_repaints();
}

// Ends in a semicolon, so that on_composited_changed can put an event script straight after it.
std::string composited_script(bool clean) {
  return std::string("window.__SWAYLET_COMPOSITED__ = ") + (clean ? "true;" : "false;");
}

// The bridge and whether a clear ground shows cleanly, run in every page of a
// view before its own scripts.
std::vector<std::string> start_scripts(bool clean) {
  return {std::string(bridge_script()), composited_script(clean)};
}

// Takes fractions and negative numbers too; the range is for the caller to check.
std::expected<double, std::string> number_arg(const Json& args, std::string_view key) {
  const Json* value = args.find(key);
  if (!value || !value->is_number()) {
    return std::unexpected("missing or invalid number `" + std::string(key) + "`");
  }
  return value->as_f64();
}

}  // namespace

// The view holds this object's address as the receiver of its events, so it lives on the heap and
// stays put when its pointer moves into the window map.
struct WebWindow final : WebViewEvents {
  WebWindow(Shell::Impl& owner, std::string window_label)
      : impl(owner), label(std::move(window_label)) {}
  Shell::Impl& impl;
  std::string label;
  // GTK owns the toplevel. The pointer is good until the "destroy" signal, whose handler erases
  // this whole entry.
  GtkWidget* window = nullptr;
  std::unique_ptr<WebView> view;
  // Windows that cover only their page's content; it paints them.
  std::unique_ptr<ShapedWindow> shaped;
#ifdef SWAYLET_SHELL_TEST_DOORS
  std::string foreign_load_allowed;  // one load outside our scheme
#endif
  bool content_protected = false;
  // Kept because set_size must first move the pinned limits of a window that is not resizable.
  bool resizable = true;

  void on_message(std::string message_json, SettleReply settle) override;
  bool allows_navigation(std::string_view uri) override;
};

namespace {

// A window the user may not resize keeps the size the program gives it:
// GTK would size a non-resizable window to its web view's natural size
// instead, which is taller than a small card.
void fix_size(GtkWindow* window, int width, int height) {
  // Equal minimum and maximum leave one possible size: 320 by 120 pins the window to just that.
  GdkGeometry hints{};
  hints.min_width = hints.max_width = width;
  hints.min_height = hints.max_height = height;
  gtk_window_set_geometry_hints(window, nullptr, &hints,
                                GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

}  // namespace

// Closures, timers and signal handlers hold this object's raw address. It sits behind a pointer,
// so moving it into the Shell does not disturb them.
struct Shell::Impl {
  // Null until the Shell's constructor sets it, which happens before a window can exist and
  // dispatch can use it.
  Shell* shell = nullptr;
  AppContext context;
  MainLoop loop;
  // Declared after the loop and so destroyed before it, because the answers of tasks are posted to
  // the loop.
  TaskRunner tasks;
  std::filesystem::path data_dir;
  std::filesystem::path cache_dir;
  // Made for the first web-view window and let go a while after the last one
  // closed: the web engine's processes and its graphics set-up cost a resting
  // application tens of megabytes.
  std::unique_ptr<WebEngine> web_engine;
  // Timer id, zero when no release is pending.
  guint release_web_context = 0;
  // The files the engine's first load mapped: what it may give back once let
  // go (its libraries stay loaded).
  std::optional<swaylet_platform::x11::engine_memory::MappedFiles> engine_files;
  // Timer id, zero when no hand-back is pending.
  guint hand_back_engine_memory = 0;
  // Counts the attempts since the latest release and serves as the index of the next delay.
  std::size_t hand_backs_done = 0;
  GdkPixbuf* icon = nullptr;
  // The transparent comparison lets these maps be searched with a string_view without building a
  // string.
  std::map<std::string, InlineCommand, std::less<>> inline_commands;
  struct Task {
    TaskCommand command;
    TaskLane lane;
  };
  std::map<std::string, Task, std::less<>> task_commands;
  InvokeHandler invoke_handler;
  PluginRegistry plugins;
  std::map<std::string, std::unique_ptr<WebWindow>, std::less<>> windows;
  // Zero when there was no default screen to watch.
  gulong composited_handler = 0;

  // The pointer is borrowed and dies with the window, so look the label up again after anything
  // that may close one.
  WebWindow* find(std::string_view label) const {
    auto found = windows.find(label);
    return found == windows.end() ? nullptr : found->second.get();
  }

  std::expected<WebEngine*, std::string> ensure_web_engine();
  // The engine is let go a while after the last window was closed or hidden.
  void release_web_context_later();
  bool any_window_shown() const;
  // Set while on_release_web_context destroys the hidden windows, so that on_window_destroyed
  // starts no new timer and asks for no exit on their account.
  bool letting_go_of_hidden_windows = false;
  SchemeResponse serve(std::string_view uri) const;
  void dispatch(WebWindow& window, std::string_view message_json, Responder responder);
  void evaluate(WebWindow& window, const std::string& script) { window.view->evaluate(script); }
};

void WebWindow::on_message(std::string message_json, SettleReply settle) {
  // The answer may come after this window has closed, so the closure holds the Impl and not the
  // window.
  Shell::Impl* owner = &impl;
  // The page's promise is settled on the main thread, whoever answers.
  Responder responder([owner, settle = std::move(settle)](CommandResult result) {
    // The reply text is built on the thread that answers; only the settling is posted. Once the
    // loop has ended the post is refused and the answer is dropped.
    std::string answer = reply_json(result);
    (void)owner->loop.post([settle, answer] { settle(answer); });
  });
  impl.dispatch(*this, message_json, std::move(responder));
}

bool WebWindow::allows_navigation(std::string_view target) {
  if (is_app_url(target))
    return true;
#ifdef SWAYLET_SHELL_TEST_DOORS
  // The permission is used up by the first match, so loading the same address again is refused.
  if (!foreign_load_allowed.empty() && target == foreign_load_allowed) {
    foreign_load_allowed.clear();
    return true;
  }
#endif
  // The policy covers what pages load, not where they go: keep every view on
  // our own pages.
  log_line("refused to leave the application's pages for " + std::string(target));
  return false;
}

namespace {

// Holds the label and not the window: emit_to looks the label up when it runs and does nothing if
// the window has gone.
struct FocusTarget {
  Shell* shell;
  std::string label;
};

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  auto* target = static_cast<FocusTarget*>(data);
  target->shell->emit_to(target->label, kWindowFocusEvent, Json());
  // FALSE lets GTK's own focus handling go on.
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  auto* target = static_cast<FocusTarget*>(data);
  target->shell->emit_to(target->label, kWindowBlurEvent, Json());
  return FALSE;
}

// Owned by the signal connection and freed by delete_data, like FocusTarget.
struct DestroyTarget {
  Shell::Impl* impl;
  std::string label;
};

void on_window_destroyed(GtkWidget* widget, gpointer data) {
  auto* target = static_cast<DestroyTarget*>(data);
  Shell::Impl* impl = target->impl;
  auto found = impl->windows.find(target->label);
  // The widget is compared as well as the label, so that a different window under the same label
  // would not be erased.
  if (found == impl->windows.end() || found->second->window != widget)
    return;
  // Erased before the checks below, so that they count only the windows that remain.
  impl->windows.erase(found);
  if (impl->letting_go_of_hidden_windows)
    return;
  if (!impl->any_window_shown())
    impl->release_web_context_later();
  // Closing the last window asks to exit without a code; the application
  // stays in the status bar.
  if (impl->windows.empty())
    impl->loop.request_exit(std::nullopt);
}

// Pages learn of the change at once, and pages loaded later from their scripts.
void on_composited_changed(GdkScreen* screen, gpointer data) {
  auto* impl = static_cast<Shell::Impl*>(data);
  if (!impl->web_engine)
    return;  // no page to tell
  // With a compositor but an engine that blends clear repaints, the answer is false and the pages
  // paint an opaque ground.
  const bool clean = ground_shows_clean(gdk_screen_is_composited(screen), *impl->web_engine);
  const std::string script =
      composited_script(clean) + event_script(kScreenCompositedEvent, Json(clean));
  for (auto& [label, window] : impl->windows) {
    // A shaped window's clear ground shows cleanly with or without one.
    if (window->shaped)
      continue;
    window->view->set_start_scripts(start_scripts(clean));
    impl->evaluate(*window, script);
  }
}

// GLib calls this when it drops the handler's closure, so the data lives as long as the signal can
// still fire.
template <typename T>
void delete_data(gpointer data, GClosure*) {
  delete static_cast<T*>(data);
}

}  // namespace

namespace {

// How long the web engine stays after the last window closed: reopening the
// main window soon after closing it costs no start-up of the engine.
// SWAYLET_WEB_ENGINE_LINGER (whole seconds) shortens it for tests and the
// bench.
constexpr guint kWebContextLingerSeconds = 60;

// "5" gives 5 and "0" gives 0; an empty value, "5s", "-1" and "61" are each logged and give 60.
guint web_context_linger_seconds() {
  const char* value = std::getenv("SWAYLET_WEB_ENGINE_LINGER");
  if (!value)
    return kWebContextLingerSeconds;
  guint seconds = 0;
  const std::string_view text(value);
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // Parsing stops without an error at the first character that is no digit, so the end position
  // must be checked to catch "5s".
  if (error != std::errc() || end != text.data() + text.size() || text.empty() ||
      seconds > kWebContextLingerSeconds) {
    log_line(
        "SWAYLET_WEB_ENGINE_LINGER is not a number of seconds up to 60; the engine stays 60 s");
    return kWebContextLingerSeconds;
  }
  return seconds;
}

// The engine's processes end after it is let go, and what their ending runs
// in this process (closing their connections, the engine's last collections)
// reads the engine's code again: its memory is handed back once that should
// be over, and again later for a machine so busy that it was not.
constexpr guint kHandBackDelaysSeconds[] = {5, 25};

// Runs 5 seconds after the release and once more 25 seconds later, about 30 seconds after it in
// all.
gboolean on_hand_back_engine_memory(gpointer data) {
  auto* impl = static_cast<Shell::Impl*>(data);
  impl->hand_back_engine_memory = 0;
  // An engine loaded again in the meantime is using those files, so the series ends here; its next
  // release starts a new one.
  if (impl->web_engine || !impl->engine_files)
    return G_SOURCE_REMOVE;
  namespace engine_memory = swaylet_platform::x11::engine_memory;
  // A failure is only logged, and the second attempt still follows.
  if (auto handback = engine_memory::hand_back(*impl->engine_files); !handback)
    log_line(std::string(engine_memory::message(handback.error())));
  if (++impl->hand_backs_done < std::size(kHandBackDelaysSeconds)) {
    impl->hand_back_engine_memory = g_timeout_add_seconds(
        kHandBackDelaysSeconds[impl->hand_backs_done], &on_hand_back_engine_memory, impl);
  }
  return G_SOURCE_REMOVE;
}

// Looks at the windows again because Shell::show leaves the timer running. If one is visible by
// now, everything stays, and hiding or closing the last shown one starts a new timer.
gboolean on_release_web_context(gpointer data) {
  auto* impl = static_cast<Shell::Impl*>(data);
  impl->release_web_context = 0;
  if (!impl->any_window_shown()) {
    // A window kept hidden for its next showing (the speech bubble after its
    // first saying) would keep the engine and its processes for the
    // program's life: it goes with the engine, and the application makes it
    // again when it shows it next.
    std::vector<GtkWidget*> hidden;
    // The widgets are collected first, since destroying one erases its map entry and would break a
    // loop over the map.
    for (const auto& [label, window] : impl->windows)
      hidden.push_back(window->window);
    impl->letting_go_of_hidden_windows = true;
    for (GtkWidget* window : hidden)
      gtk_widget_destroy(window);  // erases itself from the map
    impl->letting_go_of_hidden_windows = false;
    // With no view left, letting go of the engine ends its processes.
    impl->web_engine.reset();
    if (impl->engine_files) {
      // A series from an earlier release can still be waiting if the engine was loaded and let go
      // again quickly; the delays start over.
      if (impl->hand_back_engine_memory != 0)
        g_source_remove(impl->hand_back_engine_memory);
      impl->hand_backs_done = 0;
      impl->hand_back_engine_memory =
          g_timeout_add_seconds(kHandBackDelaysSeconds[0], &on_hand_back_engine_memory, impl);
    }
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

// Cancels a pending release and returns the engine, loading it if needed. The pointer is borrowed
// and ends with the next release. The engine calls back into this object for its pages, so it must
// not outlive it.
std::expected<WebEngine*, std::string> Shell::Impl::ensure_web_engine() {
  if (release_web_context != 0) {
    g_source_remove(release_web_context);
    release_web_context = 0;
  }
  if (web_engine)
    return web_engine.get();
  // Local storage and the other web data live in the application's folder, so
  // they outlive the process.
  WebEngineSetup setup{data_dir, cache_dir, std::string(kAppScheme),
                       [this](std::string_view uri) { return serve(uri); }};
  namespace engine_memory = swaylet_platform::x11::engine_memory;
  // What the process maps before the engine's first load is the program's
  // own and GTK's, never to be given back.
  std::optional<engine_memory::MappedFiles> before;
  // Measured only until it has worked once: the engine's libraries stay loaded, so a later
  // "before" would already contain them and the difference would miss them.
  if (!engine_files) {
    if (auto mapped = engine_memory::mapped_files())
      before = std::move(*mapped);
  }
  auto engine = load_web_engine(setup);
  // Called before the result is checked, so that a failed load does not leave the GL vendor list
  // hidden.
  show_gl_vendors_again();
  if (!engine)
    return std::unexpected(engine.error());
  web_engine = std::move(*engine);
  // If either listing fails, engine_files stays empty: no hand-back is scheduled, and the next
  // load measures again.
  if (before) {
    if (auto after = engine_memory::mapped_files())
      engine_files = engine_memory::brought(*before, *after);
  }
  return web_engine.get();
}

// Each call starts the wait afresh. With a linger of 60 seconds, calls at 0 and 40 seconds lead to
// a release at 100.
void Shell::Impl::release_web_context_later() {
  if (!web_engine)
    return;
  // The linger counts from the last window that went out of sight.
  if (release_web_context != 0)
    g_source_remove(release_web_context);
  release_web_context =
      g_timeout_add_seconds(web_context_linger_seconds(), &on_release_web_context, this);
}

bool Shell::Impl::any_window_shown() const {
  // Asks for GTK's visible flag, which a minimised window keeps, so minimising the last window
  // does not start the release.
  return std::ranges::any_of(
      windows, [](const auto& entry) { return gtk_widget_get_visible(entry.second->window); });
}

// Answers the engine's requests for the application's own pages. An address without a path and a
// path without a file both give 404, and that answer carries the policy too.
SchemeResponse Shell::Impl::serve(std::string_view uri) const {
  SchemeResponse response;
  response.content_security_policy = context.config.content_security_policy;
  auto path = asset_path_of(uri);
  const swaylet_core::EmbeddedFile* file =
      path ? swaylet_core::find_embedded(context.web_interface.files, *path) : nullptr;
  if (!file) {
    response.status = 404;
  } else if (file->media_type == "text/html") {
    // HTML goes through with_policy_meta and becomes a new string, which the response must own;
    // other files are passed on as embedded.
    response.owned_body = with_policy_meta(file->text(), context.config.content_security_policy);
    response.content_type = "text/html; charset=utf-8";
  } else {
    response.static_body = file->bytes;
    response.content_type = std::string(file->media_type);
  }
  return response;
}

// Tries plugin commands, inline commands, tasks and then the invoke handler, so an inline command
// hides a task of the same name. A refused or unknown command is answered with an error, so that
// the page's promise does not stay open.
void Shell::Impl::dispatch(WebWindow& window, std::string_view message_json, Responder responder) {
  auto message = read_bridge_message(message_json);
  if (!message) {
    responder.error(message.error());
    return;
  }
  // The label stands for both webview and window, as each window has one view. The origin comes
  // from the view's current address, not from what the message says of itself.
  CallSite site{message->command, window.label, window.label, origin_of_page(window.view->uri())};
  // Comes before the handlers are looked up, so a refused call gets the same kind of answer
  // whether or not the command exists.
  if (auto refused = context.authority.refusal(site)) {
    responder.error(*refused);
    return;
  }
  CallContext call{*shell, window.label};
  // A name with the plugin prefix ends in this branch: if the plugin has no such command, that is
  // an error, not a search among the application's commands.
  if (auto plugin = split_plugin_command(message->command)) {
    auto handler = plugins.find(plugin->plugin, plugin->command);
    if (!handler) {
      responder.error(handler.error());
      return;
    }
    responder.answer((**handler)(message->args, call));
    return;
  }
  if (auto found = inline_commands.find(message->command); found != inline_commands.end()) {
    responder.answer(found->second(message->args, call));
    return;
  }
  if (auto found = task_commands.find(message->command); found != task_commands.end()) {
    // The command is copied out of the table, so registering the name again does not disturb a
    // task under way. The responder moves into the task, which becomes the one place that can
    // answer.
    auto task = [command = found->second.command, args = std::move(message->args), call,
                 responder = std::make_shared<Responder>(std::move(responder))]() mutable {
      responder->answer(command(args, call));
    };
    if (!tasks.spawn(std::move(task), found->second.lane)) {
      // The runner is stopping; the responder went with the task and answers
      // that it ended without an answer.
    }
    return;
  }
  // The arguments and the responder move in here, so from now on only the invocation can answer.
  Invocation invocation{message->command, std::move(message->args), window.label,
                        std::move(responder)};
  // Returning true means the handler has taken over the answer. Returning false leaves the
  // responder unused for the error below.
  if (invoke_handler && invoke_handler(invocation, *shell))
    return;
  invocation.responder.error("Command " + invocation.command + " not found");
}

Shell::Shell(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
  impl_->shell = this;
}

// The windows go first, so that every view is gone before the engine is let go at the end.
Shell::~Shell() {
  // The first entry is fetched anew each time, because the "destroy" handler erases it from the
  // map.
  while (!impl_->windows.empty()) {
    GtkWidget* window = impl_->windows.begin()->second->window;
    gtk_widget_destroy(window);  // erases itself from the map
  }
  if (impl_->composited_handler)
    g_signal_handler_disconnect(gdk_screen_get_default(), impl_->composited_handler);
  if (impl_->icon)
    g_object_unref(impl_->icon);
  // Removed only after the windows are gone, since destroying the last shown one can start this
  // very timer.
  if (impl_->release_web_context != 0)
    g_source_remove(impl_->release_web_context);
  if (impl_->hand_back_engine_memory != 0)
    g_source_remove(impl_->hand_back_engine_memory);
  impl_->web_engine.reset();
}

// Needs GTK to be initialised, as it reads the default screen. Only the folder can fail, and that
// comes first, before a signal handler is connected that would have to be undone.
std::expected<std::unique_ptr<Shell>, std::string> Shell::create(AppContext context) {
  auto impl = std::make_unique<Impl>();
  // The application's folder is private from its first moment: whatever
  // comes later finds it made and must not find it open.
  auto folder = create_app_folder(context.config.identifier);
  if (!folder)
    return std::unexpected(folder.error());
  impl->data_dir = std::move(*folder);
  std::filesystem::path cache_dir =
      std::filesystem::path(g_get_user_cache_dir()) / context.config.identifier;
  // Moved only after the identifier has been read for both folders; later steps must read
  // impl->context.
  impl->context = std::move(context);
  impl->cache_dir = cache_dir;
  impl->icon = icon_pixbuf(impl->context.default_window_icon);
  if (GdkScreen* screen = gdk_screen_get_default()) {
    // The raw pointer stays good when the Impl moves into the Shell below, and the destructor
    // disconnects the handler.
    impl->composited_handler = g_signal_connect(screen, "composited-changed",
                                                G_CALLBACK(on_composited_changed), impl.get());
  }

  for (std::string_view name :
       {"app", "autostart", "deep-link", "event", "global-shortcut", "image", "menu",
        "notification", "opener", "path", "resources", "tray", "updater", "webview", "window"}) {
    impl->plugins.add_plugin(std::string(name));
  }
  std::unique_ptr<Shell> shell(new Shell(std::move(impl)));
  // The commands capture a plain pointer. They live in the registry that this Shell owns, so they
  // do not outlast it.
  Shell* self = shell.get();
  // The quick-add view hides itself and sizes its window to its content.
  self->plugins().add_command("window", "hide", [self](const Json&, const CallContext& call) {
    auto hidden = self->hide(call.window_label);
    return hidden ? CommandResult(Json()) : CommandResult(std::unexpected(hidden.error()));
  });
  self->plugins().add_command(
      "window", "set_size", [self](const Json& args, const CallContext& call) -> CommandResult {
        auto width = number_arg(args, "width");
        if (!width)
          return std::unexpected(width.error());
        auto height = number_arg(args, "height");
        if (!height)
          return std::unexpected(height.error());
        // Checked while still floating-point, since converting a number too large for an int is
        // undefined. Adding a half then rounds: 320.4 becomes 320 and 320.5 becomes 321.
        if (*width < 1 || *height < 1 || *width > 16384 || *height > 16384) {
          return std::unexpected(std::string("window size out of range"));
        }
        auto sized = self->set_size(call.window_label, static_cast<int>(*width + 0.5),
                                    static_cast<int>(*height + 0.5));
        if (!sized)
          return std::unexpected(sized.error());
        return Json();
      });
  // The floating windows' views tell which boxes hold their content.
  self->plugins().add_command("window", "set_content_boxes",
                              [self](const Json& args, const CallContext& call) -> CommandResult {
                                auto boxes = content_shape::read_boxes(args);
                                if (!boxes)
                                  return std::unexpected(boxes.error());
                                auto set =
                                    self->set_content_boxes(call.window_label, std::move(*boxes));
                                if (!set)
                                  return std::unexpected(set.error());
                                return Json();
                              });
  return shell;
}

const AppContext& Shell::context() const {
  return impl_->context;
}
MainLoop& Shell::loop() {
  return impl_->loop;
}
TaskRunner& Shell::tasks() {
  return impl_->tasks;
}
const std::filesystem::path& Shell::app_data_dir() const {
  return impl_->data_dir;
}
PluginRegistry& Shell::plugins() {
  return impl_->plugins;
}

// Registering a name again replaces the earlier command; the same goes for tasks.
void Shell::register_command(std::string name, InlineCommand command) {
  impl_->inline_commands[std::move(name)] = std::move(command);
}

void Shell::register_task(std::string name, TaskCommand command, TaskLane lane) {
  impl_->task_commands[std::move(name)] = {std::move(command), lane};
}

void Shell::set_invoke_handler(InvokeHandler handler) {
  impl_->invoke_handler = std::move(handler);
}

// Checks and the engine come first, so a failure leaves no half-made window. The rest keeps an
// order: hints, visual and handlers before the window is realized, the map entry before the page
// loads, and the function hints once there is a GdkWindow to carry them.
std::expected<void, std::string> Shell::create_window(const WindowOptions& options) {
  if (options.label.empty())
    return std::unexpected(std::string("a window needs a label"));
  if (impl_->find(options.label)) {
    return std::unexpected("a window with the label \"" + options.label + "\" already exists");
  }
  auto engine = impl_->ensure_web_engine();
  if (!engine)
    return std::unexpected(engine.error());
  // Made before its view, which is given this object's address as its event receiver.
  auto window = std::make_unique<WebWindow>(*impl_, options.label);
  // A shaped window shows nothing around its content, so it needs transparency even when the
  // options don't ask for it.
  const bool transparent = options.transparent || options.shaped;
  WebViewOptions view_options{
      std::string(kBridgeHandlerName),
      start_scripts(options.shaped || ground_shows_clean(screen_composited(), **engine)),
      transparent, std::nullopt, window.get()};
  // ShapedWindow clears the ground out of the drawn image, so the page's ground must have the
  // agreed key colour to be told from content.
  if (options.shaped)
    view_options.ground = content_shape::kGroundKeyRgb;
  window->view = (*engine)->create_view(view_options);
  GtkWidget* view_widget = window->view->widget();

  window->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* gtk_window = GTK_WINDOW(window->window);
  gtk_window_set_title(gtk_window, options.title.c_str());
  gtk_window_set_role(gtk_window, options.label.c_str());
  gtk_window_set_default_size(gtk_window, options.width, options.height);
  window->resizable = options.resizable;
  // Minimum sizes count only for a resizable window; otherwise the fixed size already sets both
  // limits.
  if (!options.resizable) {
    fix_size(gtk_window, options.width, options.height);
  } else if (options.min_width > 0 || options.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = options.min_width;
    hints.min_height = options.min_height;
    gtk_window_set_geometry_hints(gtk_window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_decorated(gtk_window, options.decorated);
  gtk_window_set_keep_above(gtk_window, options.always_on_top);
  gtk_window_set_skip_taskbar_hint(gtk_window, options.skip_taskbar);
  gtk_window_set_skip_pager_hint(gtk_window, options.skip_taskbar);
  // The window manager reads these when the window is first mapped.
  gtk_window_set_type_hint(gtk_window, type_hint(options.type));
  if (options.sticky)
    gtk_window_stick(gtk_window);
  gtk_window_set_accept_focus(gtk_window, options.focusable);
  gtk_window_set_focus_on_map(gtk_window, options.focusable && options.focused);
  if (!options.focusable)
    gtk_widget_set_can_focus(view_widget, FALSE);
  gtk_window_set_icon(gtk_window, impl_->icon);
  // The visual can be chosen only before the window is realized. Where the screen has no RGBA
  // visual, the window keeps the default one and is still left for the application to paint.
  if (transparent) {
    GdkScreen* screen = gtk_widget_get_screen(window->window);
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) {
      gtk_widget_set_visual(window->window, visual);
    }
    gtk_widget_set_app_paintable(window->window, TRUE);
  }
  // Centring wins over a position, and a position counts only when both x and y are given.
  if (options.centered) {
    gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);
  } else if (options.x && options.y) {
    gtk_window_move(gtk_window, *options.x, *options.y);
  }
  gtk_container_add(GTK_CONTAINER(window->window), view_widget);
  if (options.shaped)
    window->shaped = std::make_unique<ShapedWindow>(window->window, view_widget);
  g_signal_connect_data(window->window, "destroy", G_CALLBACK(on_window_destroyed),
                        new DestroyTarget{impl_.get(), options.label}, delete_data<DestroyTarget>,
                        GConnectFlags(0));
  g_signal_connect_data(window->window, "focus-in-event", G_CALLBACK(on_focus_in),
                        new FocusTarget{this, options.label}, delete_data<FocusTarget>,
                        GConnectFlags(0));
  g_signal_connect_data(window->window, "focus-out-event", G_CALLBACK(on_focus_out),
                        new FocusTarget{this, options.label}, delete_data<FocusTarget>,
                        GConnectFlags(0));

  // The next line moves the owning pointer into the map, so the rest works through this one.
  WebWindow* raw = window.get();
  impl_->windows.emplace(options.label, std::move(window));
  raw->view->load_uri(app_url(options.page));
  gtk_widget_show(view_widget);
  if (options.visible) {
    gtk_widget_show(raw->window);
    if (options.focused && options.focusable)
      gtk_window_present(gtk_window);
  } else {
    // Gives a hidden window its X window without showing it, so that the functions below can be
    // set and x_server_time can answer.
    gtk_widget_realize(raw->window);
  }
  if (!options.maximizable || !options.minimizable) {
    // The window manager offers every function but the listed ones.
    int left_out = GDK_FUNC_ALL;
    if (!options.maximizable)
      left_out |= GDK_FUNC_MAXIMIZE;
    if (!options.minimizable)
      left_out |= GDK_FUNC_MINIMIZE;
    if (GdkWindow* gdk = gtk_widget_get_window(raw->window))
      gdk_window_set_functions(gdk, GdkWMFunction(left_out));
  }
  return {};
}

bool Shell::has_window(std::string_view label) const {
  return impl_->find(label) != nullptr;
}

// The labels come in the map's order, sorted, not in the order of creation.
std::vector<std::string> Shell::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& [label, window] : impl_->windows)
    labels.push_back(label);
  return labels;
}

// Declares a local named window and returns from the calling method when the label is unknown. It
// can't be wrapped in a block, as the variable must stay in scope for the rest of the method.
#define SWAYLET_WINDOW_OR_FAIL(label)     \
  WebWindow* window = impl_->find(label); \
  if (!window)                            \
  return std::unexpected(no_window(label))

std::expected<void, std::string> Shell::show(std::string_view label) {
  SWAYLET_WINDOW_OR_FAIL(label);
  gtk_widget_show(window->window);
  // Showing alone would leave a minimised window minimised.
  gtk_window_deiconify(GTK_WINDOW(window->window));
  return {};
}

std::expected<void, std::string> Shell::hide(std::string_view label) {
  SWAYLET_WINDOW_OR_FAIL(label);
  // Hiding a window that is already hidden must not start the linger afresh.
  const bool was_shown = gtk_widget_get_visible(window->window);
  gtk_widget_hide(window->window);
  if (was_shown && !impl_->any_window_shown())
    impl_->release_web_context_later();
  return {};
}

std::expected<void, std::string> Shell::focus(std::string_view label) {
  SWAYLET_WINDOW_OR_FAIL(label);
  gtk_window_present(GTK_WINDOW(window->window));
  return {};
}

// For a window opened by a key or click: given the time of that event, such as
// GlobalShortcuts::last_press_time, the window manager can tell that the focus request answers the
// user's latest action.
std::expected<void, std::string> Shell::present_at(std::string_view label, std::uint32_t x_time) {
  SWAYLET_WINDOW_OR_FAIL(label);
  gtk_window_present_with_time(GTK_WINDOW(window->window), x_time);
  return {};
}

// Waits for a round trip to the X server. Gives 0 for an unknown label or a window without an X
// window.
std::uint32_t Shell::x_server_time(std::string_view label) const {
  WebWindow* window = impl_->find(label);
  if (!window)
    return 0;
  GdkWindow* gdk = gtk_widget_get_window(window->window);
  if (!gdk || !GDK_IS_X11_WINDOW(gdk))
    return 0;
  // The time comes back in a property-change event; without that event in
  // the window's mask the call would wait for ever.
  gdk_window_set_events(gdk, GdkEventMask(gdk_window_get_events(gdk) | GDK_PROPERTY_CHANGE_MASK));
  return gdk_x11_get_server_time(gdk);
}

std::expected<void, std::string> Shell::close(std::string_view label) {
  SWAYLET_WINDOW_OR_FAIL(label);
  // The "destroy" handler runs within this call and frees the entry, so the window pointer must
  // not be used afterwards.
  gtk_widget_destroy(window->window);
  return {};
}

// Centres in the work area, which leaves out panels. In an area at (0, 30) of 1920 by 1050, a
// window of 400 by 300 goes to x = 1520 / 2 = 760 and y = 30 + 750 / 2 = 405.
std::expected<void, std::string> Shell::center(std::string_view label) {
  SWAYLET_WINDOW_OR_FAIL(label);
  GtkWindow* gtk_window = GTK_WINDOW(window->window);
  GdkRectangle area{};
  GdkDisplay* display = gtk_widget_get_display(window->window);
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // A desktop need not name a primary monitor; the first one then serves.
  if (!monitor)
    monitor = gdk_display_get_monitor(display, 0);
  if (!monitor)
    return std::unexpected(std::string("no display to centre the window on"));
  gdk_monitor_get_workarea(monitor, &area);
  int width = 0;
  int height = 0;
  gtk_window_get_size(gtk_window, &width, &height);
  gtk_window_move(gtk_window, area.x + (area.width - width) / 2,
                  area.y + (area.height - height) / 2);
  return {};
}

std::expected<bool, std::string> Shell::is_visible(std::string_view label) const {
  SWAYLET_WINDOW_OR_FAIL(label);
  return static_cast<bool>(gtk_widget_get_visible(window->window));
}

std::expected<void, std::string> Shell::set_size(std::string_view label, int width, int height) {
  SWAYLET_WINDOW_OR_FAIL(label);
  if (width < 1 || height < 1)
    return std::unexpected(std::string("window size out of range"));
  // The pinned limits move first, or GTK would hold the new size to the old ones.
  if (!window->resizable)
    fix_size(GTK_WINDOW(window->window), width, height);
  gtk_window_resize(GTK_WINDOW(window->window), width, height);
  return {};
}

std::expected<void, std::string> Shell::set_position(std::string_view label, int x, int y) {
  SWAYLET_WINDOW_OR_FAIL(label);
  gtk_window_move(GTK_WINDOW(window->window), x, y);
  return {};
}

std::expected<void, std::string> Shell::set_min_size(std::string_view label, int width,
                                                     int height) {
  SWAYLET_WINDOW_OR_FAIL(label);
  GdkGeometry hints{};
  // Negative values count as zero, which sets no minimum.
  hints.min_width = std::max(width, 0);
  hints.min_height = std::max(height, 0);
  gtk_window_set_geometry_hints(GTK_WINDOW(window->window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  return {};
}

std::expected<WindowSize, std::string> Shell::outer_size(std::string_view label) const {
  auto rect = outer_rect(label);
  if (!rect)
    return std::unexpected(rect.error());
  return WindowSize{rect->width, rect->height};
}

// Includes the frame drawn by the window manager, so the window has to be mapped; a hidden one
// gives an error instead of a stale rectangle.
std::expected<WindowRect, std::string> Shell::outer_rect(std::string_view label) const {
  SWAYLET_WINDOW_OR_FAIL(label);
  GdkWindow* gdk = gtk_widget_get_window(window->window);
  if (!gdk || !gtk_widget_get_mapped(window->window))
    return std::unexpected(std::string("the window is not on the screen"));
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gdk, &frame);
  return WindowRect{frame.x, frame.y, frame.width, frame.height};
}

// The size without the window manager's frame, also available for a hidden window.
std::expected<WindowSize, std::string> Shell::inner_size(std::string_view label) const {
  SWAYLET_WINDOW_OR_FAIL(label);
  WindowSize size;
  gtk_window_get_size(GTK_WINDOW(window->window), &size.width, &size.height);
  return size;
}

std::expected<int, std::string> Shell::scale_factor(std::string_view label) const {
  SWAYLET_WINDOW_OR_FAIL(label);
  return gtk_widget_get_scale_factor(window->window);
}

std::expected<void, std::string> Shell::set_title(std::string_view label, std::string_view title) {
  SWAYLET_WINDOW_OR_FAIL(label);
  gtk_window_set_title(GTK_WINDOW(window->window), std::string(title).c_str());
  return {};
}

std::expected<void, std::string> Shell::set_ignore_cursor_events(std::string_view label,
                                                                 bool ignore) {
  SWAYLET_WINDOW_OR_FAIL(label);
  // The input shape belongs to the X window, so a window not shown yet must get one first.
  gtk_widget_realize(window->window);
  // ShapedWindow sets the input shape itself whenever the content changes and would overwrite one
  // set here, so it is told of the wish instead.
  if (window->shaped) {
    window->shaped->set_click_through(ignore);
    return {};
  }
  GdkWindow* gdk_window = gtk_widget_get_window(window->window);
  if (!gdk_window)
    return std::unexpected(std::string("the window has no surface"));
  if (ignore) {
    // An empty region lets every click through to what lies beneath; a null region, as below,
    // removes the shape so that the whole window takes input again.
    cairo_region_t* empty = cairo_region_create();
    gdk_window_input_shape_combine_region(gdk_window, empty, 0, 0);
    cairo_region_destroy(empty);
  } else {
    gdk_window_input_shape_combine_region(gdk_window, nullptr, 0, 0);
  }
  return {};
}

std::expected<void, std::string> Shell::set_content_boxes(
    std::string_view label, std::vector<content_shape::ContentBox> boxes) {
  SWAYLET_WINDOW_OR_FAIL(label);
  if (!window->shaped)
    return std::unexpected(std::string("the window does not take the shape of its content"));
  window->shaped->set_boxes(std::move(boxes));
  return {};
}

std::expected<void, std::string> Shell::set_content_protection(std::string_view label, bool on) {
  SWAYLET_WINDOW_OR_FAIL(label);
  window->content_protected = on;
  return {};
}

std::expected<std::string, std::string> Shell::current_url(std::string_view label) const {
  SWAYLET_WINDOW_OR_FAIL(label);
  return window->view->uri();
}

std::expected<std::string, std::string> Shell::page_title(std::string_view label) const {
  SWAYLET_WINDOW_OR_FAIL(label);
  return window->view->title();
}

#undef SWAYLET_WINDOW_OR_FAIL

// Falls back to 1 without a display or monitor, so callers can multiply and divide by it.
int Shell::screen_scale() const {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  if (!monitor && display)
    monitor = gdk_display_get_monitor(display, 0);
  const int scale = monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
  return scale > 0 ? scale : 1;
}

// Root-window coordinates in GDK's units, or nothing when there is no display, seat or pointer
// device.
std::optional<ScreenPoint> Shell::pointer() const {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* device = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!device)
    return std::nullopt;
  ScreenPoint point;
  gdk_device_get_position_double(device, nullptr, &point.x, &point.y);
  return point;
}

bool Shell::is_composited() const {
  return screen_composited();
}

bool Shell::clear_ground_shows_clean() const {
  // The answer depends on the engine: asked with no page open, it is loaded
  // for the question and let go again later.
  auto engine = impl_->ensure_web_engine();
  if (impl_->windows.empty())
    impl_->release_web_context_later();
  // When the engine can't be loaded, the screen alone decides.
  if (!engine)
    return screen_composited();
  return ground_shows_clean(screen_composited(), **engine);
}

// The script is built on the calling thread, and the windows are gone through when the closure
// runs: at once on the main thread, later from another. A window created in between gets the event
// too.
void Shell::emit(std::string_view event, const Json& payload) {
  std::string script = event_script(event, payload);
  impl_->loop.post([impl = impl_.get(), script] {
    for (auto& [label, window] : impl->windows)
      impl->evaluate(*window, script);
  });
}

void Shell::emit_to(std::string_view label, std::string_view event, const Json& payload) {
  std::string script = event_script(event, payload);
  // The label is copied, since the caller's view may be gone when the closure runs. A window
  // closed by then is skipped without an error.
  impl_->loop.post([impl = impl_.get(), target = std::string(label), script] {
    if (WebWindow* window = impl->find(target))
      impl->evaluate(*window, script);
  });
}

int Shell::run() {
  return impl_->loop.run();
}

// Without a code nothing happens and the answer is false; with one, the loop stops and run returns
// that code.
bool Shell::request_exit(std::optional<int> code) {
  return impl_->loop.request_exit(code);
}

#ifdef SWAYLET_SHELL_TEST_DOORS
struct ShellTesting {
  static std::expected<void, std::string> load_foreign(Shell& shell, std::string_view label,
                                                       std::string_view html,
                                                       std::string_view base_url) {
    WebWindow* window = shell.impl_->find(label);
    if (!window)
      return std::unexpected(no_window(label));
    // Set before the load, so that allows_navigation finds the address when the view asks about
    // it.
    window->foreign_load_allowed = std::string(base_url);
    window->view->load_html(std::string(html), std::string(base_url));
    return {};
  }
};

std::expected<void, std::string> load_foreign_page_for_test(Shell& shell, std::string_view label,
                                                            std::string_view html,
                                                            std::string_view base_url) {
  return ShellTesting::load_foreign(shell, label, html, base_url);
}
#endif

}  // namespace swaylet_shell
