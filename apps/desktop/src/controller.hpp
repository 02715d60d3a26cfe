#pragma once

// The running application: setup in its fixed order, the one shared state
// with its save, the hanging charm and its scale, the preferences, the
// overlay's callbacks, the timer threads and the install report.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app_paths.hpp"
#include "catalog_triggers.hpp"
#include "charms.hpp"
#include "desktop_port.hpp"
#include "links.hpp"
#include "overlay_port.hpp"
#include "server.hpp"
#include "shortcuts.hpp"
#include "state_file.hpp"
#include "swaylet_core/app_state.hpp"
#include "swaylet_core/settings.hpp"
#include "updates.hpp"

namespace swaylet_desktop::controller {

using swaylet_core::app_state::AppState;
using swaylet_core::settings::Preferences;
// Action preference key ("toggleCharm", ...) to "invalid", "duplicate" or "taken".
using ShortcutErrors = std::map<std::string, std::string>;

// The one application state: the state file's path, AppState under its
// mutex, and the outcome of the last shortcut registration under another.
class Shared {
 public:
  Shared(std::filesystem::path state_path, AppState state);

  // Runs `change` under the state lock; never call the overlay, save or post
  // from inside it.
  template <typename F>
  auto with_state(F&& change) {
    std::lock_guard lock(state_mutex_);
    return change(state_);
  }
  AppState snapshot() const;

  ShortcutErrors shortcut_errors() const;
  void set_shortcut_errors(ShortcutErrors errors);

  const std::filesystem::path& state_path() const { return saver_.path(); }
  state_file::Saver& saver() { return saver_; }

 private:
  mutable std::mutex state_mutex_;
  AppState state_;
  mutable std::mutex errors_mutex_;
  ShortcutErrors shortcut_errors_;
  state_file::Saver saver_;
};

class App;
using Tick = std::function<void(App&)>;

// The main-thread work of each timer thread, and how often it comes.
struct Ticks {
  Tick rotation;
  Tick greetings;
  Tick notices;
  Tick countdown;
  Tick buddy;
};
Ticks default_ticks();

struct TickPeriods {
  std::chrono::milliseconds rotation{20'000};
  std::chrono::milliseconds greetings{30'000};
  std::chrono::milliseconds notices{3'000};
  std::chrono::milliseconds second{1'000};
  std::chrono::milliseconds buddy{20'000};
};

struct AppOptions {
  bool debug_physics = false;
  AppPaths paths;
  std::string version;
  server::Endpoints endpoints;
  Ticks ticks = default_ticks();
  TickPeriods periods;
  // Unix seconds by the wall clock; local offset from UTC in seconds.
  std::function<std::int64_t()> unix_time;
  std::function<std::int64_t()> utc_offset;
  // The computer's name for the install report (untidied).
  std::function<std::string()> computer_name;
  // Links the program was launched with, run after setup's menu exists.
  std::vector<std::string> launch_links;
  // The computer's own identifier, which the installation identifier is
  // derived from so that a lost state file gets the same one back.
  std::filesystem::path machine_id_file = "/etc/machine-id";
};

// Background threads of the application: they stop and are joined when the
// application object goes, which in the program is at exit.
class Threads {
 public:
  Threads() = default;
  ~Threads();
  Threads(const Threads&) = delete;
  Threads& operator=(const Threads&) = delete;

  // A thread that sleeps `period`, posts, and goes on, period after period
  // measured from its start, so a late tick does not move the next ones.
  void start_ticker(std::chrono::milliseconds period, std::function<void()> post_tick);
  void start(std::function<void()> body);
  void stop();
  // Requested by stop(): a thread that sleeps by itself wakes and ends.
  std::stop_token stop_token() const { return stop_source_.get_token(); }

 private:
  std::stop_source stop_source_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

class App {
 public:
  App(OverlayPort& overlay, DesktopPort& desktop, CharmSource charms, AppOptions options);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  OverlayPort& overlay;
  DesktopPort& desktop;
  CharmSource charms;
  AppOptions options;

  // Made by setup; every command and callback finds the state here.
  Shared& shared() { return *shared_; }
  bool ready() const { return shared_ != nullptr; }

  shortcuts::ShortcutMap shortcut_map;
  links::LinkGate link_gate;
  updates::UpdateState updates;
  Threads threads;
  // One catalogue sync at a time, and when the last one finished.
  catalog_triggers::SyncRunner catalog_sync;

 private:
  friend std::expected<void, std::string> setup(App& app);
  friend void make_shared_state(App& app, AppState state);
  std::unique_ptr<Shared> shared_;
};

// Setup in its order; an error ends start-up.
std::expected<void, std::string> setup(App& app);
void make_shared_state(App& app, AppState state);

// Writes the state file from a copy taken under the lock.
void save_state(App& app);

// ---- scale -------------------------------------------------------------

inline constexpr float kDefaultSizeScale = 1.4f;

// The size scale the charm hangs at: a stored sizeScale other than exactly
// 1.4 rules (clamped to 1 .. 2.6, 1.4 when not finite); at exactly 1.4 the
// legacy size choice of older state files decides. One rule for the overlay,
// the settings reply and the charm's screen point.
float effective_size_scale(const Preferences& preferences, const std::optional<std::string>& size);
// A size scale limited to 1 .. 2.6 (1.4 when not finite).
float limited_size_scale(float size_scale);
float effective_cord_scale(float cord_scale);
float limited_opacity(float opacity);
// The size choice nearest to a scale; a tie goes to the smaller one.
std::string_view nearest_size_key(float size_scale);
// "small" 1.0, "medium" 1.4, "large" 1.8, "extra-large" 2.3.
std::optional<float> size_choice_scale(std::string_view key);

// ---- the hanging charm -------------------------------------------------

// "unknown" for a charm that does not load or cannot hang.
std::expected<void, std::string> select_charm(App& app, const std::string& id);
void apply_current_charm(App& app);
void apply_and_refresh(App& app);
void cycle_charm(App& app, int step);
std::expected<void, std::string> set_emoji(App& app, const std::string& emoji);
void apply_size_choice(App& app, std::string_view key);
void show_appearance_preview(App& app, float size_scale, float cord_scale, float opacity);

struct ScreenPoint {
  double x = 0.0;
  double y = 0.0;
  double scale = 1.0;
};
std::optional<ScreenPoint> charm_screen_point(App& app);

// ---- preferences and settings ------------------------------------------

ShortcutErrors apply_preferences(App& app, const Preferences& preferences);
// update_settings: the page's record, with the bookkeeping the application
// keeps in the preferences taken from the current state, so a page holding
// an older copy cannot undo it.
Preferences with_current_bookkeeping(Preferences incoming, const Preferences& current);
swaylet_core::json::Value settings_snapshot(App& app);

std::string current_language(App& app);
std::string current_country(App& app);
// "en", "ta", "hi" or "ms" from a locale text; "en" for anything else.
std::string_view language_from_locale(std::string_view locale);
// Two capital letters of the locale's region, or "".
std::string country_from_locale(std::string_view locale);

// ---- overlay callbacks ---------------------------------------------------

void on_placement(App& app, const swaylet_core::display::Placement& placement);
void on_visibility(App& app, bool visible);

// ---- version announcement, install report --------------------------------

void announce_version(App& app);
bool start_install_report(App& app);
// Sends the report once; answers whether the backend accepted it.
bool install_report(App& app, const std::string& install_id);
swaylet_core::json::Value install_report_body(const std::string& version, const std::string& device,
                                              const std::string& install_id,
                                              const std::string& locale);

// The Unix day of `unix_seconds` (0 before 1970).
std::uint64_t utc_day(std::int64_t unix_seconds);

}  // namespace swaylet_desktop::controller
