#pragma once

// The cricket board inside the running application: the score cache and the
// board size it keeps, the scoreboard page's list (the cache while fresh,
// else a new fetch), the refresh after each save of the board settings and
// the 10-second poll that keep the board current, and the work of the four
// scoreboard commands. The board window itself is scoreboard_window's.
//
// Threads: the poll and the refresh worker start with the application and
// post the board update (controller::show_scoreboard_main) to the main
// thread after each round. Refreshes run one at a time: saves that come
// while one runs share one more round, which starts after the last of them
// has stored its settings. The state lock is never held with the cache's or
// the board size's, nor across a fetch, a save or a post.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "scoreboard/score_feed.hpp"
#include "swaylet_core/json.hpp"
#include "swaylet_core/scores.hpp"

namespace swaylet_desktop::controller {
class App;
}

namespace swaylet_desktop::scoreboard {

using Json = swaylet_core::json::Value;
using swaylet_core::scores::Match;
using swaylet_core::scores::ScoreboardSettings;

inline constexpr std::chrono::seconds kPollPeriod{10};
// "scoreboard_save" with a design whose catalogue switch is off.
inline constexpr std::string_view kDesignOffText = "That design isn't available right now.";

// The board view's measured size in logical points; never saved.
struct BoardSize {
  double width = 320.0;
  double height = 260.0;

  friend bool operator==(const BoardSize&, const BoardSize&) = default;
};

// The size a measurement asks for, clamped to 160..520 by 80..640 and then
// rounded up to whole points.
BoardSize clamped_board_size(double width, double height);

// Refresh requests for one worker thread: a request while the worker is
// idle starts a round; requests while a round runs share one more round.
class RefreshWorker {
 public:
  void request();
  // The worker's body: one `refresh` per round until `stop` is requested.
  void run(std::stop_token stop, const std::function<void()>& refresh);
  // Whether no round is running or waiting (tests wait for this).
  bool idle() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable_any wake_;
  bool waiting_ = false;
  bool running_ = false;
};

// What the application keeps for the board; one per application.
class Scores {
 public:
  // `monotonic_now` measures the cache's freshness.
  explicit Scores(std::function<score_feed::Clock::time_point()> monotonic_now);

  score_feed::ScoreCache cache;
  RefreshWorker refresh;

  BoardSize board_size() const;
  void set_board_size(BoardSize size);

 private:
  mutable std::mutex size_mutex_;
  BoardSize size_;
};

// The "scoreboard_get" reply: the settings copy, the list, the feed's time
// and the fetch's failure text (an empty list and 0 with it).
struct ScoreboardView {
  ScoreboardSettings settings;
  std::vector<Match> matches;
  std::int64_t updated_at = 0;
  std::optional<std::string> error;
};
// {"settings", "matches", "updatedAt", "error"}.
Json to_json(const ScoreboardView& view);

// The page's list: the cached one while fresh (5 s), else a new fetch whose
// failure is reported rather than replaced by an older list; with the board
// settings as they are once the list is in. Blocks.
ScoreboardView scoreboard_get_blocking(controller::App& app);

// One refresh round: a fetch (its outcome dropped: a success has stored
// itself), then the board update posted. Blocks.
void scores_refresh_once(controller::App& app);

// The poll: every period (10 s; the app's options may shorten it), a fetch
// while the "scoreboard" feature is usable and a match is hung, then the
// board update posted whether or not it fetched. Returns when `stop` is
// requested, without waiting out the period.
void scores_poll_loop(controller::App& app, std::stop_token stop);

// Setup's step: the poll and the refresh worker on the app's threads.
void start_score_threads(controller::App& app);

// "scoreboard_save"'s rules: "classic" and "minimal" stay, "neon" and
// "gold" stay while their switch is on and refuse with kDesignOffText
// otherwise, any other design becomes "classic"; a place other than "left",
// "middle" and "right" becomes "right"; a match id that breaks the match
// id rule becomes none.
std::expected<ScoreboardSettings, std::string> normalised(ScoreboardSettings settings);

// Stores and saves the normalised settings and asks for a refresh; a refused
// design changes nothing.
std::expected<void, std::string> scoreboard_save(controller::App& app, ScoreboardSettings settings);

// {"match", "design", "updatedAt"}: what the board view shows.
Json scoreboard_payload_json(const Match& match, std::string_view design, std::int64_t updated_at);

// The hung match as cached, as scoreboard_payload_json; null with no match
// hung, before the first fetch, or when the feed no longer lists it. Neither
// fetches nor asks the feature switches.
Json scoreboard_current(controller::App& app);

// Stores the clamped size and places the board window when it exists.
void scoreboard_size(controller::App& app, double width, double height);

}  // namespace swaylet_desktop::scoreboard
