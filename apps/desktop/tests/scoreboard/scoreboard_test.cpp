/*
 * Runs the app against a fake score server and checks the scoreboard commands: their replies, the
 * stored settings, the requests that reach the server and the updates posted to the desktop.
 * Options are filled in before start(), while feature switches and the server's answers may change
 * as the app runs. Commands go through call(), whereas hang() writes the app state directly. The
 * cache's age follows a counter moved by advance(), but the poll, the waits and the timeouts use
 * real time. Tests that need a fetch in flight hold or slow the server's answer through a fault
 * hook.
 */
#include "scoreboard/scoreboard.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "commands.hpp"
#include "controller_fixture.hpp"
#include "storage_fixture.hpp"
#include "swaylet_core/features.hpp"

namespace {

namespace commands = swaylet_desktop::commands;
namespace controller = swaylet_desktop::controller;
namespace json = swaylet_core::json;
namespace scoreboard = swaylet_desktop::scoreboard;
namespace features = swaylet_core::features;
using swaylet_core::scores::ScoreboardSettings;
using test_support::HttpReply;
using test_support::HttpRequest;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The text a reply must carry after the server answers 500. It is compared whole, so a new wording
// in the app has to be changed here as well.
constexpr std::string_view kBusy = "Swaylet's server is busy. Try again in a minute.";

// Builds the JSON the fake server hands out, with one live match per id. Ids are pasted in
// unescaped, so they must not hold quotes or backslashes. Ids m1 and m2 with 77 give an updatedAt
// of 77 and two entries in that order; no ids give an empty array.
std::string score_file(const std::vector<std::string>& ids,
                       std::int64_t updated_at = 1'700'000'000) {
  std::string list;
  for (const std::string& id : ids) {
    // The comma goes before an entry, and only when the list already holds one, so the array never
    // ends in a comma that would make it invalid JSON.
    list += (list.empty() ? "" : ", ") + (R"({"id": ")" + id +
                                          R"(", "status": "live", "teams": [{"short": "IND"}, )"
                                          R"({"short": "AUS"}], "note": "on"})");
  }
  return R"({"updatedAt": )" + std::to_string(updated_at) + R"(, "matches": [)" + list + "]}";
}

// Polls until the condition holds or 10 s have passed.
template <typename Condition>
bool eventually(Condition condition) {
  // This is the real clock, not the fixture's counter, so time spent polling here does not age the
  // app's cache.
  const auto deadline = Clock::now() + 10s;
  while (!condition()) {
    // The deadline is looked at only after the condition has failed, so a condition that already
    // holds succeeds without any sleep.
    if (Clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Gives the controller fixture a fake server and a clock that stands still until a test moves it,
// so cache ages are exact however slow the machine is.
class ScoreboardTest : public test_support::ControllerTest {
 protected:
  // The base set-up runs first and the two options are replaced after it. A test can still
  // override them, as long as it does so before start().
  void SetUp() override {
    ControllerTest::SetUp();
    options.endpoints = storage.endpoints();
    // The callback captures the fixture and reads the counter at each call, so an advance() made
    // after start() is seen by the running app.
    options.monotonic_now = [this] {
      return Clock::time_point(Clock::duration(clock_ticks.load()));
    };
  }
  // The switches are global to the process. Without this reset, one test's choice would carry over
  // into the next.
  void TearDown() override {
    ControllerTest::TearDown();
    features::set_from({});
  }

  // Sends a command by name with JSON arguments, the way the page's calls arrive, so argument
  // parsing is tested too. The arguments must be valid JSON: the expectation only records a
  // failure, and the value is dereferenced right after it.
  commands::Reply call(std::string_view name, std::string_view arguments = "{}") {
    auto value = json::parse(arguments);
    EXPECT_TRUE(value.has_value()) << arguments;
    return commands::invoke(*app, name, *value);
  }
  void advance(Clock::duration by) { clock_ticks += by.count(); }
  // Returns a copy taken inside with_state, so the comparison afterwards does not touch state that
  // other threads may be changing.
  ScoreboardSettings board() {
    return app->shared().with_state([](controller::AppState& s) { return s.scoreboard; });
  }
  // Hangs a match without the save command, so there is no check of the id, no file write and no
  // refresh that would disturb a count of requests.
  void hang(std::string id) {
    app->shared().with_state([&](controller::AppState& s) { s.scoreboard.match_id = id; });
  }
  // Counts the work queued for the desktop's main thread. Worker threads add to the queue, hence
  // the lock. Tests compare two readings, because the poll may already have posted before the
  // first one.
  std::size_t posted() {
    std::lock_guard lock(desktop.mutex);
    return desktop.queued.size();
  }
  // Requests for the score file (the catalogue sync asks the same server).
  std::size_t relay_asks() {
    std::size_t count = 0;
    for (const HttpRequest& request : storage.relay_requests())
      count += request.target.find("/scores.json?") != std::string::npos ? 1 : 0;
    return count;
  }

  // Serves both the relay and the direct address, and records the requests to each separately.
  test_support::Storage storage;
  // Atomic because the app's worker threads read it while the test thread advances it. It holds
  // ticks of the steady clock and starts at one hour rather than zero.
  std::atomic<Clock::rep> clock_ticks{Clock::duration(1h).count()};
};

// Unknown designs, unknown places and malformed match ids do not fail a save: each bad field falls
// back to its default, which is no match, classic or right. Matching is exact, so "Gold" with a
// capital is unknown.
TEST_F(ScoreboardTest, SaveNormalisesWhatTheUserCannotHaveMeant) {
  start();
  features::set_from({{"scoreboard", true}});
  struct Case {
    std::string settings;
    ScoreboardSettings stored;
  };
  // 48 characters is the longest id accepted. The later row adds one more "a" to make 49, and the
  // id is dropped.
  const std::string longest(48, 'a');
  const std::vector<Case> cases = {
      {"{}", {std::nullopt, "classic", "right"}},
      {R"({"design": "Gold", "place": "Middle"})", {std::nullopt, "classic", "right"}},
      {R"({"design": "minimal", "place": "left", "matchId": "ind--aus-2"})",
       {"ind--aus-2", "minimal", "left"}},
      {R"({"design": "neon", "place": "middle", "matchId": ")" + longest + R"("})",
       {longest, "neon", "middle"}},
      {R"({"design": "sparkly", "place": "top", "matchId": ")" + longest + R"(a"})",
       {std::nullopt, "classic", "right"}},
      {R"({"matchId": "-ind"})", {std::nullopt, "classic", "right"}},
      {R"({"matchId": "ind-"})", {std::nullopt, "classic", "right"}},
      {R"({"matchId": "Ind-aus"})", {std::nullopt, "classic", "right"}},
      {R"({"matchId": "ind aus"})", {std::nullopt, "classic", "right"}},
      {R"({"matchId": ""})", {std::nullopt, "classic", "right"}},
      {R"({"matchId": null, "design": "classic"})", {std::nullopt, "classic", "right"}},
  };
  // The rows run in order on one app. After neon and middle have been stored, the next row's
  // unknown names give classic and right, which shows that a bad value falls back to the default
  // and not to the setting before it.
  for (const Case& c : cases) {
    auto reply = call("scoreboard_save", R"({"settings": )" + c.settings + "}");
    ASSERT_TRUE(reply.has_value()) << c.settings << ": " << reply.error();
    EXPECT_TRUE(reply->is_null());
    EXPECT_EQ(board(), c.stored) << c.settings;
  }
  // The last save is on disk.
  EXPECT_EQ(json::write_compact(*saved().find("scoreboard")),
            R"({"matchId":null,"design":"classic","place":"right"})");
  // A value of the wrong type is treated differently from an unknown name: a number for the design
  // refuses the whole command. Only the start of the message is fixed here, as the rest is the
  // parser's own wording.
  auto unreadable = call("scoreboard_save", R"({"settings": {"design": 5}})");
  ASSERT_FALSE(unreadable.has_value());
  EXPECT_THAT(unreadable.error(),
              ::testing::StartsWith("invalid args `settings` for command `scoreboard_save`: "));
}

// A refused save must leave no trace: the state in memory, the file on disk and the server's
// request log all stay as they were. Each row also asks for another match and another place, so a
// partial save would show up.
TEST_F(ScoreboardTest, ASwitchedOffDesignIsRefusedAndNothingChanges) {
  write_state(R"({"scoreboard": {"matchId": "m1", "design": "neon", "place": "left"}})");
  start();
  // Taken after start(), so anything the app writes to the file while starting is already part of
  // the comparison.
  const std::string file_before = test_support::read_file(options.paths.state_file);
  const ScoreboardSettings board_before{"m1", "neon", "left"};
  ASSERT_EQ(board(), board_before);  // a stored design loads without a switch check
  struct Case {
    std::map<std::string, json::Value> switches;
    std::string design;
  };
  const std::vector<Case> cases = {
      {{{"scoreboard", true}, {"scoreboard.gold", false}}, "gold"},
      {{{"scoreboard", true}, {"scoreboard.neon", false}}, "neon"},
      {{{"scoreboard", false}}, "gold"},
      {{}, "neon"},  // the board itself is off until the catalogue switches it on
  };
  for (const Case& c : cases) {
    features::set_from(c.switches);
    auto reply = call("scoreboard_save", R"({"settings": {"design": ")" + c.design +
                                             R"(", "place": "right", "matchId": "m2"}})");
    ASSERT_FALSE(reply.has_value()) << c.design;
    EXPECT_EQ(reply.error(), "That design isn't available right now.");
    EXPECT_EQ(board(), board_before);
    EXPECT_EQ(test_support::read_file(options.paths.state_file), file_before);
  }
  // An accepted save starts a refresh in the background. These two checks show that a refusal
  // returns before that point, so no worker is running and the server was not asked.
  EXPECT_TRUE(app->scores.refresh.idle());
  EXPECT_EQ(relay_asks(), 0u);
}

// Width is held to 160 to 520 and height to 80 to 640, then fractions go up to the next whole
// number. So 300.2 by 100.01 becomes 301 by 101, while 159.5 is first raised to 160. Huge values
// such as 1e300 are clamped before they become integers, which could not hold them.
TEST_F(ScoreboardTest, SizeIsClampedThenRoundedUp) {
  start();
  EXPECT_EQ(app->scores.board_size(), (scoreboard::BoardSize{320, 260}));
  struct Case {
    const char* arguments;
    scoreboard::BoardSize stored;
  };
  const Case cases[] = {
      {R"({"width": 0, "height": 0})", {160, 80}},
      {R"({"width": 1000, "height": 1000})", {520, 640}},
      {R"({"width": 300.2, "height": 100.01})", {301, 101}},
      {R"({"width": 159.5, "height": 80})", {160, 80}},
      {R"({"width": -1e300, "height": 1e300})", {160, 640}},
  };
  for (const Case& c : cases) {
    auto reply = call("scoreboard_size", c.arguments);
    ASSERT_TRUE(reply.has_value()) << c.arguments;
    EXPECT_EQ(app->scores.board_size(), c.stored) << c.arguments;
  }
  // A width that is not a number refuses the command, and the size from the last good row stays in
  // place.
  EXPECT_FALSE(call("scoreboard_size", R"({"width": "wide", "height": 1})").has_value());
  EXPECT_EQ(app->scores.board_size(), (scoreboard::BoardSize{160, 640}));
}

// A fetched list is reused while it is younger than five seconds. At 4.9 s the second call is
// answered from the cache and the count stays at one; 100 ms later the age is exactly 5 s, which
// already counts as old, and the server is asked again.
TEST_F(ScoreboardTest, GetServesTheCacheForFiveSecondsAndThenAsksAgain) {
  storage.set_scores(score_file({"m1", "m2"}, 77));
  write_state(R"({"scoreboard": {"matchId": "m2", "design": "minimal"}})");
  start();
  auto first = call("scoreboard_get");
  ASSERT_TRUE(first.has_value()) << first.error();
  // The stored state names no place, so the reply fills in the default, right.
  EXPECT_EQ(json::write_compact(*first->find("settings")),
            R"({"matchId":"m2","design":"minimal","place":"right"})");
  ASSERT_EQ(first->find("matches")->as_array().size(), 2u);
  EXPECT_EQ(first->find("matches")->as_array()[1].find("id")->as_string(), "m2");
  EXPECT_EQ(first->find("updatedAt")->as_u64(), 77u);
  EXPECT_TRUE(first->find("error")->is_null());
  std::vector<std::string> keys;
  for (const auto& member : first->as_object())
    keys.push_back(member.key);
  // The order of the keys is part of the check, because the objects keep their members in the
  // order they were written.
  EXPECT_THAT(keys, ::testing::ElementsAre("settings", "matches", "updatedAt", "error"));

  advance(4900ms);
  ASSERT_TRUE(call("scoreboard_get").has_value());
  EXPECT_EQ(relay_asks(), 1u);
  advance(100ms);
  ASSERT_TRUE(call("scoreboard_get").has_value());
  EXPECT_EQ(relay_asks(), 2u);
  // Both requests carry the same number although the counter moved by five seconds between them,
  // so the value of t does not come from the fixture's monotonic clock.
  for (const HttpRequest& request : storage.relay_requests()) {
    if (request.target.find("scores") != std::string::npos) {
      EXPECT_THAT(request.target, ::testing::EndsWith("/scores.json?t=1780000000"));
    }
  }
}

// The settings in a reply must be read after the fetch has ended. Read before it, they would give
// the page the old choice and undo on screen what the user saved in the meantime.
TEST_F(ScoreboardTest, GetAnswersTheSettingsSavedWhileItsFetchRan) {
  storage.set_scores(score_file({"m1", "m2"}));
  // The page's list is held on its way until the user's choice is stored.
  std::mutex mutex;
  std::condition_variable saved;
  bool released = false;
  // The hook runs on the server's side for each request. Requests other than the relay's score
  // file pass straight through; those wait for the flag and then get the normal answer, as
  // returning nullopt means no fault.
  storage.set_fault([&](bool relay, const HttpRequest& request) -> std::optional<HttpReply> {
    if (!relay || request.target.find("/scores.json?") == std::string::npos)
      return std::nullopt;
    std::unique_lock lock(mutex);
    // The predicate covers both a release that came before the wait and a spurious wake-up. The 10
    // s limit keeps a failed test from hanging for good.
    saved.wait_for(lock, 10s, [&] { return released; });
    return std::nullopt;
  });
  // Longer than the longest hold in the hook, so the client does not give up while its answer is
  // being held back.
  options.endpoints.request_timeout = 30s;
  features::set_from({{"scoreboard", true}, {"scoreboard.gold", true}});
  start();
  // The call blocks until the hook lets go, so it needs its own thread; the test thread has to be
  // free to save and release.
  auto reply = std::async(std::launch::async, [this] { return call("scoreboard_get"); });
  // Saving only after the request has arrived ensures the fetch is really under way, which is the
  // situation being tested.
  ASSERT_TRUE(eventually([&] { return relay_asks() >= 1; }));
  ASSERT_TRUE(call("scoreboard_save",
                   R"({"settings": {"matchId": "m2", "design": "gold", "place": "left"}})")
                  .has_value());
  {
    std::lock_guard lock(mutex);
    released = true;
  }
  saved.notify_all();
  ASSERT_EQ(reply.wait_for(10s), std::future_status::ready);
  const commands::Reply answer = reply.get();
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(json::write_compact(*answer->find("settings")),
            R"({"matchId":"m2","design":"gold","place":"left"})");
  EXPECT_EQ(answer->find("matches")->as_array().size(), 2u);
  // The save's own refresh still uses the hold above.
  EXPECT_TRUE(eventually([&] { return app->scores.refresh.idle(); }));
  storage.set_fault({});
}

// A failed fetch is reported to the page as an empty list with an error, yet the last good list
// stays cached for the board. A later good answer without the match replaces that list, and only
// then does the board go empty.
TEST_F(ScoreboardTest, AFailedFetchAnswersItsErrorWhileTheBoardKeepsTheHungMatch) {
  storage.set_scores(score_file({"m1", "m2"}, 77));
  start();
  EXPECT_TRUE(call("scoreboard_current")->is_null());  // nothing hung
  hang("m2");
  EXPECT_TRUE(call("scoreboard_current")->is_null());  // nothing fetched yet
  ASSERT_TRUE(call("scoreboard_get").has_value());

  // The hook ignores which address was asked, so relay and direct requests both get a 500 and
  // neither can rescue the fetch.
  storage.set_fault([](bool, const HttpRequest&) { return std::optional(HttpReply(500)); });
  // Six seconds is past the five for which the cache is reused, so the next call must go to the
  // server.
  advance(6s);
  // Capturing the output keeps anything logged about the expected failure out of the test log; the
  // text itself is not checked.
  testing::internal::CaptureStderr();
  auto failed = call("scoreboard_get");
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(failed.has_value());
  EXPECT_TRUE(failed->find("matches")->as_array().empty());
  EXPECT_EQ(failed->find("updatedAt")->as_u64(), 0u);
  EXPECT_EQ(failed->find("error")->as_string(), kBusy);

  // The time is still 77, from the list fetched before the failure, not the 0 the failed reply
  // carried.
  auto current = call("scoreboard_current");
  ASSERT_TRUE(current.has_value());
  ASSERT_TRUE(current->is_object());
  EXPECT_EQ(current->find("match")->find("id")->as_string(), "m2");
  EXPECT_EQ(current->find("design")->as_string(), "classic");
  EXPECT_EQ(current->find("updatedAt")->as_u64(), 77u);
  std::vector<std::string> keys;
  for (const auto& member : current->as_object())
    keys.push_back(member.key);
  EXPECT_THAT(keys, ::testing::ElementsAre("match", "design", "updatedAt"));

  // The feed drops the match: the board has nothing to show.
  storage.set_fault({});
  storage.set_scores(score_file({"m1"}, 78));
  advance(6s);
  ASSERT_TRUE(call("scoreboard_get").has_value());
  EXPECT_TRUE(call("scoreboard_current")->is_null());
}

// With empty endpoints the command still succeeds as a command; the problem is told in its error
// field, and no request is sent.
TEST_F(ScoreboardTest, WithoutAHostTheReplyCarriesNotSetUp) {
  options.endpoints = server::Endpoints{};
  start();
  auto reply = call("scoreboard_get");
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->find("error")->as_string(), "not set up");
  EXPECT_TRUE(storage.relay_requests().empty());
}

// Each round of the poll posts a board update, but it asks the server only when a match is hung
// and the switch is on. The three stages turn on neither, one and then both conditions' worth of
// work, using the same running poll.
TEST_F(ScoreboardTest, ThePollFetchesOnlyForAHungMatchWithTheSwitchOnAndPostsEveryRound) {
  storage.set_scores(score_file({"m1"}));
  options.periods.scores = 50ms;
  features::set_from({{"scoreboard", true}});
  start();
  // No match hung: rounds post the board update and ask nothing.
  ASSERT_TRUE(eventually([&] { return posted() >= 3; }));
  EXPECT_EQ(relay_asks(), 0u);

  // A match hung but the feature off: still nothing asked.
  features::set_from({{"scoreboard", false}});
  hang("m1");
  const std::size_t before = posted();
  ASSERT_TRUE(eventually([&] { return posted() >= before + 3; }));
  EXPECT_EQ(relay_asks(), 0u);

  // Both: the poll fetches, and the board's cache follows.
  features::set_from({{"scoreboard", true}});
  // The fixture's clock never moves here, yet a second request arrives, so the poll does not wait
  // for the five seconds of cache reuse that scoreboard_get keeps to.
  ASSERT_TRUE(eventually([&] { return relay_asks() >= 2; }));
  EXPECT_TRUE(app->scores.cache.find("m1").has_value());
}

// Destroying the app must wake the resting poll thread. If it slept out its 10 s instead, the 5 s
// limit here would be passed.
TEST_F(ScoreboardTest, QuittingDoesNotWaitOutThePollsPeriod) {
  start();  // the poll rests its whole 10 s
  const auto begin = Clock::now();
  app.reset();
  EXPECT_LT(Clock::now() - begin, 5s);
}

// Giving up the threads must break off a transfer that is still receiving data. The body is over
// 100 bytes, so at one a second neither its end nor the 20 s timeout can explain an answer within
// 5 s.
TEST_F(ScoreboardTest, QuittingEndsAFetchThatTrickles) {
  // One byte a second, under a time limit far longer than the wait below.
  options.endpoints.request_timeout = 20s;
  storage.set_fault([](bool, const HttpRequest& request) {
    std::optional<HttpReply> reply;
    if (request.target.find("/scores.json?") != std::string::npos) {
      reply.emplace(200, score_file({"m1"}));
      reply->byte_interval = 1s;
    }
    return reply;
  });
  start();
  auto reply = std::async(std::launch::async, [this] { return call("scoreboard_get"); });
  ASSERT_TRUE(eventually([&] { return relay_asks() == 1; }));
  // Called only once the request has reached the server, so it interrupts a running transfer
  // rather than one that has not begun.
  app->threads.abandon();
  ASSERT_EQ(reply.wait_for(5s), std::future_status::ready);
  const commands::Reply answer = reply.get();
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(answer->find("error")->as_string(), server::kStoppedText);
  EXPECT_TRUE(answer->find("matches")->as_array().empty());
  // A cut-off body must not be stored as if it were a list.
  EXPECT_FALSE(app->scores.cache.find("m1").has_value());
  // The direct address was not tried after the relay was given up.
  for (const HttpRequest& request : storage.backend_requests())
    EXPECT_EQ(request.target.find("/scores.json?"), std::string::npos) << request.target;
}

// Saves that come while a refresh is running are gathered into one further round. With ten saves
// the server sees at most two requests, and the last of them comes after the last save, so no
// choice is left without a refresh.
TEST_F(ScoreboardTest, ABurstOfSavesRunsOneRefreshAtATimeAndEndsWithAnUpdateAfterTheLast) {
  storage.set_scores(score_file({"m1"}));
  // The first refresh's answer is held until every save is in, so the burst
  // always lands while a refresh runs, however slow the saves are.
  std::mutex mutex;
  std::condition_variable saves_done;
  bool released = false;
  // Written by the hook and read at the end under the same mutex, because requests arrive on the
  // server's thread.
  std::vector<Clock::time_point> asked;
  storage.set_fault([&](bool relay, const HttpRequest& request) -> std::optional<HttpReply> {
    if (!relay || request.target.find("/scores.json?") == std::string::npos)
      return std::nullopt;
    std::unique_lock lock(mutex);
    asked.push_back(Clock::now());
    saves_done.wait_for(lock, 10s, [&] { return released; });
    return std::nullopt;
  });
  options.endpoints.request_timeout = 30s;
  start();
  Clock::time_point last_save;
  for (int i = 0; i < 10; ++i) {
    const std::string design = i % 2 ? "minimal" : "classic";
    // Taken before the call, as the refresh may ask the server before the save has returned to the
    // test.
    last_save = Clock::now();
    ASSERT_TRUE(
        call("scoreboard_save", R"({"settings": {"matchId": "m1", "design": ")" + design + R"("}})")
            .has_value());
  }
  // Counted before the hold is released, so the growth checked at the end comes from after the
  // last save.
  const std::size_t posts_before = posted();
  {
    std::lock_guard lock(mutex);
    released = true;
  }
  saves_done.notify_all();
  ASSERT_TRUE(eventually([&] { return app->scores.refresh.idle(); }));
  std::lock_guard lock(mutex);
  // The round that was running when the saves came, and one more for all of
  // them (or a single round when the worker woke only after the last save);
  // a thread for each save would have asked ten times.
  EXPECT_GE(asked.size(), 1u);
  EXPECT_LE(asked.size(), 2u);
  // At i = 9 the design is minimal, so the final state below also shows that the last save won.
  EXPECT_GT(asked.back(), last_save);
  EXPECT_GT(posted(), posts_before);
  EXPECT_EQ(board().design, "minimal");
}

}  // namespace
