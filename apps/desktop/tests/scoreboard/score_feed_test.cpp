/*
 * Checks how the score list is fetched over HTTP, parsed and cached. A fetch asks the relay first
 * and moves on to the storage server only after certain failures; a readable list goes to the
 * caller and into the cache. The fetch tests run against local servers that serve a chosen file or
 * a chosen fault, then look at the outcome, the cache and the requests each server received. The
 * cache tests skip the network: they take a number from begin_fetch, pass it to store, and move a
 * clock by hand to test freshness.
 */
#include "scoreboard/score_feed.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "storage_fixture.hpp"

namespace {

namespace score_feed = swaylet_desktop::score_feed;
using score_feed::Clock;
using score_feed::ScoreCache;
using score_feed::ScoreList;
using test_support::HttpReply;
using test_support::HttpRequest;
using test_support::Storage;

// Passed to each fetch as the current time and expected back in the query of the request. It
// differs from the updatedAt values in the files, so a mix-up of the two would show.
constexpr std::int64_t kNow = 1'780'000'000;
constexpr std::string_view kBusy = "Swaylet's server is busy. Try again in a minute.";
constexpr std::string_view kConnect =
    "Swaylet couldn't connect. Check your internet, or try another Wi-Fi.";

// The id and status are pasted into the JSON without escaping, so they must not contain quotes or
// backslashes.
std::string match_entry(const std::string& id, const std::string& status = "live") {
  return R"({"id": ")" + id + R"(", "status": ")" + status +
         R"(", "teams": [{"short": "IND"}, {"short": "AUS"}], "note": "on"})";
}

// Joins the entries in the order given; an empty list of ids yields an empty matches array.
std::string score_file(const std::vector<std::string>& ids,
                       std::int64_t updated_at = 1'700'000'000) {
  std::string list;
  for (const std::string& id : ids)
    list += (list.empty() ? "" : ", ") + match_entry(id);
  return R"({"updatedAt": )" + std::to_string(updated_at) + R"(, "matches": [)" + list + "]}";
}

std::vector<std::string> ids_of(const ScoreList& list) {
  std::vector<std::string> ids;
  for (const auto& m : list.matches)
    ids.push_back(m.id);
  return ids;
}

// A monotonic clock the test moves by hand.
struct TestClock {
  Clock::time_point now = Clock::time_point(std::chrono::hours(100));
  // The returned function keeps a pointer to this object, so the clock must outlive the cache that
  // reads it and must not be copied or moved in the meantime.
  std::function<Clock::time_point()> reader() {
    return [this] { return now; };
  }
};

class ScoreFetch : public ::testing::Test {
 protected:
  score_feed::FetchOutcome fetch() {
    return score_feed::fetch_scores(storage.endpoints(), cache, kNow);
  }
  // The cached list as fresh copies see it (the clock never moves here).
  std::optional<ScoreList> cached() const { return cache.fresh(); }

  Storage storage;
  // Declared before cache, because members are built in this order and destroyed in reverse: the
  // reader stays valid for the cache's whole life.
  TestClock clock;
  ScoreCache cache{clock.reader()};
};

TEST_F(ScoreFetch, ReadsTheFileThroughTheRelayWithTheSecondInTheQuery) {
  storage.set_scores(score_file({"b-match", "a-match"}));
  const auto outcome = fetch();
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  // The ids are deliberately not in alphabetical order, which shows that the file's order is kept.
  EXPECT_EQ(ids_of(*outcome), (std::vector<std::string>{"b-match", "a-match"}));
  EXPECT_EQ(outcome->updated_at, 1'700'000'000);
  EXPECT_EQ(cached(), *outcome);
  const auto relay = storage.relay_requests();
  ASSERT_EQ(relay.size(), 1u);
  EXPECT_EQ(relay[0].target, "/swaylet-api/storage/v1/object/public/swaylet-packs/scores.json?t=" +
                                 std::to_string(kNow));
  EXPECT_TRUE(storage.backend_requests().empty());
}

TEST_F(ScoreFetch, AFileWithoutUpdatedAtGivesZero) {
  storage.set_scores(R"({"matches": [)" + match_entry("m1") + "]}");
  const auto outcome = fetch();
  ASSERT_TRUE(outcome.has_value());
  // A missing time does not make the file unreadable; the matches are still returned, with zero as
  // the time.
  EXPECT_EQ(outcome->updated_at, 0);
  EXPECT_EQ(outcome->matches.size(), 1u);
}

TEST_F(ScoreFetch, StatusesOfTheWalkMapToTheirTexts) {
  // One row describes the answer of each server and what the caller should get. backend_asked
  // tells whether the relay's status lets the walk go on: 404 and 503 do, while 400, 401 and 500
  // settle the outcome at once.
  struct Case {
    std::string what;
    int relay_status;
    std::optional<int> backend_status;  // none: the file is served
    std::string expected;               // empty: success
    bool backend_asked;
  };
  // When the storage server is asked, its answer decides. A 404 at the relay followed by a 502
  // therefore reports a busy server, not missing scores. Statuses 400 and 404 mean no scores, 500
  // and 502 mean busy, and 401 and 403 appear in the sentence itself.
  const std::vector<Case> cases = {
      {"404 then 404", 404, 404, "no_scores", true},
      {"400 at the relay", 400, std::nullopt, "no_scores", false},
      {"500 at the relay ends the walk", 500, std::nullopt, std::string(kBusy), false},
      {"503 moves on to the storage's answer", 503, std::nullopt, "", true},
      {"404 then 400", 404, 400, "no_scores", true},
      {"404 then 403", 404, 403, "Swaylet's server couldn't answer that (403). Try again later.",
       true},
      {"404 then 502", 404, 502, std::string(kBusy), true},
      {"401 at the relay", 401, std::nullopt,
       "Swaylet's server couldn't answer that (401). Try again later.", false},
  };
  for (const Case& c : cases) {
    // A new server and a new cache for each row keep request counts and cached lists from carrying
    // over to the next.
    Storage server;
    server.set_scores(score_file({"m1"}));
    server.set_fault([&c](bool relay, const HttpRequest&) -> std::optional<HttpReply> {
      if (relay)
        return HttpReply(c.relay_status);
      if (c.backend_status)
        return HttpReply(*c.backend_status);
      // Returning no reply lets the server send the file set above, which is how the 503 row ends
      // in success.
      return std::nullopt;
    });
    ScoreCache fresh_cache;
    testing::internal::CaptureStderr();
    const auto outcome = score_feed::fetch_scores(server.endpoints(), fresh_cache, kNow);
    const std::string said = testing::internal::GetCapturedStderr();
    if (c.expected.empty()) {
      ASSERT_TRUE(outcome.has_value()) << c.what << ": " << outcome.error();
      EXPECT_EQ(outcome->matches.size(), 1u) << c.what;
    } else {
      ASSERT_FALSE(outcome.has_value()) << c.what;
      EXPECT_EQ(outcome.error(), c.expected) << c.what;
      EXPECT_FALSE(fresh_cache.fresh().has_value()) << c.what;
    }
    // Exactly one request shows that a failed relay is not tried a second time.
    EXPECT_EQ(server.relay_requests().size(), 1u) << c.what;
    const auto backend = server.backend_requests();
    ASSERT_EQ(backend.size(), c.backend_asked ? 1u : 0u) << c.what;
    if (c.backend_asked) {
      EXPECT_EQ(backend[0].target,
                "/storage/v1/object/public/swaylet-packs/scores.json?t=" + std::to_string(kNow))
          << c.what;
    }
    // This holds for the successful row too: the relay's failure is printed even when the storage
    // server then answers.
    EXPECT_NE(said.find("[swaylet] "), std::string::npos) << c.what;
  }
}

TEST(ScoreFetchOffline, NothingListeningGivesTheConnectSentenceAfterTwoLines) {
  auto gone = std::make_unique<Storage>();
  // The addresses are taken while the servers run and used after they are destroyed, so the
  // connections have nothing to reach.
  const auto endpoints = gone->endpoints();
  gone.reset();
  ScoreCache cache;
  testing::internal::CaptureStderr();
  const auto outcome = score_feed::fetch_scores(endpoints, cache, kNow);
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), kConnect);
  const std::string relay_line =
      "[swaylet] " + endpoints.relay_base +
      "/storage/v1/object/public/swaylet-packs/scores.json?t=" + std::to_string(kNow) + ": ";
  const std::string backend_line =
      "[swaylet] " + endpoints.backend_origin +
      "/storage/v1/object/public/swaylet-packs/scores.json?t=" + std::to_string(kNow) + ": ";
  // rfind with position 0 matches only at the very start, so the relay's line must come first. The
  // search below includes the line break, so the storage server's line must start a line of its
  // own.
  EXPECT_EQ(said.rfind(relay_line, 0), 0u) << said;
  EXPECT_NE(said.find("\n" + backend_line), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
}

TEST(ScoreFetchOffline, WithoutAHostNothingIsSent) {
  Storage storage;
  server::Endpoints endpoints = storage.endpoints();
  // The relay's address is still set, yet nothing may be sent to it: without the storage server's
  // origin the feed counts as not set up.
  endpoints.backend_origin.clear();
  ScoreCache cache;
  const auto outcome = score_feed::fetch_scores(endpoints, cache, kNow);
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), "not set up");
  EXPECT_TRUE(storage.relay_requests().empty());
  EXPECT_TRUE(storage.backend_requests().empty());
  EXPECT_EQ(score_feed::fetch_scores(server::Endpoints{}, cache, kNow).error(), "not set up");
}

TEST_F(ScoreFetch, BadBodiesAreUnreadableAndLeaveTheCache) {
  // Bodies of megabytes: the fixture's one-second limit is for the faults of
  // other tests, and a busy machine can take longer over them.
  server::Endpoints roomy = storage.endpoints();
  roomy.request_timeout = std::chrono::seconds(30);
  // Hides the fixture's fetch, so the calls below use the longer time limit.
  const auto fetch = [&] { return score_feed::fetch_scores(roomy, cache, kNow); };
  storage.set_scores(score_file({"kept"}));
  ASSERT_TRUE(fetch().has_value());
  // A body of exactly the cap still reads; one byte more does not.
  std::string at_cap = score_file({"at-cap"});
  // Padding with spaces changes the size without changing the meaning, since JSON allows white
  // space after the value. That puts the body exactly on the limit, and one more space puts it
  // over.
  at_cap.resize(score_feed::kMaxScoreFileBytes, ' ');
  storage.set_scores(at_cap);
  const auto fits = fetch();
  ASSERT_TRUE(fits.has_value()) << fits.error();
  EXPECT_EQ(ids_of(*fits), std::vector<std::string>{"at-cap"});

  const std::vector<std::pair<std::string, std::string>> bodies = {
      {"past the cap", at_cap + " "},
      {"far past the cap", std::string(3 * score_feed::kMaxScoreFileBytes, '[')},
      {"not JSON", "<html>Not here</html>"},
      {"the wrong shape", R"({"matches": null})"},
      {"empty", ""},
  };
  for (const auto& [what, body] : bodies) {
    storage.set_scores(body);
    testing::internal::CaptureStderr();
    const auto outcome = fetch();
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(outcome.has_value()) << what;
    EXPECT_EQ(outcome.error(), "unreadable") << what;
    // The list cached by the last good fetch must survive each bad body. The test clock stands
    // still, so the list cannot expire however long the large bodies take.
    EXPECT_EQ(ids_of(*cached()), std::vector<std::string>{"at-cap"}) << what;
    EXPECT_EQ(said, "") << what;
  }
  // The cap ends each read at the first candidate: no second request.
  EXPECT_TRUE(storage.backend_requests().empty());
}

TEST(ScoreCacheFreshness, FreshForUnderFiveWholeSeconds) {
  TestClock clock;
  ScoreCache cache(clock.reader());
  EXPECT_FALSE(cache.fresh().has_value());
  const Clock::time_point stored = clock.now;
  // A list without matches still counts as stored, so fresh() must return it rather than treat it
  // as nothing.
  ASSERT_TRUE(cache.store(cache.begin_fetch(), ScoreList{{}, 7}));
  struct Case {
    std::chrono::milliseconds after;
    bool fresh;
  };
  // The limit itself is excluded: 4,900 ms is fresh and 5,000 ms is not. The negative step puts
  // the clock before the time of storing, and the list still counts as fresh.
  for (const Case c :
       {Case{std::chrono::milliseconds(0), true}, Case{std::chrono::milliseconds(4'900), true},
        Case{std::chrono::milliseconds(5'000), false},
        Case{std::chrono::milliseconds(60'000), false},
        Case{std::chrono::milliseconds(-3'000), true}}) {
    clock.now = stored + c.after;
    EXPECT_EQ(cache.fresh().has_value(), c.fresh) << c.after.count() << " ms";
  }
}

// Order is decided by the numbers from begin_fetch, not by updated_at or by which answer arrives
// first. The last step shows it: the third request replaces a list dated 200 with one dated 100.
TEST(ScoreCacheOrder, AnAnswerToAnOlderRequestDoesNotReplaceANewerOne) {
  ScoreCache cache;
  const ScoreList older{{}, 100};
  const ScoreList newer{{}, 200};
  const std::uint64_t first = cache.begin_fetch();
  const std::uint64_t second = cache.begin_fetch();
  EXPECT_TRUE(cache.store(second, newer));
  EXPECT_FALSE(cache.store(first, older));
  EXPECT_EQ(cache.fresh()->updated_at, 200);
  // A request started after the stored one replaces it.
  const std::uint64_t third = cache.begin_fetch();
  EXPECT_TRUE(cache.store(third, older));
  EXPECT_EQ(cache.fresh()->updated_at, 100);
}

TEST_F(ScoreFetch, ASlowOlderFetchStillAnswersItsCallerButKeepsTheNewerList) {
  // Two servers, so the later request can finish first: the slow one holds
  // its answer until the quick one has stored.
  Storage slow_server;
  std::atomic<bool> asked{false};
  slow_server.set_fault([&](bool, const HttpRequest&) -> std::optional<HttpReply> {
    asked = true;
    HttpReply slow(200, score_file({"old"}, 1));
    // Long enough for the quick fetch to finish first, yet below the fixture's one-second request
    // limit, so the slow fetch still succeeds.
    slow.delay = std::chrono::milliseconds(500);
    return slow;
  });
  storage.set_scores(score_file({"new"}, 2));
  std::optional<score_feed::FetchOutcome> slow;
  std::thread first([&] { slow = score_feed::fetch_scores(slow_server.endpoints(), cache, kNow); });
  // Waits until the slow server has its request, so the quick fetch is certain to be the later of
  // the two.
  while (!asked.load())
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const auto quick = fetch();
  // The thread writes slow, so it must be joined before the result is read.
  first.join();
  ASSERT_TRUE(quick.has_value());
  EXPECT_EQ(quick->updated_at, 2);
  ASSERT_TRUE(slow.has_value() && slow->has_value());
  EXPECT_EQ((*slow)->updated_at, 1);
  EXPECT_EQ(ids_of(**slow), std::vector<std::string>{"old"});
  EXPECT_EQ(cached()->updated_at, 2);
}

TEST(ScoreCacheFind, FirstMatchWithTheIdAndTheListsTime) {
  ScoreCache cache;
  EXPECT_FALSE(cache.find("m1").has_value());
  ScoreList list;
  list.updated_at = 42;
  list.matches.resize(2);
  list.matches[0].id = "m1";
  list.matches[0].title = "first";
  list.matches[1].id = "m2";
  ASSERT_TRUE(cache.store(cache.begin_fetch(), list));
  const auto found = cache.find("m1");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->first.title, "first");
  EXPECT_EQ(found->second, 42);
  // Ids are compared with their case, so "M1" does not find "m1".
  EXPECT_FALSE(cache.find("M1").has_value());
  EXPECT_FALSE(cache.find("m3").has_value());
}

}  // namespace
