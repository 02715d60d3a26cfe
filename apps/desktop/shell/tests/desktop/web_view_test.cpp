// A real web view on a private X server: the embedded page, the bridge, the
// permissions, the content security policy, the navigation guard, the hints
// of a small window, a picture copied to the clipboard, and one web process
// for all the windows.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <tuple>

#include "swaylet_shell/shell.hpp"

// Xlib's macros (None, Bool, Status) would break gtest's headers: last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>

namespace swaylet_shell_test_support {
std::span<const swaylet_core::EmbeddedFile> test_site();
}

namespace swaylet_shell {
namespace {

namespace json = swaylet_core::json;
using namespace std::chrono_literals;

// What the page sent, by command name.
struct Calls {
  std::map<std::string, std::vector<Json>> by_name;
  bool has(const std::string& name) const { return by_name.contains(name); }
  const Json& last(const std::string& name) const { return by_name.at(name).back(); }
};

std::string text_of(const Json* value) {
  return value && value->is_string() ? value->as_string() : std::string("<not a string>");
}

class WebView : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto context = generated_context({swaylet_shell_test_support::test_site(), {}});
    ASSERT_TRUE(context.has_value());
    auto created = Shell::create(std::move(*context));
    ASSERT_TRUE(created.has_value()) << created.error();
    shell_ = created->release();
    for (std::string name : {"report", "ready", "pong", "leaving", "arrived"}) {
      shell_->register_command(name, [name](const Json& args, const CallContext& call) {
        calls_.by_name[name].push_back(args);
        calls_.by_name[name + "@" + call.window_label].push_back(args);
        return CommandResult(Json(json::Object{{"seen", {}, Json(name)}}));
      });
    }
    shell_->register_command("fail", [](const Json& args, const CallContext&) -> CommandResult {
      return std::unexpected(text_of(args.find("why")));
    });
    // A waiting command: runs off the main thread and asks the main thread
    // for part of its answer.
    shell_->register_task("slow_echo", [](const Json& args, const CallContext& call) {
      EXPECT_FALSE(call.shell.loop().on_main_thread());
      auto on_main =
          call.shell.loop().call<bool>([&] { return call.shell.loop().on_main_thread(); });
      EXPECT_EQ(on_main, true);
      const Json* value = args.find("value");
      return CommandResult(value ? *value : Json());
    });
  }

  void SetUp() override { calls_ = {}; }

  void TearDown() override {
    for (const std::string& label : shell_->window_labels())
      shell_->close(label);
  }

  // Runs the main loop until the condition holds or the time is up.
  static bool wait_for(const std::function<bool()>& done, std::chrono::seconds limit = 30s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    guint tick = g_timeout_add(
        50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    // The answer that ended the wait: a window manager may move a window
    // for a moment while it frames it, so asking again could differ.
    bool met = false;
    while (!(met = done()) && std::chrono::steady_clock::now() < deadline) {
      g_main_context_iteration(nullptr, TRUE);
    }
    g_source_remove(tick);
    return met;
  }

  static WindowOptions window(std::string label, std::string page) {
    WindowOptions options;
    options.label = std::move(label);
    options.page = "index.html?page=" + page;
    options.width = 640;
    options.height = 480;
    return options;
  }

  static inline Shell* shell_ = nullptr;
  static inline Calls calls_;
};

TEST_F(WebView, EmbeddedPageRunsUnderThePolicyAndTalksOverTheBridge) {
  ASSERT_TRUE(shell_->create_window(window("main", "main")).has_value());
  ASSERT_TRUE(wait_for([] { return calls_.has("ready"); })) << "the page never got ready";

  const Json& report = calls_.last("report@main");
  EXPECT_EQ(text_of(report.find("page")), "main");
  EXPECT_EQ(report.find("inlineScriptRan")->as_bool(), false);
  EXPECT_EQ(report.find("dataScriptRan")->as_bool(), false);
  EXPECT_EQ(report.find("pictureLoaded")->as_bool(), true);
  EXPECT_EQ(text_of(report.find("inlineStyle")), "rgb(1, 2, 3)");
  EXPECT_EQ(text_of(report.find("styleSheet")), "rgb(10, 20, 30)");
  EXPECT_EQ(text_of(report.find("contentType")), "text/css");
  EXPECT_EQ(text_of(report.find("policy")), shell_->context().config.content_security_policy);
  EXPECT_EQ(text_of(report.find("storage")), "kept");
  EXPECT_EQ(report.find("openedWindow")->as_bool(), false);
  EXPECT_EQ(shell_->window_labels(), std::vector<std::string>{"main"});

  const Json& ready = calls_.last("ready");
  EXPECT_EQ(text_of(ready.find("reply")->find("seen")), "report");
  const Json* errors = ready.find("errors");
  EXPECT_EQ(text_of(errors->find("unknown")), "Command no_such_command not found");
  EXPECT_EQ(text_of(errors->find("refusedPlugin")),
            "Command plugin:window|close not allowed by ACL");
  EXPECT_EQ(text_of(errors->find("ungrantedPlugin")),
            "Command plugin:window|hide not allowed by ACL");
  EXPECT_EQ(text_of(errors->find("unimplemented")), "Command version not found");
  EXPECT_EQ(text_of(errors->find("failing")), "because");
  EXPECT_EQ(text_of(errors->find("badArgs")), "invalid bridge message: args must be an object");
  EXPECT_EQ(json::write_compact(*ready.find("slow")), R"([1,"two",{"three":3}])");

  // Events: to one window, then to all; the unlistened handler stays quiet.
  shell_->emit_to("main", "ping", Json(json::Object{{"n", {}, Json(5)}}));
  ASSERT_TRUE(wait_for([] { return calls_.has("pong"); }));
  EXPECT_EQ(json::write_compact(calls_.last("pong")), R"({"payload":{"n":5}})");
  shell_->emit("ping", Json("everyone"));
  ASSERT_TRUE(wait_for([] { return calls_.by_name["pong"].size() == 2; }));
  EXPECT_EQ(json::write_compact(calls_.last("pong")), R"({"payload":"everyone"})");
  shell_->emit_to("elsewhere", "ping", Json(1));
  wait_for([] { return false; }, 1s);
  EXPECT_EQ(calls_.by_name["pong"].size(), 2u);

  // Local storage is kept in the application's folder, so it outlives the run.
  std::filesystem::path storage = shell_->app_data_dir() / "webview" / "localstorage";
  EXPECT_TRUE(wait_for(
      [&] {
        std::error_code error;
        return std::filesystem::is_directory(storage, error) &&
               !std::filesystem::is_empty(storage, error);
      },
      15s))
      << storage;
}

TEST_F(WebView, QuickAddMayResizeAndHideItsOwnWindow) {
  ASSERT_TRUE(shell_->create_window(window("quick-add", "quick")).has_value());
  ASSERT_TRUE(wait_for([] { return calls_.has("ready"); }));
  EXPECT_EQ(shell_->is_visible("quick-add"), false);
  EXPECT_EQ(shell_->inner_size("quick-add"), (WindowSize{300, 200}));
}

// The engine's web processes started by this process.
int web_processes() {
  int count = 0;
  const std::string parent = std::to_string(getpid());
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string pid, name, state, ppid;
    if (stat >> pid >> name >> state >> ppid && ppid == parent &&
        name.starts_with("(WebKitWebProces"))
      ++count;
  }
  return count;
}

TEST_F(WebView, WindowsShareOneWebProcessAndEachPageTalksToItsOwnWindow) {
  ASSERT_TRUE(shell_->create_window(window("main", "main")).has_value());
  ASSERT_TRUE(wait_for([] { return calls_.has("ready@main"); }));
  ASSERT_TRUE(shell_->create_window(window("quick-add", "quick")).has_value());
  ASSERT_TRUE(wait_for([] { return calls_.has("ready@quick-add"); }));
  // The small page's size and hide reached its own window only.
  EXPECT_EQ(text_of(calls_.last("report@main").find("page")), "main");
  EXPECT_EQ(shell_->inner_size("quick-add"), (WindowSize{300, 200}));
  EXPECT_EQ(shell_->is_visible("quick-add"), false);
  EXPECT_EQ(shell_->inner_size("main"), (WindowSize{640, 480}));
  EXPECT_EQ(shell_->is_visible("main"), true);
  EXPECT_EQ(web_processes(), 1);
}

TEST_F(WebView, HiddenWindowsGoWithTheEngineOnceNoneIsShownAndComeBackWhenMadeAgain) {
  // The engine lingers a second after the last window went out of sight.
  setenv("SWAYLET_WEB_ENGINE_LINGER", "1", 1);
  ASSERT_TRUE(shell_->create_window(window("main", "main")).has_value());
  ASSERT_TRUE(shell_->create_window(window("saying", "main")).has_value());
  ASSERT_TRUE(wait_for([] { return calls_.has("ready@main") && calls_.has("ready@saying"); }));

  // While the main window shows, the hidden bubble and the engine stay.
  ASSERT_TRUE(shell_->hide("saying").has_value());
  wait_for([] { return false; }, 3s);
  EXPECT_TRUE(shell_->has_window("saying"));
  EXPECT_EQ(web_processes(), 1);

  // Once nothing shows, the hidden window goes with the engine's processes.
  ASSERT_TRUE(shell_->hide("main").has_value());
  EXPECT_TRUE(wait_for([] { return shell_->window_labels().empty(); }, 10s));
  EXPECT_TRUE(wait_for([] { return web_processes() == 0; }, 30s));

  // Made again, the bubble's page loads and talks over the bridge.
  calls_ = {};
  ASSERT_TRUE(shell_->create_window(window("saying", "main")).has_value());
  EXPECT_TRUE(wait_for([] { return calls_.has("ready@saying"); }));
  EXPECT_EQ(web_processes(), 1);
  unsetenv("SWAYLET_WEB_ENGINE_LINGER");
}

// The X side of our windows, read as a window manager or xprop would.
struct XWindowFacts {
  Display* x = gdk_x11_display_get_xdisplay(gdk_display_get_default());

  std::vector<std::string> atom_list(Window window, const char* property) const {
    std::vector<std::string> names;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x, window, XInternAtom(x, property, False), 0, 64, False, XA_ATOM, &type,
                           &format, &count, &after, &data) == Success &&
        data) {
      auto* atoms = reinterpret_cast<Atom*>(data);
      for (unsigned long i = 0; i < count; ++i) {
        char* name = XGetAtomName(x, atoms[i]);
        names.emplace_back(name);
        XFree(name);
      }
      XFree(data);
    }
    return names;
  }

  std::optional<unsigned long> cardinal(Window window, const char* property) const {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<unsigned long> value;
    if (XGetWindowProperty(x, window, XInternAtom(x, property, False), 0, 1, False, XA_CARDINAL,
                           &type, &format, &count, &after, &data) == Success &&
        data) {
      if (count == 1)
        value = *reinterpret_cast<unsigned long*>(data) & 0xFFFFFFFFu;
      XFree(data);
    }
    return value;
  }

  // The child of the root that holds the window: its frame under a manager.
  Window top_of(Window window) const {
    while (true) {
      Window root = 0, parent = 0;
      Window* children = nullptr;
      unsigned int count = 0;
      if (!XQueryTree(x, window, &root, &parent, &children, &count))
        return 0;
      if (children)
        XFree(children);
      if (parent == root)
        return window;
      window = parent;
    }
  }

  // Whether `upper` is stacked above `lower` (the root lists bottom first).
  bool stacked_above(Window upper, Window lower) const {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count))
      return false;
    const Window upper_top = top_of(upper);
    const Window lower_top = top_of(lower);
    int upper_at = -1, lower_at = -1;
    for (unsigned int i = 0; i < count; ++i) {
      if (children[i] == upper_top)
        upper_at = static_cast<int>(i);
      if (children[i] == lower_top)
        lower_at = static_cast<int>(i);
    }
    if (children)
      XFree(children);
    return upper_at >= 0 && lower_at >= 0 && upper_at > lower_at;
  }

  std::string role(Window window) const {
    XTextProperty text{};
    std::string value;
    if (XGetTextProperty(x, window, &text, XInternAtom(x, "WM_WINDOW_ROLE", False)) && text.value) {
      value.assign(reinterpret_cast<char*>(text.value), text.nitems);
      XFree(text.value);
    }
    return value;
  }

  // Our windows are found by their role, which carries the label.
  Window find(std::string_view label, Window from = 0) const {
    if (from == 0)
      from = DefaultRootWindow(x);
    if (role(from) == label)
      return from;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(x, from, &root, &parent, &children, &count))
      return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i)
      found = find(label, children[i]);
    if (children)
      XFree(children);
    return found;
  }

  // The window itself or one inside it (GTK gives the focus to a child).
  bool within(Window window, Window top) const {
    while (window != 0 && window != top) {
      Window root = 0, parent = 0;
      Window* children = nullptr;
      unsigned int count = 0;
      if (!XQueryTree(x, window, &root, &parent, &children, &count))
        return false;
      if (children)
        XFree(children);
      if (window == root)
        return false;
      window = parent;
    }
    return window != 0 && window == top;
  }

  bool accepts_input(Window window) const {
    XWMHints* hints = XGetWMHints(x, window);
    if (!hints)
      return true;
    bool input = !(hints->flags & InputHint) || hints->input;
    XFree(hints);
    return input;
  }
};

TEST_F(WebView, SmallWindowKeepsItsHintsAndLeavesTheFocusWhereItWas) {
  ASSERT_TRUE(shell_->create_window(window("main", "none")).has_value());
  ASSERT_TRUE(wait_for([] { return shell_->is_visible("main").value_or(false); }));

  WindowOptions small = window("saying", "small");
  small.width = 300;
  small.height = 120;
  small.visible = false;
  small.resizable = false;
  small.decorated = false;
  small.transparent = true;
  small.always_on_top = true;
  small.skip_taskbar = true;
  small.focused = false;
  small.focusable = false;
  small.sticky = true;
  small.type = WindowType::notification;
  ASSERT_TRUE(shell_->create_window(small).has_value());
  ASSERT_TRUE(wait_for([] { return calls_.has("ready"); }));
  // The page knows from its first script whether the screen is composited.
  EXPECT_EQ(calls_.last("ready").find("composited")->as_bool(), shell_->clear_ground_shows_clean());
  EXPECT_EQ(shell_->is_visible("saying"), false);
  EXPECT_FALSE(shell_->outer_rect("saying").has_value()) << "not on the screen yet";

  XWindowFacts facts;
  Window focused_before = 0;
  int revert = 0;
  ASSERT_TRUE(wait_for([&] {
    XGetInputFocus(facts.x, &focused_before, &revert);
    return facts.within(focused_before, facts.find("main"));
  })) << "the main window never took the focus";

  ASSERT_TRUE(shell_->set_position("saying", 40, 50).has_value());
  ASSERT_TRUE(shell_->show("saying").has_value());
  ASSERT_TRUE(wait_for([] {
    return shell_->outer_rect("saying") == WindowRect{40, 50, 300, 120};
  })) << "not where it was put, or not at its size";
  const int scale = shell_->screen_scale();
  EXPECT_EQ(shell_->scale_factor("saying"), scale);

  Window bubble = facts.find("saying");
  ASSERT_NE(bubble, 0u) << "the label is the window's role";
  EXPECT_FALSE(facts.accepts_input(bubble));
  EXPECT_EQ(facts.atom_list(bubble, "_NET_WM_WINDOW_TYPE"),
            std::vector<std::string>{"_NET_WM_WINDOW_TYPE_NOTIFICATION"});
  auto states = facts.atom_list(bubble, "_NET_WM_STATE");
  std::set<std::string> state_set(states.begin(), states.end());
  EXPECT_TRUE(state_set.contains("_NET_WM_STATE_SKIP_TASKBAR"));
  EXPECT_TRUE(state_set.contains("_NET_WM_STATE_SKIP_PAGER"));
  // On every workspace: a manager may say so by the desktop number "all"
  // (openbox) instead of the state.
  EXPECT_TRUE(state_set.contains("_NET_WM_STATE_STICKY") ||
              facts.cardinal(bubble, "_NET_WM_DESKTOP") == 0xFFFFFFFFu);

  // The main window raised again stays below the bubble and keeps the focus
  // (with no window manager nobody keeps windows above, so only the focus).
  ASSERT_TRUE(shell_->focus("main").has_value());
  wait_for([] { return false; }, 1s);
  const char* manager = std::getenv("SWAYLET_TEST_WM");
  if (manager && std::string_view(manager) != "none") {
    EXPECT_TRUE(facts.stacked_above(bubble, facts.find("main"))) << manager;
  }
  Window focused_after = 0;
  XGetInputFocus(facts.x, &focused_after, &revert);
  EXPECT_TRUE(facts.within(focused_after, facts.find("main")));

  // The pointer as GTK sees it, in its units.
  XWarpPointer(facts.x, None, DefaultRootWindow(facts.x), 0, 0, 0, 0, 70 * scale, 90 * scale);
  XSync(facts.x, False);
  auto pointer = shell_->pointer();
  ASSERT_TRUE(pointer.has_value());
  EXPECT_DOUBLE_EQ(pointer->x, 70.0);
  EXPECT_DOUBLE_EQ(pointer->y, 90.0);

  ASSERT_TRUE(shell_->hide("saying").has_value());
  EXPECT_EQ(shell_->is_visible("saying"), false);
}

// A small window that must take the keyboard (the quick-add box): neither
// minimised nor maximised by the window manager, and given the focus over
// the window that had it when it is presented with the server's time.
TEST_F(WebView, FocusableSmallWindowTakesTheFocusWithTheServersTime) {
  ASSERT_TRUE(shell_->create_window(window("main", "none")).has_value());
  ASSERT_TRUE(wait_for([] { return shell_->is_visible("main").value_or(false); }));

  WindowOptions box = window("quick-add", "box");
  box.width = 300;
  box.height = 200;
  box.visible = false;
  box.resizable = false;
  box.maximizable = false;
  box.minimizable = false;
  box.decorated = false;
  box.transparent = true;
  box.always_on_top = true;
  box.skip_taskbar = true;
  box.type = WindowType::utility;
  ASSERT_TRUE(shell_->create_window(box).has_value());

  XWindowFacts facts;
  Window focused = 0;
  int revert = 0;
  ASSERT_TRUE(wait_for([&] {
    XGetInputFocus(facts.x, &focused, &revert);
    return facts.within(focused, facts.find("main"));
  })) << "the main window never took the focus";

  const std::uint32_t now = shell_->x_server_time("quick-add");
  EXPECT_NE(now, 0u);
  ASSERT_TRUE(shell_->show("quick-add").has_value());
  ASSERT_TRUE(shell_->present_at("quick-add", now).has_value());
  const Window top = facts.find("quick-add");
  ASSERT_NE(top, 0u);
  EXPECT_TRUE(facts.accepts_input(top));
  EXPECT_TRUE(wait_for([&] {
    XGetInputFocus(facts.x, &focused, &revert);
    return facts.within(focused, top);
  })) << "the box did not take the focus";

  // Motif's functions hint: "all but" (1) the listed minimise (8) and maximise (16).
  Atom hints_atom = XInternAtom(facts.x, "_MOTIF_WM_HINTS", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  ASSERT_EQ(XGetWindowProperty(facts.x, top, hints_atom, 0, 5, False, hints_atom, &type, &format,
                               &count, &after, &data),
            Success);
  ASSERT_NE(data, nullptr);
  const auto* hints = reinterpret_cast<unsigned long*>(data);
  const unsigned long functions = count >= 2 ? hints[1] : 0;
  XFree(data);
  EXPECT_EQ(functions & (1 | 8 | 16), 1u | 8u | 16u) << functions;
}

// Content that moves in a transparent window leaves no trail: the page keeps
// a clear ground only where it shows cleanly, and draws its own elsewhere.
TEST_F(WebView, TransparentWindowKeepsNoTrailOfMovedContent) {
  WindowOptions clear = window("moving", "moving");
  clear.width = 200;
  clear.height = 80;
  clear.decorated = false;
  clear.transparent = true;
  clear.focusable = false;
  clear.x = 20;
  clear.y = 20;
  ASSERT_TRUE(shell_->create_window(clear).has_value());
  ASSERT_TRUE(wait_for([] { return calls_.has("ready"); }));
  const bool clear_ground = calls_.last("ready").find("composited")->as_bool();
  EXPECT_EQ(clear_ground, shell_->clear_ground_shows_clean());
  wait_for([] { return false; }, 1s);

  XWindowFacts facts;
  const Window moving = facts.find("moving");
  ASSERT_NE(moving, 0u);
  const int scale = shell_->screen_scale();
  auto pixel = [&](int x, int y) {
    XImage* image = XGetImage(facts.x, moving, x * scale, y * scale, 1, 1, AllPlanes, ZPixmap);
    if (!image)
      return 0ul;
    const unsigned long value = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return value & 0xFFFFFFul;
  };
  const unsigned long red = 0xFF0000, ground = clear_ground ? 0x000000 : 0x0A141E;
  EXPECT_EQ(pixel(120, 20), red) << "the box where it is now";
  EXPECT_EQ(pixel(20, 20), ground) << "a trail where the box was";
  EXPECT_EQ(pixel(80, 60), ground) << "the ground the box never touched";
}

// What another X client gets when it asks for the CLIPBOARD as `target`; the
// main loop runs meanwhile, so this process can answer.
std::optional<std::string> clipboard_as(const char* target) {
  Display* other = XOpenDisplay(nullptr);
  if (!other)
    return std::nullopt;
  Window window = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 1, 1, 0, 0, 0);
  Atom property = XInternAtom(other, "SWAYLET_TEST_CLIPBOARD", False);
  XConvertSelection(other, XInternAtom(other, "CLIPBOARD", False),
                    XInternAtom(other, target, False), property, window, CurrentTime);
  XFlush(other);
  std::optional<XSelectionEvent> notice;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!notice && std::chrono::steady_clock::now() < deadline) {
    while (!notice && XPending(other)) {
      XEvent event;
      XNextEvent(other, &event);
      if (event.type == SelectionNotify)
        notice = event.xselection;
    }
    if (!g_main_context_iteration(nullptr, FALSE))
      g_usleep(2000);
  }
  std::optional<std::string> value;
  if (notice && notice->property != 0) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(other, window, property, 0, 1 << 20, True, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success) {
      if (type == XA_ATOM) {
        // Targets: their names, one a line.
        value.emplace();
        auto* atoms = reinterpret_cast<Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) {
          char* name = XGetAtomName(other, atoms[i]);
          *value += std::string(name) + "\n";
          XFree(name);
        }
      } else if (data) {
        value.emplace(reinterpret_cast<char*>(data), count * (format / 8));
      }
      if (data)
        XFree(data);
    }
  }
  XDestroyWindow(other, window);
  XCloseDisplay(other);
  return value;
}

// "width×height:" and the RGBA bytes of a PNG; empty when it does not decode.
std::string pixels_of(const std::string& png) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  std::string out;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(),
                              nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    GdkPixbuf* picture = gdk_pixbuf_loader_get_pixbuf(loader);
    GdkPixbuf* rgba = gdk_pixbuf_add_alpha(picture, FALSE, 0, 0, 0);
    const int width = gdk_pixbuf_get_width(rgba), height = gdk_pixbuf_get_height(rgba);
    out = std::to_string(width) + "x" + std::to_string(height) + ":";
    for (int y = 0; y < height; ++y) {
      const guchar* row = gdk_pixbuf_get_pixels(rgba) + y * gdk_pixbuf_get_rowstride(rgba);
      out.append(reinterpret_cast<const char*>(row), width * 4);
    }
    g_object_unref(rgba);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return out;
}

TEST_F(WebView, APictureCopiedInAClickLandsOnTheClipboard) {
  WindowOptions options = window("main", "clipboard");
  options.width = 200;
  options.height = 150;
  ASSERT_TRUE(shell_->create_window(options).has_value());
  ASSERT_TRUE(wait_for([] { return calls_.has("ready"); }));
  ASSERT_TRUE(wait_for([] { return shell_->outer_rect("main").has_value(); }));
  ASSERT_TRUE(shell_->focus("main").has_value());
  wait_for([] { return false; }, 1s);
  const WindowRect at = *shell_->outer_rect("main");
  const int scale = shell_->screen_scale();
  const std::string click = "xdotool mousemove " + std::to_string((at.x + at.width / 2) * scale) +
                            " " + std::to_string((at.y + at.height / 2) * scale) + " click 1";
  ASSERT_EQ(std::system(click.c_str()), 0);
  ASSERT_TRUE(wait_for([] { return calls_.has("report"); })) << "the click never reached the page";
  ASSERT_EQ(text_of(calls_.last("report").find("copied")), "yes");

  auto targets = clipboard_as("TARGETS");
  ASSERT_TRUE(targets.has_value()) << "nobody holds the clipboard";
  EXPECT_NE(targets->find("image/png\n"), std::string::npos) << *targets;
  auto png = clipboard_as("image/png");
  ASSERT_TRUE(png.has_value());
  // The page's picture, a 1 × 1 PNG, as WebKit puts it there: decoded and
  // written again, so the pixels are compared rather than the bytes.
  EXPECT_EQ(png->substr(0, 8), std::string("\x89PNG\r\n\x1A\n", 8));
  gsize length = 0;
  guchar* page_png = g_base64_decode(
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJg"
      "gg==",
      &length);
  const std::string expected = pixels_of(std::string(reinterpret_cast<char*>(page_png), length));
  g_free(page_png);
  ASSERT_EQ(expected.substr(0, 4), "1x1:");
  EXPECT_EQ(pixels_of(*png), expected);
}

// Whether a point (window pixels) lies in one of the window's X shapes.
bool in_shape(Display* x, Window window, int kind, int px, int py) {
  int count = 0;
  int ordering = 0;
  XRectangle* rects = XShapeGetRectangles(x, window, kind, &count, &ordering);
  bool inside = false;
  for (int i = 0; i < count; ++i) {
    const XRectangle& r = rects[i];
    inside = inside || (px >= r.x && px < r.x + r.width && py >= r.y && py < r.y + r.height);
  }
  if (rects)
    XFree(rects);
  return inside;
}

// A shaped window covers and catches only the boxes its page names, cut to
// what is drawn there, and its clear ground keeps no trail of what moved,
// with a compositing manager or without.
TEST_F(WebView, ShapedWindowCoversOnlyItsContentAndKeepsNoTrail) {
  WindowOptions options = window("saying", "shaped");
  options.width = 200;
  options.height = 80;
  options.decorated = false;
  options.shaped = true;
  options.focusable = false;
  options.x = 20;
  options.y = 20;
  ASSERT_TRUE(shell_->create_window(options).has_value());
  ASSERT_TRUE(wait_for([] { return calls_.has("ready"); }));
  // The page keeps its ground clear, composited or not.
  EXPECT_EQ(calls_.last("ready").find("composited")->as_bool(), true);

  XWindowFacts facts;
  const Window shaped = facts.find("saying");
  ASSERT_NE(shaped, 0u);
  const int scale = shell_->screen_scale();
  auto pixel = [&](int px, int py) {
    XImage* image = XGetImage(facts.x, shaped, px * scale, py * scale, 1, 1, AllPlanes, ZPixmap);
    if (!image)
      return 0xDEADul;
    const unsigned long value = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return value & 0xFFFFFFFFul;
  };
  auto covered = [&](int px, int py) {
    return in_shape(facts.x, shaped, ShapeBounding, px * scale, py * scale);
  };
  auto catches = [&](int px, int py) {
    return in_shape(facts.x, shaped, ShapeInput, px * scale, py * scale);
  };
  // The card (10..70 × 10..50, corners of 10) is drawn and covered; its
  // rounded corners and the ground around it are clear and left out, and so
  // is the mark drawn outside the page's box (150..170 × 65..75).
  ASSERT_TRUE(wait_for([&] { return covered(40, 30); })) << "the card never took the window";
  EXPECT_EQ(pixel(40, 30), 0xFFFF0000ul);
  for (auto [px, py, inside] : {std::tuple{40, 30, true}, {11, 30, true}, {40, 11, true},
                                {11, 11, false}, {68, 48, false}, {5, 5, false},
                                {100, 30, false}, {160, 70, false}}) {
    EXPECT_EQ(covered(px, py), inside) << px << "," << py;
    EXPECT_EQ(catches(px, py), inside) << px << "," << py;
    if (!inside && py < 60) {
      EXPECT_EQ(pixel(px, py), 0ul) << px << "," << py;
    }
  }

  // Moved within its box, the card leaves nothing where it was.
  shell_->emit_to("saying", "move", Json());
  ASSERT_TRUE(wait_for([] { return calls_.has("report"); }));
  ASSERT_TRUE(wait_for([&] { return covered(140, 30); }));
  EXPECT_EQ(pixel(140, 30), 0xFFFF0000ul);
  EXPECT_EQ(pixel(40, 30), 0ul) << "a trail where the card was";
  EXPECT_FALSE(covered(40, 30));
  EXPECT_FALSE(catches(40, 30));
  EXPECT_TRUE(catches(140, 30));

  // Clicks pass through it all when asked.
  ASSERT_TRUE(shell_->set_ignore_cursor_events("saying", true).has_value());
  EXPECT_FALSE(catches(140, 30));
  EXPECT_TRUE(covered(140, 30));
}

TEST_F(WebView, PageOutsideOurSchemeCannotInvokeApplicationCommands) {
  ASSERT_TRUE(shell_->create_window(window("main", "none")).has_value());
  ASSERT_TRUE(wait_for([] {
    auto url = shell_->current_url("main");
    return url && url->starts_with("swaylet-app://");
  }));
  const char* foreign = R"(<!doctype html><title>foreign</title><script>
    window.__SWAYLET__.invoke("report", {from: "outside"}).then(
      () => { document.title = "ran"; },
      (error) => { document.title = "refused:" + error; });
  </script>)";
  ASSERT_TRUE(
      load_foreign_page_for_test(*shell_, "main", foreign, "http://remote.test/").has_value());
  std::string outcome;
  ASSERT_TRUE(wait_for([&] {
    auto title = shell_->page_title("main");
    outcome = title ? *title : "";
    return outcome.starts_with("refused:") || outcome == "ran";
  })) << outcome;
  EXPECT_EQ(outcome, "refused:Command report not allowed by ACL");
  EXPECT_FALSE(calls_.has("report"));
}

TEST_F(WebView, NavigationLeavesOurPagesOnlyForOurPages) {
  ASSERT_TRUE(shell_->create_window(window("main", "away")).has_value());
  ASSERT_TRUE(wait_for([] { return calls_.has("arrived"); }));
  EXPECT_TRUE(calls_.has("leaving"));
  EXPECT_EQ(text_of(calls_.last("arrived").find("url")),
            "swaylet-app://localhost/index.html?page=arrived");
}

}  // namespace
}  // namespace swaylet_shell

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Software rendering under Xvfb draws blank views in compositing mode.
  g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
  if (auto ready = swaylet_shell::init_desktop(&argc, &argv); !ready) {
    std::fprintf(stderr, "[swaylet] %s\n", ready.error().c_str());
    return 1;
  }
  return RUN_ALL_TESTS();
}
