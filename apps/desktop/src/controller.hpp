#pragma once

// The running application: the ports it talks through, its options, the one
// shared state, the timer threads and the managed state of the commands. The
// jobs around it live in modules of their own, included here so that one
// include gives a caller the whole controller.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/app_locale.hpp"
#include "app/app_paths.hpp"
#include "app/app_threads.hpp"
#include "app/file_sync.hpp"
#include "app/preferences.hpp"
#include "app/random_source.hpp"
#include "app/shared_state.hpp"
#include "app/user_name.hpp"
#include "buddy/buddy_visits.hpp"
#include "catalogue/catalog_triggers.hpp"
#include "catalogue/updates.hpp"
#include "catalogue/version_notice.hpp"
#include "charm/charm_scale.hpp"
#include "charm/charm_selection.hpp"
#include "charm/charms.hpp"
#include "charm/overlay_callbacks.hpp"
#include "charm/overlay_port.hpp"
#include "greetings/countdown.hpp"
#include "integration/desktop_port.hpp"
#include "integration/links.hpp"
#include "integration/shortcuts.hpp"
#include "photo/sharing.hpp"
#include "saying/saying.hpp"
#include "scoreboard/scoreboard.hpp"
#include "server/install_report.hpp"
#include "server/server.hpp"
#include "setup.hpp"
#include "timer/rotation.hpp"

namespace swaylet_desktop::controller {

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

// The ticks that run only while something needs them: each sets its next
// moment, and events bring it forward.
struct TickSchedules {
  TickSchedule countdown;
  TickSchedule notices;
};

struct TickPeriods {
  std::chrono::milliseconds rotation{20'000};
  std::chrono::milliseconds greetings{30'000};
  std::chrono::milliseconds notices{3'000};
  std::chrono::milliseconds second{1'000};
  std::chrono::milliseconds buddy{20'000};
  // The score poll's rest between rounds.
  std::chrono::milliseconds scores = scoreboard::kPollPeriod;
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
  // The monotonic clock the score cache's freshness is measured on.
  std::function<std::chrono::steady_clock::time_point()> monotonic_now;
  // Fills the bytes from the system's random source; false when it fails,
  // and each caller then falls back as its feature says.
  std::function<bool(std::span<std::uint8_t>)> random_fill;
  // The computer's name for the install report (untidied).
  std::function<std::string()> computer_name;
  // Looks up the user's full name as the account gives it; empty when none.
  // Start-up runs it once on a thread of its own (App::account_name keeps
  // the answer); never stored or sent.
  std::function<std::string()> user_name;
  // The user's pictures, download and home folders, where shared pictures go.
  std::function<sharing::UserFolders()> user_folders;
  // Flushes a written file or its folder to the disk (fsync); tests watch it.
  file_sync::Flush flush_to_disk;
  // Links the program was launched with, run after setup's menu exists.
  std::vector<std::string> launch_links;
  // The computer's own identifier, which the installation identifier is
  // derived from so that a lost state file gets the same one back.
  std::filesystem::path machine_id_file = "/etc/machine-id";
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
  // The score cache, the board size and the refresh requests.
  scoreboard::Scores scores;
  // The charm the timer's table last named.
  ScheduledCharm scheduled_charm;
  // The saying bubble's payload, anchor, sizes and generation.
  saying::BubbleState bubble;
  // The desk buddy's visit, its serial and its start greeting.
  buddy::Visits buddy_visits;
  // What the countdown tag shows, while it shows.
  CountdownState countdown;
  TickSchedules schedules;
  // The user's full name, once start-up has read it.
  user_name::KeptName account_name;

 private:
  friend std::expected<void, std::string> setup(App& app);
  friend void make_shared_state(App& app, AppState state);
  std::unique_ptr<Shared> shared_;
};

void make_shared_state(App& app, AppState state);

}  // namespace swaylet_desktop::controller
