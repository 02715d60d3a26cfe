/*
 * Keeps the scoreboard's settings, size and scores up to date and answers the page and the board
 * window. Two background threads fetch: one polls at a fixed period, the other sleeps until
 * scoreboard_save requests a refresh. Both put their lists in the shared cache and then post a
 * board update to the main thread. The board reads from that cache by match id, while
 * scoreboard_get_blocking may fetch for itself when the cached list is no longer fresh.
 */
#include "scoreboard/scoreboard.hpp"

#include <algorithm>
#include <cmath>

#include "controller.hpp"
#include "scoreboard/scoreboard_window.hpp"
#include "swaylet_core/features.hpp"
#include "swaylet_core/manifest.hpp"

namespace swaylet_desktop::scoreboard {

namespace json = swaylet_core::json;
using controller::App;
using controller::AppState;

namespace {

ScoreboardSettings board_settings(App& app) {
  return app.shared().with_state([](AppState& s) { return s.scoreboard; });
}

score_feed::FetchOutcome fetch(App& app) {
  // Uses the abandon token, so a request in flight can be ended without waiting for its answer.
  return score_feed::fetch_scores(app.options.endpoints, app.scores.cache, app.options.unix_time(),
                                  app.threads.abandon_token());
}

void post_board_update(App& app) {
  // A post the ended loop refuses is dropped: the application is going.
  (void)app.desktop.post([&app] { controller::show_scoreboard_main(app); });
}

Json matches_json(const std::vector<Match>& matches) {
  json::Array list;
  list.reserve(matches.size());
  for (const Match& m : matches)
    list.push_back(swaylet_core::scores::to_json(m));
  return list;
}

}  // namespace

BoardSize clamped_board_size(double width, double height) {
  // Clamped first, then rounded up; the limits are whole numbers, so rounding cannot leave the
  // range. 150.2 by 90.3 becomes 160 by 91.
  return {std::ceil(std::clamp(width, 160.0, 520.0)), std::ceil(std::clamp(height, 80.0, 640.0))};
}

// ---- the refresh worker ------------------------------------------------------

void RefreshWorker::request() {
  {
    // The flag is set under the lock, so the worker cannot miss it between testing it and going to
    // sleep. Several requests before the worker wakes merge into one refresh.
    std::lock_guard lock(mutex_);
    waiting_ = true;
  }
  wake_.notify_all();
}

void RefreshWorker::run(std::stop_token stop, const std::function<void()>& refresh) {
  std::unique_lock lock(mutex_);
  // The wait returns the flag's value, so a request already pending at a stop still gets its
  // refresh; without one the loop ends.
  while (wake_.wait(lock, stop, [this] { return waiting_; })) {
    // Cleared before the refresh starts, so a request made while it runs causes another round
    // instead of being lost.
    waiting_ = false;
    running_ = true;
    // Released during the refresh, which may block on the network; otherwise request() and idle()
    // would block with it.
    lock.unlock();
    refresh();
    lock.lock();
    running_ = false;
  }
}

bool RefreshWorker::idle() const {
  std::lock_guard lock(mutex_);
  // Both flags are needed, because `waiting_` is already false while a refresh runs.
  return !waiting_ && !running_;
}

// ---- what the application keeps -------------------------------------------------

Scores::Scores(std::function<score_feed::Clock::time_point()> monotonic_now)
    : cache(std::move(monotonic_now)) {}

BoardSize Scores::board_size() const {
  std::lock_guard lock(size_mutex_);
  return size_;
}

void Scores::set_board_size(BoardSize size) {
  std::lock_guard lock(size_mutex_);
  size_ = size;
}

// ---- fetching for the page and the board -------------------------------------------

Json to_json(const ScoreboardView& view) {
  return json::Object{
      {"settings", {}, swaylet_core::scores::to_json(view.settings)},
      {"matches", {}, matches_json(view.matches)},
      {"updatedAt", {}, view.updated_at},
      {"error", {}, Json::optional(view.error)},
  };
}

ScoreboardView scoreboard_get_blocking(App& app) {
  ScoreboardView view;
  if (auto fresh = app.scores.cache.fresh()) {
    view.matches = std::move(fresh->matches);
    view.updated_at = fresh->updated_at;
  } else if (auto fetched = fetch(app)) {
    view.matches = std::move(fetched->matches);
    view.updated_at = fetched->updated_at;
  } else {
    // Only the error is set here; the matches stay empty and do not fall back to the stale list.
    view.error = std::move(fetched.error());
  }
  // Read once the list is in: a save made during a slow fetch is answered
  // as stored, not as it was when the call began.
  view.settings = board_settings(app);
  return view;
}

void scores_refresh_once(App& app) {
  (void)fetch(app);
  // Posted whether or not the fetch succeeded, since changed settings alone can alter the board.
  post_board_update(app);
}

void scores_poll_loop(App& app, std::stop_token stop) {
  // Sleeps before working, so the first poll comes one full period after the start.
  while (controller::sleep_for(stop, app.options.periods.scores)) {
    // Read anew each round, so a match chosen or cleared since the last one is respected. Without
    // a match nothing is fetched, yet the board is still updated.
    const ScoreboardSettings settings = board_settings(app);
    if (swaylet_core::features::usable("scoreboard") && settings.match_id)
      (void)fetch(app);
    post_board_update(app);
  }
}

void start_score_threads(App& app) {
  app.threads.start([&app] { scores_poll_loop(app, app.threads.stop_token()); });
  app.threads.start([&app] {
    app.scores.refresh.run(app.threads.stop_token(), [&app] { scores_refresh_once(app); });
  });
}

// ---- the commands' work ------------------------------------------------------------

std::expected<ScoreboardSettings, std::string> normalised(ScoreboardSettings settings) {
  const std::string& design = settings.design;
  if (design == "neon" || design == "gold") {
    // A known design that is switched off is refused with a text, whereas an unknown name quietly
    // becomes "classic".
    if (!swaylet_core::features::usable("scoreboard." + design))
      return std::unexpected(std::string(kDesignOffText));
  } else if (design != "classic" && design != "minimal") {
    settings.design = "classic";
  }
  if (settings.place != "left" && settings.place != "middle" && settings.place != "right")
    settings.place = "right";
  // A match's id follows the charm id rule.
  if (settings.match_id && !swaylet_core::manifest::is_valid_id(*settings.match_id))
    settings.match_id.reset();
  return settings;
}

std::expected<void, std::string> scoreboard_save(App& app, ScoreboardSettings settings) {
  // Checked before the state is touched, so refused settings leave the stored ones as they were.
  auto checked = normalised(std::move(settings));
  if (!checked)
    return std::unexpected(std::move(checked.error()));
  app.shared().with_state([&checked](AppState& s) { s.scoreboard = std::move(*checked); });
  controller::save_state(app);
  // Requested after the new settings are stored, so the board update that follows reads them. The
  // call returns without waiting for the fetch.
  app.scores.refresh.request();
  return {};
}

Json scoreboard_payload_json(const Match& match, std::string_view design, std::int64_t updated_at) {
  return json::Object{
      {"match", {}, swaylet_core::scores::to_json(match)},
      {"design", {}, design},
      {"updatedAt", {}, updated_at},
  };
}

Json scoreboard_current(App& app) {
  const ScoreboardSettings settings = board_settings(app);
  if (!settings.match_id)
    return Json();
  // Null is also the answer when the chosen match is not in the last good list.
  const auto found = app.scores.cache.find(*settings.match_id);
  if (!found)
    return Json();
  return scoreboard_payload_json(found->first, settings.design, found->second);
}

void scoreboard_size(App& app, double width, double height) {
  // Kept even without a window, so the size is known when the board is placed later.
  app.scores.set_board_size(clamped_board_size(width, height));
  const std::string place = board_settings(app).place;
  if (app.desktop.has_window(controller::kScoreboardLabel))
    controller::place_scoreboard(app, place);
}

}  // namespace swaylet_desktop::scoreboard
