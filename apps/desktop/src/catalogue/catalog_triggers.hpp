#pragma once

// When catalogue syncs run and what follows them: one sync at a time behind a
// process-wide lock, the time the last one finished (the gallery's 600 s
// rule), the outcome's log line, the new-charm notification, and the
// main-thread step that reloads or replaces the hanging charm.

#include <chrono>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalog_sync.hpp"

namespace swaylet_desktop::catalog_triggers {

using Clock = std::chrono::steady_clock;  // stops while the computer sleeps

inline constexpr std::chrono::seconds kFirstSyncDelay{5};
inline constexpr std::chrono::seconds kSyncPeriod{3600};
inline constexpr std::chrono::seconds kGalleryStaleAfter{600};

struct RunnerHooks {
  // One sync (the sync of catalog_sync with the program's settings).
  std::function<std::expected<server::SyncOutcome, std::string>(bool fresh)> sync;
  // False when no server or key is configured: nothing is synced.
  std::function<bool()> configured;
  // Hands the updated ids to the main thread's after-sync step.
  std::function<void(std::vector<std::string> updated)> post_after_sync;
  std::function<bool()> new_charm_alerts;
  // The charm's name in the interface language, or none when it does not load.
  std::function<std::optional<std::string>(const std::string& id)> charm_name;
  std::function<std::expected<void, std::string>(std::string_view title, std::string_view body)>
      notify;
  std::function<Clock::time_point()> now = [] { return Clock::now(); };
};

class SyncRunner {
 public:
  explicit SyncRunner(RunnerHooks hooks) : hooks_(std::move(hooks)) {}

  // One sync, serialised with every other; logs, notifies and posts the
  // after-sync step. Blocks: call it from background threads only.
  std::expected<server::SyncOutcome, std::string> run(bool fresh);

  // The gallery's rule: due before the first sync finished, or more than
  // 600 s after the last.
  bool gallery_sync_due() const;

  // The body of the launch thread: 5 s, then a sync every 3600 s after the
  // end of the previous one, until `stop` is requested.
  void loop(std::stop_token stop, std::chrono::milliseconds first = kFirstSyncDelay,
            std::chrono::milliseconds period = kSyncPeriod);

  // "check_for_new_charms": the names of the new charms, or the error text.
  std::expected<std::vector<std::string>, std::string> check_for_new_charms();

 private:
  RunnerHooks hooks_;
  std::mutex sync_lock_;
  mutable std::mutex last_mutex_;
  std::optional<Clock::time_point> last_sync_;
  std::once_flag unconfigured_said_;
};

// The new-charm notification's title for these ids.
std::string new_charm_title(
    const std::vector<std::string>& ids,
    const std::function<std::optional<std::string>(const std::string&)>& charm_name);

struct AfterSyncHooks {
  // The overlay's charm; none when the overlay is not installed.
  std::function<std::optional<std::string>()> overlay_charm;
  // The charm the state names, if any.
  std::function<std::optional<std::string>()> state_charm;
  std::function<bool()> overlay_visible;
  std::function<bool(const std::string& id)> charm_loads;
  std::function<std::expected<void, std::string>(const std::string& id)> select_charm;
  std::function<void()> apply_current_charm;
  std::function<void()> hide_overlay;
  std::function<void()> refresh_tray;
};

// Main thread: reloads the hanging charm when it has a new version, switches
// to the built-in charm when it no longer loads, keeps a hidden charm hidden,
// and refreshes the menu and the views.
void after_catalog_sync(const AfterSyncHooks& hooks, const std::vector<std::string>& updated);

}  // namespace swaylet_desktop::catalog_triggers
