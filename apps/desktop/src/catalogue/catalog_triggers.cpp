/*
 * Runs catalogue syncs one at a time and acts on each result: an error or an unchanged list ends
 * in a log line, while a changed list is handed on through a hook and may raise an alert.
 * SyncRunner reaches its surroundings through the hooks it was built with, including the clock.
 * The timed loop and the explicit check both go through run(). after_catalog_sync is a separate
 * step with hooks of its own, which brings the hanging charm into line with the updated ids.
 */
#include "catalogue/catalog_triggers.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <condition_variable>

#include "app/app_threads.hpp"
#include "swaylet_core/i18n.hpp"

namespace swaylet_desktop::catalog_triggers {

namespace {

using swaylet_core::i18n::Language;

constexpr std::string_view kBuiltinCharm = "lucky-star";

using controller::sleep_for;

}  // namespace

std::string new_charm_title(
    const std::vector<std::string>& ids,
    const std::function<std::optional<std::string>(const std::string&)>& charm_name) {
  if (ids.size() == 1) {
    const std::string name = charm_name(ids.front()).value_or(ids.front());
    const std::pair<std::string_view, std::string_view> arguments[] = {{"name", name}};
    return swaylet_core::i18n::format(Language::en, "notify.newCharm", arguments);
  }
  return swaylet_core::i18n::plural(Language::en, "notify.newCharms", ids.size());
}

std::expected<server::SyncOutcome, std::string> SyncRunner::run(bool fresh) {
  // Held until return, through logging and the alert, so a second caller waits here and then does
  // a sync of its own instead of sharing this result.
  std::lock_guard sync_lock(sync_lock_);
  std::expected<server::SyncOutcome, std::string> outcome;
  const bool configured = hooks_.configured();
  if (configured) {
    outcome = hooks_.sync(fresh);
  } else {
    outcome = std::unexpected("no charm server is configured");
  }
  {
    // A separate mutex, held just for the assignment, lets gallery_sync_due() answer while a long
    // sync still holds sync_lock_. The time is stored after failed and unconfigured attempts too,
    // so those also count as the last sync.
    std::lock_guard last(last_mutex_);
    last_sync_ = hooks_.now();
  }
  if (!configured) {
    std::call_once(unconfigured_said_, [] {
      fmt::print(stderr, "[swaylet] no charm server is configured; charms will not sync\n");
    });
    return outcome;
  }
  if (!outcome) {
    fmt::print(stderr, "[swaylet] charm catalogue sync failed: {}\n", outcome.error());
    return outcome;
  }
  if (!outcome->changed) {
    fmt::print(stderr, "[swaylet] no new charms\n");
    return outcome;
  }
  fmt::print(stderr, "[swaylet] charm list updated; {} new\n", outcome->new_charms.size());
  // Posted even when no charm is new, because a change may consist of updates or removals alone.
  hooks_.post_after_sync(outcome->updated_charms);
  if (!outcome->new_charms.empty() && hooks_.new_charm_alerts()) {
    const std::string title = new_charm_title(outcome->new_charms, hooks_.charm_name);
    const auto shown =
        hooks_.notify(title, swaylet_core::i18n::text(Language::en, "notify.openGallery"));
    if (!shown) {
      fmt::print(stderr, "[swaylet] could not show a notification: {}\n", shown.error());
    }
  }
  return outcome;
}

bool SyncRunner::gallery_sync_due() const {
  std::optional<Clock::time_point> last;
  {
    std::lock_guard lock(last_mutex_);
    last = last_sync_;
  }
  if (!last) {
    return true;
  }
  // Clamped so that a clock hook reading earlier than the stored time counts as no time passed.
  // The comparison is strict: at exactly 600 s no sync is due yet.
  const auto elapsed = std::max(hooks_.now() - *last, Clock::duration::zero());
  return elapsed > kGalleryStaleAfter;
}

void SyncRunner::loop(std::stop_token stop, std::chrono::milliseconds first,
                      std::chrono::milliseconds period) {
  if (!sleep_for(stop, first)) {
    return;
  }
  while (!stop.stop_requested()) {
    (void)run(false);
    if (!sleep_for(stop, period)) {
      return;
    }
  }
}

std::expected<std::vector<std::string>, std::string> SyncRunner::check_for_new_charms() {
  const auto outcome = run(true);
  if (!outcome) {
    return std::unexpected(outcome.error());
  }
  std::vector<std::string> names;
  for (const std::string& id : outcome->new_charms) {
    names.push_back(hooks_.charm_name(id).value_or(id));
  }
  return names;
}

void after_catalog_sync(const AfterSyncHooks& hooks, const std::vector<std::string>& updated) {
  const std::optional<std::string> shown = hooks.overlay_charm();
  const bool installed = shown.has_value();
  // The overlay's charm wins over the one named in the state, and the built-in charm is the last
  // resort.
  std::string id = shown ? *shown : hooks.state_charm().value_or(std::string(kBuiltinCharm));
  const bool was_hidden = installed && !hooks.overlay_visible();

  bool changed = false;
  if (hooks.charm_loads(id)) {
    if (std::find(updated.begin(), updated.end(), id) != updated.end()) {
      fmt::print(stderr, "[swaylet] {} has a new version; reloading it\n", id);
      // A failed selection leaves `changed` false, so the overlay is neither reapplied nor hidden,
      // but the tray is still refreshed.
      if (hooks.select_charm(id)) {
        hooks.apply_current_charm();
        changed = true;
      }
    }
  } else {
    fmt::print(stderr, "[swaylet] {} is no longer available; switching to {}\n", id, kBuiltinCharm);
    if (hooks.select_charm(std::string(kBuiltinCharm))) {
      hooks.apply_current_charm();
      changed = true;
    }
  }
  if (changed && was_hidden) {
    hooks.hide_overlay();
  }
  hooks.refresh_tray();
}

}  // namespace swaylet_desktop::catalog_triggers
