/*
 * Lets controller tests run without real windows: a test sets public fields to choose the answers,
 * runs the code, then reads what was recorded. FakeOverlay stores the callbacks it is given, so a
 * test can call them in the overlay's place. FakeDesktop runs closures posted on its own thread at
 * once and queues those from other threads until run_posted(). TestHome supplies options whose
 * files all lie under one temporary folder.
 */
#pragma once

// A recording overlay and desktop for the controller's tests: they keep what
// the application asked of them and answer as told.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "charm/overlay_port.hpp"
#include "controller.hpp"
#include "integration/desktop_port.hpp"

namespace test_support {

using swaylet_desktop::HotKeyError;

// There is no lock here, so use it from one thread. Some calls change a field without an entry in
// `calls`: set_opacity, set_hover_fade_suppressed, set_emoji, after_next_frame and
// take_stepped_aside. Check their fields or effects instead.
class FakeOverlay final : public swaylet_desktop::OverlayPort {
 public:
  // In call order, with an argument after a space, as in "set_charm lucky-star". Registering a
  // callback adds an entry that starts with "slot".
  std::vector<std::string> calls;
  std::optional<swaylet_desktop::OverlayStart> started;
  std::optional<std::string> shown_charm;
  bool is_installed = false;
  bool is_visible = true;
  bool is_held = false;
  bool full_screen_hidden = false;
  bool is_full_screen_active = false;
  bool stepped_aside = false;
  bool hover_fade_suppressed = false;
  std::string refuse_install;  // an error text install answers, when set
  // Size scale first, cord scale second. Both install and set_scale write it, so a test reads the
  // current pair here whichever way it came.
  std::pair<float, float> scale{0.0f, 0.0f};
  float opacity = 1.0f;
  std::optional<swaylet_core::settings::Preferences> preferences;
  std::optional<std::string> chosen_display;
  // The callbacks below stay empty until the application registers them through the matching
  // setters.
  MenuProvider menu_provider;
  MenuHandler menu_handler;
  OnPlacement on_placement;
  OnVisibility on_visibility;
  OnTap on_tap;
  OnFullScreen on_full_screen;
  OnSteppedAside on_stepped_aside;

  // A refused install still leaves its entry in `calls`, but `started` and `is_installed` stay as
  // they were, so a test can tell an attempt from a success.
  std::expected<void, std::string> install(const swaylet_desktop::OverlayStart& start) override {
    calls.push_back("install");
    if (!refuse_install.empty())
      return std::unexpected(refuse_install);
    started = start;
    shown_charm = start.charm;
    scale = {start.size_scale, start.cord_scale};
    is_installed = true;
    return {};
  }
  std::expected<void, std::string> set_charm(const std::string& id) override {
    calls.push_back("set_charm " + id);
    shown_charm = id;
    return {};
  }
  // Accepts a single emoji, which gives tests both a working and a failing input. Neither outcome
  // changes shown_charm.
  std::expected<void, std::string> set_emoji(const std::string& emoji) override {
    if (emoji != "🍀")
      return std::unexpected("unknown emoji " + emoji);
    return {};
  }
  std::expected<void, std::string> set_scale(float size_scale, float cord_scale) override {
    calls.push_back("set_scale");
    scale = {size_scale, cord_scale};
    return {};
  }
  void set_preferences(const swaylet_core::settings::Preferences& p) override {
    calls.push_back("set_preferences");
    preferences = p;
  }
  std::optional<std::string> current_display() override { return chosen_display; }
  void set_visible(bool visible) override {
    calls.push_back(visible ? "show" : "hide");
    is_visible = visible;
  }
  void render_frame() override { calls.push_back("render_frame"); }
  void perform_ritual() override { calls.push_back("perform_ritual"); }
  void set_display(std::optional<std::string> display_id) override {
    // The entry has to be built before the move below empties display_id. No display is recorded
    // as "(default)".
    calls.push_back("set_display " + display_id.value_or("(default)"));
    chosen_display = std::move(display_id);
  }
  bool installed() const override { return is_installed; }
  bool visible() const override { return is_visible; }
  bool held() const override { return is_held; }
  bool hidden_for_full_screen() const override { return full_screen_hidden; }
  bool full_screen_active() const override { return is_full_screen_active; }
  std::optional<std::string> charm_id() const override { return shown_charm; }
  void set_opacity(float value) override { opacity = value; }
  void clear_auto_hide() override { calls.push_back("clear_auto_hide"); }
  // A tap the overlay heard but has not handed over yet: a bless hands it
  // to the tap callback before it returns, as the overlay does.
  std::optional<swaylet_desktop::TapAt> queued_tap;
  // is_visible is set before the tap goes out, so the callback finds the overlay shown. The tap is
  // taken out of the queue first, so a callback that blesses again does not receive it twice; with
  // no callback registered, it is dropped.
  void bless() override {
    calls.push_back("bless");
    is_visible = true;
    if (auto tap = std::exchange(queued_tap, std::nullopt); tap && on_tap)
      on_tap(*tap);
  }
  // Reading clears the flag: one setting gives one true answer.
  bool take_stepped_aside() override { return std::exchange(stepped_aside, false); }
  // The frame is painted at once unless a test holds it in `frame_waiting`
  // by setting `frames_wait`.
  bool frames_wait = false;
  std::function<void()> frame_waiting;
  // The delay is ignored. By default `then` has already run when this returns; with frames_wait
  // set, the test must call frame_waiting itself, and a second request replaces the first.
  void after_next_frame(std::chrono::milliseconds, std::function<void()> then) override {
    if (frames_wait)
      frame_waiting = std::move(then);
    else
      then();
  }
  void set_hover_fade_suppressed(bool suppressed) override { hover_fade_suppressed = suppressed; }
  void set_context_menu(MenuProvider provider, MenuHandler handler) override {
    calls.push_back("slot context_menu");
    menu_provider = std::move(provider);
    menu_handler = std::move(handler);
  }
  void set_on_placement(OnPlacement callback) override {
    calls.push_back("slot placement");
    on_placement = std::move(callback);
  }
  void set_on_visibility(OnVisibility callback) override {
    calls.push_back("slot visibility");
    on_visibility = std::move(callback);
  }
  void set_on_tap(OnTap callback) override {
    calls.push_back("slot tap");
    on_tap = std::move(callback);
  }
  void set_on_full_screen(OnFullScreen callback) override {
    calls.push_back("slot full screen");
    on_full_screen = std::move(callback);
  }
  void set_on_stepped_aside(OnSteppedAside callback) override {
    calls.push_back("slot stepped aside");
    on_stepped_aside = std::move(callback);
  }
};

// The mutex covers `queued` and `events` only, the two that other threads may fill through post
// and emit. The other records have no lock and belong to the test's thread.
class FakeDesktop : public swaylet_desktop::DesktopPort {
 public:
  mutable std::mutex mutex;
  // Posts from other threads wait here until run_posted(); on the "main
  // thread" (the test's) they run at once, as the real loop does.
  std::deque<std::function<void()>> queued;
  std::vector<std::pair<std::string, swaylet_core::json::Value>> events;
  std::vector<std::pair<std::string, std::string>> notifications;
  std::string notify_error;  // what notify answers after recording, when set
  // Creating the icon and changing its menu both append here, so the last element is the current
  // menu.
  std::vector<std::vector<swaylet_core::MenuEntry>> menus;
  bool icon = false;
  std::vector<std::string> hot_keys;
  std::set<std::string> taken_keys;
  // nullopt stands for a state that cannot be told. set_launch_at_login then records the request
  // and leaves it nullopt.
  std::optional<bool> autostart = false;
  std::vector<bool> autostart_changes;
  // Windows built, by label; what the window calls did, in order.
  std::map<std::string, swaylet_desktop::WindowRequest> windows;
  std::vector<std::string> window_calls;
  std::string refuse_window;  // an error text create_window answers, when set
  std::optional<swaylet_desktop::window_fit::FrameAllowance> allowance;
  std::optional<swaylet_desktop::window_fit::PhysicalFit> pixels;
  // Displays that appear only after the first reading (a late display).
  std::optional<std::vector<swaylet_core::display::DisplayInfo>> displays_later;
  // Small windows: which show, their outer rectangles in desktop pixels
  // (kept in step with moves and resizes when set), the pointer, compositing.
  std::set<std::string> visible_windows;
  std::map<std::string, swaylet_desktop::PixelRect> outer_rects;
  std::optional<swaylet_desktop::PixelPoint> pointer_at;
  bool composited = true;
  // Frames a full-screen window covers; each content protection call.
  std::vector<std::pair<std::string, bool>> protections;
  std::vector<std::filesystem::path> revealed;
  std::string refuse_reveal;  // an error text reveal_file answers, when set
  std::vector<std::string> opened;
  std::set<std::string> refuse_open;
  std::optional<int> exit_code;
  std::string locale = "en_IN.UTF-8";
  mutable std::vector<swaylet_core::display::DisplayInfo> display_list;
  // Taken when the object is built, so the thread that constructs the fake is the one that counts
  // as main.
  std::thread::id main_thread = std::this_thread::get_id();

  bool on_main_thread() const override { return std::this_thread::get_id() == main_thread; }
  // On the main thread the closure finishes before post returns, and it runs without the mutex
  // held, so it may emit or post in turn. The answer is true in both cases.
  bool post(std::function<void()> closure) override {
    if (on_main_thread()) {
      closure();
      return true;
    }
    std::lock_guard lock(mutex);
    queued.push_back(std::move(closure));
    return true;
  }
  // Runs closures in the order they were posted, including those that arrive meanwhile, until the
  // queue is empty. Call it from the main thread, so that a post made by a closure runs at once
  // instead of queueing.
  void run_posted() {
    while (true) {
      std::function<void()> next;
      {
        // The lock covers only taking the closure out. Held during next(), it would deadlock as
        // soon as the closure called emit, which takes the same mutex.
        std::lock_guard lock(mutex);
        if (queued.empty())
          return;
        next = std::move(queued.front());
        queued.pop_front();
      }
      next();
    }
  }
  void emit(std::string_view event, const swaylet_core::json::Value& payload) override {
    std::lock_guard lock(mutex);
    events.emplace_back(std::string(event), payload);
  }
  std::expected<void, std::string> notify(std::string_view title, std::string_view body) override {
    // Recorded before the refusal is looked at, so a test of a failing notification can still read
    // its title and body.
    notifications.emplace_back(std::string(title), std::string(body));
    if (!notify_error.empty())
      return std::unexpected(notify_error);
    return {};
  }
  std::expected<void, std::string> create_status_icon(
      const std::vector<swaylet_core::MenuEntry>& entries) override {
    icon = true;
    menus.push_back(entries);
    return {};
  }
  bool has_status_icon() const override { return icon; }
  std::expected<void, std::string> set_status_menu(
      const std::vector<swaylet_core::MenuEntry>& entries) override {
    menus.push_back(entries);
    return {};
  }
  // taken_keys is left alone, so a key refused before is refused again when the application
  // registers its set anew.
  void unregister_all_hot_keys() override { hot_keys.clear(); }
  // hot_keys lists accepted accelerators only. The name check comes first, so a text with "Bogus"
  // is invalid even when it is also in taken_keys.
  std::expected<void, HotKeyError> register_hot_key(std::string_view accelerator) override {
    // Like the real service: one modifier-and-key text with known names.
    if (accelerator.find("Bogus") != std::string_view::npos)
      return std::unexpected(HotKeyError::invalid);
    if (taken_keys.contains(std::string(accelerator)))
      return std::unexpected(HotKeyError::taken);
    hot_keys.emplace_back(accelerator);
    return {};
  }
  std::optional<bool> launch_at_login_enabled() override { return autostart; }
  std::expected<void, std::string> set_launch_at_login(bool on) override {
    autostart_changes.push_back(on);
    if (autostart)
      autostart = on;
    return {};
  }
  bool has_window(std::string_view label) const override {
    return windows.contains(std::string(label));
  }
  void set_content_protection(std::string_view label, bool on) override {
    protections.emplace_back(std::string(label), on);
  }
  void set_ignore_cursor_events(std::string_view label) override {
    window_calls.push_back("click-through " + std::string(label));
  }
  // A refused window appears in window_calls but not in `windows`, so has_window stays false. A
  // second request with the same label replaces the first. Creating a window does not make it
  // count as visible.
  std::expected<void, std::string> create_window(
      const swaylet_desktop::WindowRequest& request) override {
    window_calls.push_back("create " + request.address);
    if (!refuse_window.empty())
      return std::unexpected(refuse_window);
    windows[request.label] = request;
    return {};
  }
  // Goes to window_calls rather than `events`, so a test can check its order against creating and
  // showing. The entry reads event, label, then the payload as compact JSON.
  void emit_to(std::string_view label, std::string_view event,
               const swaylet_core::json::Value& payload) override {
    window_calls.push_back(std::string(event) + " " + std::string(label) + " " +
                           swaylet_core::json::write_compact(payload));
  }
  // Writes the same entry as present_window_at, but changes neither visible_windows nor
  // present_times.
  void present_window(std::string_view label) override {
    window_calls.push_back("present " + std::string(label));
  }
  // The X time each present_window_at was given (0 for none).
  std::vector<std::uint32_t> present_times;
  std::optional<std::uint32_t> pressed_at;
  std::map<std::string, double> inner_heights;
  void present_window_at(std::string_view label, std::optional<std::uint32_t> x_time) override {
    window_calls.push_back("present " + std::string(label));
    present_times.push_back(x_time.value_or(0));
    // Only a window that was created can become visible; for an unknown label the call is recorded
    // and nothing else changes.
    if (has_window(label))
      visible_windows.insert(std::string(label));
  }
  std::optional<std::uint32_t> key_press_time() const override { return pressed_at; }
  void center_window(std::string_view label) override {
    window_calls.push_back("center " + std::string(label));
  }
  // Answers only for labels the test put into inner_heights, whether or not such a window was
  // created.
  std::optional<double> inner_height(std::string_view label) const override {
    auto found = inner_heights.find(std::string(label));
    if (found == inner_heights.end())
      return std::nullopt;
    return found->second;
  }
  // The label is not looked at: one allowance, or none, answers for every window.
  std::optional<swaylet_desktop::window_fit::FrameAllowance> frame_allowance(
      std::string_view) override {
    return allowance;
  }
  void set_window_pixels(std::string_view label,
                         const swaylet_desktop::window_fit::PhysicalFit& fit) override {
    window_calls.push_back("pixels " + std::string(label));
    pixels = fit;
  }
  void show_window(std::string_view label) override {
    window_calls.push_back("show " + std::string(label));
    if (has_window(label))
      visible_windows.insert(std::string(label));
  }
  void hide_window(std::string_view label) override {
    window_calls.push_back("hide " + std::string(label));
    visible_windows.erase(std::string(label));
  }
  bool window_visible(std::string_view label) const override {
    return visible_windows.contains(std::string(label));
  }
  // Every move is recorded, but a rectangle changes only if the test entered one for this label.
  // Moving "panel" to 10, -5 adds "move panel 10 -5" and leaves the size alone.
  void move_window(std::string_view label, std::int64_t x, std::int64_t y) override {
    window_calls.push_back("move " + std::string(label) + " " + std::to_string(x) + " " +
                           std::to_string(y));
    if (auto rect = outer_rects.find(std::string(label)); rect != outer_rects.end()) {
      rect->second.x = x;
      rect->second.y = y;
    }
  }
  void resize_window(std::string_view label, std::int64_t width, std::int64_t height) override {
    window_calls.push_back("resize " + std::string(label) + " " + std::to_string(width) + " " +
                           std::to_string(height));
    if (auto rect = outer_rects.find(std::string(label)); rect != outer_rects.end()) {
      rect->second.width = width;
      rect->second.height = height;
    }
  }
  // Needs both a rectangle and a visible window. After hide_window the answer is nullopt although
  // the rectangle is kept, so showing the window again brings it back.
  std::optional<swaylet_desktop::PixelRect> window_outer_rect(
      std::string_view label) const override {
    auto rect = outer_rects.find(std::string(label));
    if (rect == outer_rects.end() || !window_visible(label))
      return std::nullopt;
    return rect->second;
  }
  std::optional<swaylet_desktop::PixelPoint> pointer() const override { return pointer_at; }
  bool screen_composited() const override { return composited; }
  std::expected<void, std::string> reveal_file(const std::filesystem::path& path) override {
    revealed.push_back(path);
    if (!refuse_reveal.empty())
      return std::unexpected(refuse_reveal);
    return {};
  }
  // Only notes the code, and control returns to the caller. A later request overwrites an earlier
  // one.
  void request_exit(int code) override { exit_code = code; }
  std::expected<void, std::string> open_address(std::string_view address) override {
    opened.emplace_back(address);
    if (refuse_open.contains(std::string(address)))
      return std::unexpected("no program for " + std::string(address));
    return {};
  }
  bool reduces_motion = false;
  bool system_reduces_motion() const override { return reduces_motion; }
  std::string system_locale() const override { return locale; }
  // The list is copied before the later one takes its place. With one display in display_list and
  // two in displays_later, the first call gives one and the following calls give two. This is why
  // display_list is mutable in a const method.
  std::vector<swaylet_core::display::DisplayInfo> displays() const override {
    auto now = display_list;
    if (displays_later)
      display_list = *displays_later;
    return now;
  }

  // Copied under the lock, as other threads may emit meanwhile; events that come later do not
  // change the returned list.
  std::vector<std::string> event_names() const {
    std::lock_guard lock(mutex);
    std::vector<std::string> names;
    for (const auto& [name, payload] : events)
      names.push_back(name);
    return names;
  }
};

// A home folder of the running test's own, removed afterwards, and the
// options of an application that lives in it, its timer threads far off.
struct TestHome {
  // Construct it inside a running test, as current_test_info() is null outside one. The process id
  // keeps test programs running side by side apart. Two homes of the same kind in one test would
  // share a path, and the second would wipe the first.
  explicit TestHome(std::string_view kind)
      : path(std::filesystem::temp_directory_path() /
             ("swaylet-" + std::string(kind) + "-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    std::filesystem::remove_all(path);
    // With no XDG value passed, the paths follow from this home alone, whatever the environment of
    // the test run says.
    auto paths = swaylet_desktop::app_paths(std::nullopt, path.string());
    // EXPECT rather than ASSERT, because the ASSERT macros return a value-less result and cannot
    // be used in a constructor.
    EXPECT_TRUE(paths.has_value());
    if (paths)
      options.paths = *paths;
    options.version = "0.1.11";
    options.periods = {std::chrono::hours(1), std::chrono::hours(1), std::chrono::hours(1),
                       std::chrono::hours(1), std::chrono::hours(1)};
    // Saved pictures stay in the test's home, never the user's own folders.
    options.user_folders = [home = path] {
      // `home` is the lambda's own copy of the path, so copies of the options can call it without
      // referring back to this object.
      return swaylet_desktop::sharing::UserFolders{home / "Downloads", home, home / "Pictures"};
    };
  }
  ~TestHome() { std::filesystem::remove_all(path); }
  // Not copyable, because the destructor of a copy would remove the folder the original still
  // uses.
  TestHome(const TestHome&) = delete;
  TestHome& operator=(const TestHome&) = delete;

  std::filesystem::path path;
  swaylet_desktop::controller::AppOptions options;
};

}  // namespace test_support
