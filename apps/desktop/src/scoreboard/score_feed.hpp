#pragma once

// The live score file from the maker's storage server: one fetch through the
// relay and then directly, read strictly into the board's match list, and
// the cache of the last good list that the board and the commands read.
// Fetches block: run them off the main thread.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/server.hpp"
#include "swaylet_core/scores.hpp"

namespace swaylet_desktop::score_feed {

using Clock = std::chrono::steady_clock;
using swaylet_core::scores::Match;

// Far above any useful feed (40 matches of short texts), low enough that a
// runaway answer cannot exhaust memory; a longer body is "unreadable".
inline constexpr std::size_t kMaxScoreFileBytes = 4u * 1024u * 1024u;
// How long a stored list answers the page without a new request.
inline constexpr std::chrono::seconds kFreshFor{5};

// The failure codes of a fetch; the network failures are the server
// client's sentences (server::network_error_text), and a client that cannot
// be built gives its own text.
inline constexpr std::string_view kNotSetUp = "not set up";
inline constexpr std::string_view kNoScores = "no_scores";
inline constexpr std::string_view kUnreadable = "unreadable";

struct ScoreList {
  std::vector<Match> matches;   // plausible, ids unique, board order, at most 40
  std::int64_t updated_at = 0;  // the file's own; 0 when it has none

  friend bool operator==(const ScoreList&, const ScoreList&) = default;
};

// The last good list, empty until a fetch succeeds and never emptied again.
// Fetches store in the order their requests started, not the order they
// finish, so a slow older answer cannot put older scores back. Thread-safe;
// the lock is held only to copy in or out.
class ScoreCache {
 public:
  // `now` is the monotonic clock freshness is measured on (tests set it).
  explicit ScoreCache(std::function<Clock::time_point()> now = [] { return Clock::now(); });

  // A fetch's place in start order, taken as its request starts.
  std::uint64_t begin_fetch();
  // Stores the list of the fetch holding `ticket`, unless a fetch that
  // started later has stored already. True when stored.
  bool store(std::uint64_t ticket, const ScoreList& list);

  // The stored list while it is fresh: stored less than 5 whole seconds
  // ago, or at an instant later than now. None when empty or stale.
  std::optional<ScoreList> fresh() const;
  // The first stored match with this id (compared byte for byte) and the
  // list's updatedAt; none when empty or not listed.
  std::optional<std::pair<Match, std::int64_t>> find(std::string_view id) const;

 private:
  std::function<Clock::time_point()> now_;
  std::atomic<std::uint64_t> next_ticket_{1};
  mutable std::mutex mutex_;
  std::optional<ScoreList> list_;
  Clock::time_point stored_at_{};
  std::uint64_t stored_ticket_ = 0;
};

using FetchOutcome = std::expected<ScoreList, std::string>;

// The file's address with the second as a cache-busting query:
// backend origin + packs folder + "/scores.json?t=" + `unix_now` (0 before 1970).
std::string scores_url(const server::Endpoints& endpoints, std::int64_t unix_now);

// Fetches the score file over the candidates (relay first; each failed
// attempt prints one line), reads it and stores the list in `cache`.
// Failures: "not set up" without a host (nothing is sent); "no_scores" for
// 400 and 404; the network sentence for any other status or a transport
// failure; "unreadable" for a body that is not a score file or is longer
// than kMaxScoreFileBytes; server::kStoppedText once `stop` is stopped,
// which ends a request in flight at once (at quit). A failure leaves the
// cache as it was.
FetchOutcome fetch_scores(const server::Endpoints& endpoints, ScoreCache& cache,
                          std::int64_t unix_now, std::stop_token stop = {});

}  // namespace swaylet_desktop::score_feed
