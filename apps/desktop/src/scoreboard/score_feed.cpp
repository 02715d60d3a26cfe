/*
 * Downloads the score file, checks it and keeps the last good list. fetch_scores takes a ticket
 * from the cache, sends the request, parses the body and stores the result under that ticket. The
 * ticket orders competing fetches by start, while the cache's mutex guards the list, its time and
 * its ticket together.
 */
#include "scoreboard/score_feed.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "catalogue/catalog_sync.hpp"

namespace swaylet_desktop::score_feed {

namespace scores = swaylet_core::scores;

ScoreCache::ScoreCache(std::function<Clock::time_point()> now) : now_(std::move(now)) {}

std::uint64_t ScoreCache::begin_fetch() {
  return next_ticket_.fetch_add(1);
}

bool ScoreCache::store(std::uint64_t ticket, const ScoreList& list) {
  // The clock is read before locking, so the supplied function does not run under the mutex.
  const Clock::time_point now = now_();
  std::lock_guard lock(mutex_);
  // If tickets 7 and 8 are in flight and 8 stores first, 7 is refused when it arrives.
  if (list_ && ticket < stored_ticket_) {
    return false;
  }
  list_ = list;
  stored_at_ = now;
  stored_ticket_ = ticket;
  return true;
}

std::optional<ScoreList> ScoreCache::fresh() const {
  const Clock::time_point now = now_();
  std::lock_guard lock(mutex_);
  if (!list_) {
    return std::nullopt;
  }
  // A clock that reads earlier than the store (it cannot, but a test's can)
  // counts as fresh rather than as a negative age.
  if (now < stored_at_ ||
      std::chrono::duration_cast<std::chrono::seconds>(now - stored_at_) < kFreshFor) {
    // The age is cut to whole seconds: 4.9 s counts as 4 and is fresh, 5.0 s is not.
    return list_;
  }
  return std::nullopt;
}

// Ignores the list's age, so a stale list still answers until a newer one replaces it.
std::optional<std::pair<Match, std::int64_t>> ScoreCache::find(std::string_view id) const {
  std::lock_guard lock(mutex_);
  if (!list_) {
    return std::nullopt;
  }
  const auto found = std::find_if(list_->matches.begin(), list_->matches.end(),
                                  [id](const Match& m) { return m.id == id; });
  if (found == list_->matches.end()) {
    return std::nullopt;
  }
  return std::pair{*found, list_->updated_at};
}

std::string scores_url(const server::Endpoints& endpoints, std::int64_t unix_now) {
  return fmt::format("{}{}/scores.json?t={}", endpoints.backend_origin, server::kCatalogPath,
                     std::max<std::int64_t>(unix_now, 0));
}

FetchOutcome fetch_scores(const server::Endpoints& endpoints, ScoreCache& cache,
                          std::int64_t unix_now, std::stop_token stop) {
  if (!endpoints.configured()) {
    return std::unexpected(std::string(kNotSetUp));
  }
  // Taken before the request is sent, since the order of starts decides which list stays.
  const std::uint64_t ticket = cache.begin_fetch();
  const std::string url = scores_url(endpoints, unix_now);
  auto agent = server::http_agent(endpoints, std::move(stop));
  if (!agent) {
    return std::unexpected(agent.error());
  }
  // One byte past the cap, kept rather than failed: a plain cap would count
  // as a transport failure and move on to the next candidate.
  server::Request request;
  request.max_body_bytes = kMaxScoreFileBytes + 1;
  request.keep_body_prefix = true;
  const server::Outcome outcome = server::send_over_candidates(endpoints, *agent, url, request);
  // Asked before the error is interpreted, so a stop is not reported as a network failure.
  if (!outcome && agent->stopped()) {
    return std::unexpected(std::string(server::kStoppedText));
  }
  if (!outcome) {
    const server::RequestError& error = outcome.error();
    if (error.kind == server::RequestError::Kind::status &&
        (error.status() == 400 || error.status() == 404)) {
      return std::unexpected(std::string(kNoScores));
    }
    return std::unexpected(server::network_error_text(error));
  }
  if (outcome->body.size() > kMaxScoreFileBytes) {
    return std::unexpected(std::string(kUnreadable));
  }
  const auto file = scores::read_score_file(outcome->body);
  if (!file) {
    return std::unexpected(std::string(kUnreadable));
  }
  ScoreList list{scores::matches_from(file->matches), file->updated_at};
  (void)cache.store(ticket, list);
  // The caller gets its own list even if the cache refused it in favour of a later fetch.
  return list;
}

}  // namespace swaylet_desktop::score_feed
