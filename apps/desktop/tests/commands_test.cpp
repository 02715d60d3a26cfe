/*
 * Calls the app's commands by name with JSON arguments and checks the replies, the exact error
 * texts and what changed in the app. The fixture sets up a controller over a fake overlay and a
 * fake desktop, with its files in a temporary folder. Each reply is either a JSON value or an
 * error string. Work that a command sends to the main thread from another thread waits in the fake
 * desktop's queue until the test calls run_posted, so a test can decide when it runs, or that it
 * never does.
 */
#include "commands.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "app_fakes.hpp"
#include "controller.hpp"
#include "swaylet_core/features.hpp"

namespace {

namespace commands = swaylet_desktop::commands;
namespace controller = swaylet_desktop::controller;
namespace json = swaylet_core::json;

json::Value args(std::string_view text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value.has_value()) << text;
  return *value;
}

// Each test gets a freshly set up app, so preferences and logged calls don't pass from one test to
// the next.
class CommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep runs at the same time, and tests within a run, out
    // of each other's folders.
    home = std::filesystem::temp_directory_path() /
           ("swaylet-commands-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what a run that ended early may have left under the same name, so setup doesn't read
    // old preferences.
    std::filesystem::remove_all(home);
    auto paths = swaylet_desktop::app_paths(std::nullopt, home.string());
    options.paths = *paths;
    options.version = "0.1.11";
    // Points into the test's folder, so the result doesn't depend on the computer's own id.
    options.machine_id_file = home / "machine-id";
    // Hours are far longer than a test takes, so work that repeats on these periods doesn't come
    // due halfway through one.
    options.periods = {std::chrono::hours(1), std::chrono::hours(1), std::chrono::hours(1),
                       std::chrono::hours(1), std::chrono::hours(1)};
    app = std::make_unique<controller::App>(overlay, desktop, swaylet_desktop::builtin_charms(),
                                            options);
    ASSERT_TRUE(controller::setup(*app).has_value());
  }
  void TearDown() override {
    // The app goes first, while its folder and the fakes it was given are still there.
    app.reset();
    std::filesystem::remove_all(home);
  }

  // Leaving out the arguments sends an empty object, which suits commands that take none.
  commands::Reply call(std::string_view name, std::string_view arguments = "{}") {
    return commands::invoke(*app, name, args(arguments));
  }

  std::filesystem::path home;
  controller::AppOptions options;
  test_support::FakeOverlay overlay;
  test_support::FakeDesktop desktop;
  // Declared after the fakes, which it was given at construction, so it is also destroyed before
  // them.
  std::unique_ptr<controller::App> app;
};

// The error is the whole text, compared for equality, so a change of wording or spacing fails its
// row.
struct TextRow {
  const char* command;
  const char* arguments;
  const char* error;
};

// The rows cover the stages at which a call can be refused: no such name, a key missing, a value
// of the wrong type or with a field missing, and last the command's own refusal, such as "unknown
// size". Names are matched with case and blanks, so "select_charm " is not found, and its error
// keeps the blank and shows two spaces.
TEST_F(CommandsTest, TheDispatcherWordsRefusedCallsAsTheShellDoes) {
  const TextRow rows[] = {
      {"Select_charm", R"({"id": "lucky-star"})", "Command Select_charm not found"},
      {"select_charm ", R"({"id": "lucky-star"})", "Command select_charm  not found"},
      {"preview_appearance", R"({"sizeScale": 1.5, "opacity": 1})",
       "command preview_appearance missing required key cordScale"},
      {"preview_appearance", R"({"sizeScale": "big", "cordScale": 1, "opacity": 1})",
       "invalid args `sizeScale` for command `preview_appearance`: invalid type: string \"big\", "
       "expected f32"},
      {"select_charm", R"({"id": 5})",
       "invalid args `id` for command `select_charm`: invalid type: integer `5`, expected a "
       "string"},
      {"select_charm", R"({"id": "nothing-here"})", "unknown"},
      {"set_size", R"({"key": "Large"})", "unknown size"},
      {"rotation_pause", R"({"paused": "yes"})",
       "invalid args `paused` for command `rotation_pause`: invalid type: string \"yes\", "
       "expected a boolean"},
      {"rotation_start", R"({"request": {}})",
       "invalid args `request` for command `rotation_start`: missing field `every`"},
      {"buddy_answer", R"({"serial": 3})", "command buddy_answer missing required key answer"},
  };
  for (const TextRow& row : rows) {
    auto reply = call(row.command, row.arguments);
    // Stops the test on a reply that succeeded, as such a reply has no error to read.
    ASSERT_FALSE(reply.has_value()) << row.command;
    EXPECT_EQ(reply.error(), row.error) << row.command << " " << row.arguments;
  }
}

TEST_F(CommandsTest, EveryCommandOfTheTableIsThereOnceWithItsKind) {
  std::set<std::string_view> names;
  // insert reports false for a name already in the set, so a command listed twice is named in the
  // failure.
  for (const auto& command : commands::table())
    EXPECT_TRUE(names.insert(command.name).second) << command.name;
  // The exact number has to be raised or lowered along with the table.
  EXPECT_EQ(names.size(), 69u);
  // These run as tasks away from the main thread. One moved to the main thread by mistake would
  // hold up everything else there while it works or waits.
  for (std::string_view task :
       {"check_for_new_charms", "open_gallery", "fun_show", "clock_action", "saying_close",
        "buddy_call", "quick_add_more", "quick_add_close", "greeting_now", "festival_now",
        "scoreboard_get", "save_share_card", "make_photo_charm", "save_share_image"})
    EXPECT_EQ(commands::find(task)->runs, commands::Runs::task) << task;
  // Sample pictures wait behind the other commands.
  EXPECT_EQ(commands::find("charm_prompt_image")->runs, commands::Runs::background_task);
  EXPECT_EQ(commands::find("get_settings")->runs, commands::Runs::inline_on_main);
}

TEST_F(CommandsTest, FeaturesWithoutACatalogueLeaveOnlyCreateAndTimerPagesOn) {
  // The switches belong to the process and not to the app, so the test sets its own starting
  // point.
  swaylet_core::features::set_from({});
  auto reply = call("features_get");
  ASSERT_TRUE(reply.has_value());
  const json::Value* on = reply->find("on");
  ASSERT_NE(on, nullptr);
  // A feature that is off is still listed, with false; the reply always holds the full set of
  // keys.
  EXPECT_EQ(on->as_object().size(), 29u);
  for (const auto& [key, expected] : {std::pair{"create", true},
                                      {"timer", true},
                                      {"greetings", false},
                                      {"buddy", false},
                                      {"fun", false},
                                      {"fun.flames", false},
                                      {"scoreboard", false},
                                      {"scoreboard.neon", false}})
    EXPECT_EQ(on->find(key)->as_bool(), expected) << key;

  // "fun.flames" has no entry of its own and follows "fun", while the entry for "fun.dice" wins
  // over its parent.
  swaylet_core::features::set_from({{"fun", json::Value(true)}, {"fun.dice", json::Value(false)}});
  // The reply must outlive the pointer into it.
  auto switched = call("features_get");
  ASSERT_TRUE(switched.has_value());
  on = switched->find("on");
  EXPECT_TRUE(on->find("fun.flames")->as_bool());
  EXPECT_FALSE(on->find("fun.dice")->as_bool());
  // Puts the empty set back for the tests that run after this one in the same process.
  swaylet_core::features::set_from({});
}

TEST_F(CommandsTest, ExtraKeysAreIgnoredAndAFailedReadChangesNothing) {
  ASSERT_TRUE(call("select_charm", R"({"id": "lucky-star", "extra": [1]})").has_value());
  overlay.calls.clear();
  // sizeScale alone is valid, but cordScale is missing. All arguments must be read before the
  // first one is applied, or the overlay would be left half changed.
  ASSERT_FALSE(call("preview_appearance", R"({"sizeScale": 2})").has_value());
  EXPECT_TRUE(overlay.calls.empty());
}

TEST_F(CommandsTest, PreviewLimitsItsValuesAndStoresNothing) {
  auto before = app->shared().snapshot();
  ASSERT_TRUE(call("preview_appearance", R"({"sizeScale": 5, "cordScale": 0, "opacity": 0})"));
  // Each value is brought to the nearest end of its range: size 5 becomes 2.6, cord 0 becomes 0.1
  // and opacity 0 becomes 0.3.
  EXPECT_EQ(overlay.scale, std::make_pair(2.6f, 0.1f));
  EXPECT_EQ(overlay.opacity, 0.3f);
  // Compares the whole state, so a preview that slipped into any preference would show here.
  EXPECT_EQ(app->shared().snapshot(), before);
}

TEST_F(CommandsTest, SettingsReplyCarriesItsKeysInOrder) {
  auto reply = call("get_settings");
  ASSERT_TRUE(reply.has_value());
  std::vector<std::string> keys;
  // A JSON object here is a list of members in the order they were added, so the keys can be
  // checked by position.
  for (const auto& member : reply->as_object())
    keys.push_back(member.key);
  EXPECT_THAT(keys, ::testing::ElementsAre("preferences", "size", "sizes", "systemReducedMotion",
                                           "shortcutErrors", "version", "updateStatus", "language",
                                           "systemLanguage", "languages"));
  // Compared as written text, which fixes the order of the sizes and of the keys within each one.
  EXPECT_EQ(json::write_compact(*reply->find("sizes")),
            R"([{"key":"small","label":"Small"},{"key":"medium","label":"Medium"},)"
            R"({"key":"large","label":"Large"},{"key":"extra-large","label":"Extra large"}])");
  EXPECT_EQ(json::write_compact(*reply->find("updateStatus")), R"({"state":"notConfigured"})");
  EXPECT_EQ(json::write_compact(*reply->find("languages")), R"([["en","English"]])");
  EXPECT_EQ(reply->find("version")->as_string(), "0.1.11");
  EXPECT_EQ(reply->find("language")->as_string(), "en");
  EXPECT_EQ(reply->find("systemLanguage")->as_string(), "en");
  // The country is taken from the fake desktop's locale, not from a preference.
  EXPECT_EQ(json::write_compact(*call("shop_region")), R"({"country":"IN"})");
  EXPECT_EQ(call("get_language")->as_string(), "en");
}

TEST_F(CommandsTest, SystemLanguageAndCountryComeFromTheLocaleByTheSharedRules) {
  struct Case {
    const char* locale;
    const char* language;
    const char* country;
  };
  // Either separator and any case will do, and what follows "." or "@" is ignored. A language that
  // isn't known falls back to "en" without losing the country: "zh-Hans-CN" gives "en" and "CN".
  // "419" is an area number and not a two-letter country, so the country stays empty.
  const Case cases[] = {
      {"en_IN.UTF-8", "en", "IN"},
      {"ta_IN", "ta", "IN"},
      // Indonesian counts as Malay.
      {"id_ID.UTF-8", "ms", "ID"},
      {"HI-in", "hi", "IN"},
      // A script between language and country.
      {"zh-Hans-CN", "en", "CN"},
      {"sr_RS@latin", "en", "RS"},
      {"es-419", "en", ""},
      {"C", "en", ""},
      {"", "en", ""},
  };
  for (const Case& c : cases) {
    // Changed while the app is running: the locale is read afresh on each call, not kept from
    // setup.
    desktop.locale = c.locale;
    auto reply = call("get_settings");
    ASSERT_TRUE(reply.has_value()) << c.locale;
    EXPECT_EQ(reply->find("systemLanguage")->as_string(), c.language) << c.locale;
    EXPECT_EQ(call("shop_region")->find("country")->as_string(), c.country) << c.locale;
  }
}

TEST_F(CommandsTest, UpdateSettingsKeepsTheApplicationsBookkeeping) {
  // Written straight into the shared state, as the app does for itself, and not through a command.
  app->shared().with_state([](controller::AppState& s) {
    s.preferences.lucky_day = 20'000;
    s.preferences.step_aside_tip_shown = true;
    s.preferences.news_read = {"n1"};
    s.preferences.banner_closes = {{"b1", 2}};
  });
  // A page that loaded before those were written sends its older copy.
  auto reply = call("update_settings", R"({"preferences": {"volume": 0.25, "luckyDay": 1,
      "stepAsideTipShown": false, "newsRead": []}})");
  ASSERT_TRUE(reply.has_value());
  auto state = app->shared().snapshot();
  // The volume is the page's to change, so it is taken over; 0.25 is exact in a float, so plain
  // equality works.
  EXPECT_EQ(state.preferences.volume, 0.25f);
  // The page sent 1, and the app's own 20000 stays. Otherwise a page left open would undo what the
  // app has noted since.
  EXPECT_EQ(state.preferences.lucky_day, 20'000);
  EXPECT_TRUE(state.preferences.step_aside_tip_shown);
  EXPECT_EQ(state.preferences.news_read, std::vector<std::string>{"n1"});
  // The page left this key out altogether; a missing key must not reset the count to its default
  // either.
  EXPECT_EQ(state.preferences.banner_closes.at("b1"), 2);

  // Reset returns every key to its default, the bookkeeping included.
  ASSERT_TRUE(call("reset_settings").has_value());
  EXPECT_EQ(app->shared().snapshot().preferences, swaylet_core::settings::Preferences{});
}

TEST_F(CommandsTest, AnUnreadablePreferencesRecordIsRefusedAndNothingApplied) {
  overlay.calls.clear();
  // One value that can't be read refuses the whole record, so the settings are never applied in
  // part.
  auto reply = call("update_settings", R"({"preferences": {"motion": "sometimes"}})");
  ASSERT_FALSE(reply.has_value());
  EXPECT_THAT(reply.error(),
              ::testing::StartsWith("invalid args `preferences` for command `update_settings`: "));
  EXPECT_TRUE(overlay.calls.empty());

  // An empty record is the defaults, shortcuts registered again.
  desktop.hot_keys.clear();
  ASSERT_TRUE(call("update_settings", R"({"preferences": {}})").has_value());
  // Cleared just above, so these six are the default shortcuts registered by this one call.
  EXPECT_EQ(desktop.hot_keys.size(), 6u);
}

TEST_F(CommandsTest, SelectCharmAnswersBeforeTheOverlayChangesOffTheMainThread) {
  overlay.calls.clear();
  // The thread is joined before the overlay is looked at, so the command has surely returned and
  // the empty log is no matter of timing.
  std::thread([&] {
    auto reply = call("select_charm", R"({"id": "lucky-star"})");
    EXPECT_TRUE(reply.has_value() && reply->is_null());
  }).join();
  EXPECT_TRUE(overlay.calls.empty());
  // Now the test's thread acts as the main thread; only here does the charm change and the event
  // go out.
  desktop.run_posted();
  EXPECT_THAT(overlay.calls, ::testing::Contains("set_charm lucky-star"));
  EXPECT_EQ(desktop.event_names().back(), "charms-changed");
}

TEST_F(CommandsTest, ATaskWaitsForTheMainThreadsAnswerOrSaysWhyNot) {
  // What the main thread does with the posted work: runs it, throws it away unrun, or leaves it
  // lying until the task gives up.
  enum class MainThread { answers, drops, stays_busy };
  struct Case {
    MainThread main;
    commands::Reply expected;
  };
  const Case cases[] = {
      {MainThread::answers, json::Value(7)},
      {MainThread::drops, std::unexpected(std::string(commands::kDroppedText))},
      {MainThread::stays_busy, std::unexpected(std::string(commands::kTimedOutText))},
  };
  for (const Case& row : cases) {
    std::atomic<bool> done = false;
    commands::Reply reply;
    // The wait is cut to 300 ms, so the row that times out doesn't slow the test down.
    std::thread task([&] {
      reply = commands::answer_from_main(
          *app, [] { return commands::Reply(json::Value(7)); }, std::chrono::milliseconds(300));
      done = true;
    });
    while (!done) {
      if (row.main == MainThread::answers) {
        desktop.run_posted();
      } else if (row.main == MainThread::drops) {
        // The task's thread adds to the same queue, so it may only be emptied under the lock.
        // Destroying the work unrun is what tells the waiting task that no answer will come.
        std::lock_guard lock(desktop.mutex);
        desktop.queued.clear();
      }
      // Far shorter than the 300 ms limit, so the rows that answer or drop are dealt with well
      // before the time-out.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    task.join();
    EXPECT_EQ(reply, row.expected);
    std::lock_guard lock(desktop.mutex);
    // After a time-out the work is still queued; left there, it could run during a later row or
    // test, when the caller that waited for it has gone.
    desktop.queued.clear();
  }
}

}  // namespace
