/*
 * Drives a greeter one clock tick at a time and checks which bubble it opens, whether the charm
 * hops and which marks it leaves in the stored settings. The fixture starts an application with a
 * fixed clock, name and random source, and hands the greeter a callback that collects bubbles. A
 * tick depends on the time, settings, festival list, feature catalogue and overlay, so tests
 * arrange these and then tick. Trials, commands and the page's reply work on the same stored
 * settings, and the last two tests take the line choice and the hello text by themselves.
 */
#include "greetings/greetings.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "commands.hpp"
#include "controller_fixture.hpp"
#include "running_app.hpp"
#include "swaylet_core/app_state.hpp"
#include "swaylet_core/features.hpp"
#include "swaylet_core/festivals.hpp"

namespace swaylet_desktop::controller {
// Failure messages show the bubble's texts.
void PrintTo(const GreetingBubble& bubble, std::ostream* out) {
  *out << '"' << bubble.text << "\" / \"" << bubble.note << '"'
       << (bubble.festive ? bubble.festive == Festive::day ? " day" : " soon" : "");
}
}  // namespace swaylet_desktop::controller

namespace {

namespace controller = swaylet_desktop::controller;
namespace commands = swaylet_desktop::commands;
namespace festivals = swaylet_core::festivals;
namespace json = swaylet_core::json;
using controller::Festive;
using controller::GreetingBubble;
using swaylet_core::greetings::Greetings;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// 2026-05-29, in UTC: the fixture keeps the local offset at 0.
constexpr std::int64_t kToday = 20'602;
constexpr std::int64_t kMidnight = kToday * 86'400;

// Gives Unix seconds for a time of day on kToday: at(9, 5) is kMidnight + 32,400 + 300. It equals
// local time only while the offset is 0.
std::int64_t at(int hour, int minute) {
  return kMidnight + hour * 3600 + minute * 60;
}

// Turns a count of days since 1970-01-01 into the text a festival carries, so 20,602 gives
// 2026-05-29. Zero padding keeps the width fixed.
std::string date_of(std::int64_t day) {
  const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{day}}};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
}

// Name and emoji are the same for each entry, so bubble texts differ only by the distance in days.
// An entry without countries counts for the user whatever the country, which the tick tests rely
// on.
json::Value festival(std::string id, std::int64_t day, json::Array countries = {}) {
  return json::Object{{"id", {}, std::move(id)},
                      {"name", {}, "Diwali"},
                      {"emoji", {}, "🪔"},
                      {"date", {}, date_of(day)},
                      {"countries", {}, std::move(countries)}};
}

const char* const kLine8 = "A short break can bring your best idea.";
const char* const kLine9 = "Be proud of how far you've come.";

// greeter is null until begin() makes it, so tick_at() and the trials need begin() first. The
// clock, the random source and the overlay's flags may change between ticks.
class GreetingsTick : public test_support::RunningApp {
 protected:
  void SetUp() override {
    RunningApp::SetUp();
    unix_time = at(9, 5);
    // The hooks read the fixture's fields when they are called, so a test can change the number or
    // make the source fail after the application has started.
    options.user_name = [this] { return full_name; };
    options.random_fill = [this](std::span<std::uint8_t> bytes) {
      if (random_fails)
        return false;
      // Writes random_value with its highest byte first: in four bytes, 6 becomes 0, 0, 0, 6. The
      // shift is valid for at most four bytes, as the value has 32 bits.
      for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(random_value >> (8 * (bytes.size() - 1 - i)));
      return true;
    };
    swaylet_core::features::set_from({{"greetings", json::Value(true)}});
  }
  // The festival list and the feature catalogue belong to no fixture object, so they would carry
  // over to the next test in the process if they were not emptied here.
  void TearDown() override {
    festivals::set_from({});
    swaylet_core::features::set_from({});
    RunningApp::TearDown();
  }

  // Puts the settings over whatever state the application came up with, then makes a new greeter.
  // Marks from an earlier round are gone after this unless the settings bring them.
  controller::App& begin(const Greetings& settings = Greetings{}) {
    controller::App& started = start();
    started.shared().with_state([&](controller::AppState& s) { s.greetings = settings; });
    // An entry in bubbles means that the greeter got as far as opening one. The anchor point is
    // not kept.
    greeter = std::make_unique<controller::Greeter>(
        [this](controller::App&, const controller::ScreenPoint&, const GreetingBubble& bubble) {
          bubbles.push_back(bubble);
        });
    return started;
  }

  // Moves the clock and ticks once. The minutes in between get no tick, so a test that needs them
  // has to loop.
  void tick_at(int hour, int minute) {
    unix_time = at(hour, minute);
    greeter->tick(*app);
  }

  // What the running application holds in memory, while saved_greetings() gives what was saved.
  // Comparing the two shows whether a change was also written.
  Greetings stored() { return app->shared().snapshot().greetings; }
  Greetings saved_greetings() { return saved_state().greetings; }
  std::size_t hops() const {
    return static_cast<std::size_t>(
        std::count(overlay.calls.begin(), overlay.calls.end(), "perform_ritual"));
  }

  // Greetings are expected to use only Asha: the outer spaces go and the first word is taken.
  std::string full_name = "  Asha   Devi ";
  bool random_fails = false;
  std::uint32_t random_value = 0;
  std::unique_ptr<controller::Greeter> greeter;
  std::vector<GreetingBubble> bubbles;
};

TEST_F(GreetingsTick, AFestivalAheadTakesThePlaceOfTheDueGreeting) {
  festivals::set_from({festival("diwali", kToday + 3)});
  begin();
  random_value = 6;  // the third built-in note
  tick_at(9, 5);
  EXPECT_THAT(bubbles, ElementsAre(GreetingBubble{"3 days to Diwali 🪔", "The countdown is on!",
                                                  Festive::soon}));
  EXPECT_EQ(hops(), 1u);
  EXPECT_EQ(stored().festival_shown, kToday);
  // The festival took the place of the 09:00 greeting and used up its time as well; without this
  // mark the tick at 9:10 would greet.
  EXPECT_EQ(stored().shown, (std::map<std::string, std::int64_t>{{"09:00", kToday}}));
  EXPECT_EQ(saved_greetings(), stored());

  // 09:00 is used up; the next time greets when it comes.
  tick_at(9, 10);
  tick_at(13, 29);
  EXPECT_EQ(bubbles.size(), 1u);
  random_value = 0;
  tick_at(13, 30);
  ASSERT_EQ(bubbles.size(), 2u);
  EXPECT_EQ(bubbles[1], (GreetingBubble{"Good afternoon, Asha! 🌤️",
                                        "Small steps every day add up to big things.",
                                        {}}));
  EXPECT_EQ(stored().last_line, 1u);
}

// The greetings switch does not stop festivals, which have their own start at 9:00. Once one has
// shown, the later ticks of the day stay silent.
TEST_F(GreetingsTick, FestivalsComeOnceADayFromNineWithGreetingsOff) {
  festivals::set_from({festival("diwali", kToday)});
  Greetings off;
  off.on = false;
  full_name = "";
  begin(off);
  tick_at(8, 59);
  EXPECT_THAT(bubbles, IsEmpty());
  tick_at(9, 0);
  EXPECT_THAT(bubbles, ElementsAre(GreetingBubble{"Happy Diwali! 🪔",
                                                  "Wishing you joy, light and good times today.",
                                                  Festive::day}));
  tick_at(9, 1);
  tick_at(17, 30);
  EXPECT_EQ(bubbles.size(), 1u);
  // With greetings off no greeting time is due, so the festival has none to use up.
  EXPECT_TRUE(stored().shown.empty());
}

// A tick that finds no festival near enough must leave the day unmarked, or a festival added to
// the list later that day would not show.
TEST_F(GreetingsTick, WithoutAFestivalNearTheGreetingShowsAndTheLineIsLookedForAgain) {
  festivals::set_from({festival("far", kToday + 20)});
  begin();
  random_value = 7;
  tick_at(9, 5);
  EXPECT_THAT(bubbles, ElementsAre(GreetingBubble{"Good morning, Asha! ☀️", kLine8, {}}));
  EXPECT_EQ(stored().festival_shown, 0);

  festivals::set_from({festival("far", kToday + 20), festival("near", kToday + 1)});
  // 09:00 was used at 9:05, so a second bubble can come only from the festival.
  tick_at(9, 6);
  ASSERT_EQ(bubbles.size(), 2u);
  EXPECT_EQ(bubbles[1].text, "Tomorrow is Diwali! 🪔");
  EXPECT_EQ(stored().festival_shown, kToday);
}

// With the charm hidden from 9:00 to 9:20, the greeting comes when it is back at 9:21. Back only
// at 9:31, the charm has missed the half hour and says nothing.
TEST_F(GreetingsTick, AGreetingWaitsForTheCharmWithinItsHalfHour) {
  Greetings settings;
  settings.festivals = false;
  for (const int shown_again : {21, 31}) {
    begin(settings);
    overlay.is_visible = false;
    // These ticks must not mark 09:00, or the return at 9:21 would find the time used up.
    for (int minute = 0; minute < shown_again; ++minute)
      tick_at(9, minute);
    overlay.is_visible = true;
    tick_at(9, shown_again);
    EXPECT_EQ(bubbles.size(), shown_again == 21 ? 1u : 0u) << shown_again;
    // The second round needs a new application and an empty list; begin() then replaces the marks
    // the first round left.
    app.reset();
    bubbles.clear();
  }
}

// Each obstacle is tried alone in its own minute. None of them may use up 09:00, so the tick at
// 9:08 can still greet.
TEST_F(GreetingsTick, NothingWhileFullScreenHeldOrSwitchedOffInTheCatalogue) {
  begin();
  overlay.full_screen_hidden = true;
  tick_at(9, 5);
  overlay.full_screen_hidden = false;
  overlay.is_held = true;
  tick_at(9, 6);
  overlay.is_held = false;
  swaylet_core::features::set_from({});
  tick_at(9, 7);
  EXPECT_THAT(bubbles, IsEmpty());
  EXPECT_TRUE(stored().shown.empty());
  swaylet_core::features::set_from({{"greetings", json::Value(true)}});
  tick_at(9, 8);
  EXPECT_EQ(bubbles.size(), 1u);
}

TEST_F(GreetingsTick, WithoutAnAnchorTheGreetingIsSpentTheCharmHopsAndNoBubbleOpens) {
  Greetings settings;
  settings.festivals = false;
  // Without a display there is no point to anchor a bubble to.
  desktop.display_list.clear();
  begin(settings);
  tick_at(9, 5);
  EXPECT_THAT(bubbles, IsEmpty());
  EXPECT_EQ(hops(), 1u);
  // The time is marked and saved although no bubble opened, so later ticks in the same half hour
  // do not make the charm hop again.
  EXPECT_EQ(saved_greetings().shown, (std::map<std::string, std::int64_t>{{"09:00", kToday}}));
}

TEST_F(GreetingsTick, OwnMessagesAreTrimmedAndLeaveTheLastLine) {
  Greetings settings;
  settings.festivals = false;
  // Both times are within their half hour at 9:05, so the two ticks must give two bubbles, the
  // earlier time first. A message of spaces counts as none, and a built-in text takes its place.
  settings.times = {{"09:00", true, "  Stand up!  "}, {"09:01", true, "   "}};
  settings.last_line = 5;
  begin(settings);
  tick_at(9, 5);
  tick_at(9, 6);
  EXPECT_THAT(bubbles, ElementsAre(GreetingBubble{"Good morning, Asha! ☀️", "Stand up!", {}},
                                   GreetingBubble{"Good morning, Asha! ☀️",
                                                  "Small steps every day add up to big things.",
                                                  {}}));
  EXPECT_EQ(stored().last_line, 5u);
}

TEST_F(GreetingsTick, TheFestivalTrialDoesNotSpendTheDaysLine) {
  festivals::set_from({festival("diwali", kToday + 3)});
  begin();
  // At 8:00 a tick would not show a festival yet, but the trial does.
  unix_time = at(8, 0);
  // The file's time gives away a write even if the content stays the same. last_write_time()
  // throws when there is no file, so begin() must have left one.
  const std::filesystem::file_time_type written =
      std::filesystem::last_write_time(options.paths.state_file);
  EXPECT_TRUE(greeter->show_festival_now(*app));
  EXPECT_EQ(bubbles.size(), 1u);
  EXPECT_EQ(stored().festival_shown, 0);
  EXPECT_EQ(std::filesystem::last_write_time(options.paths.state_file), written);
  tick_at(9, 5);
  ASSERT_EQ(bubbles.size(), 2u);
  EXPECT_EQ(bubbles[1].festive, Festive::soon);
  EXPECT_EQ(stored().festival_shown, kToday);
}

TEST_F(GreetingsTick, AFailingRandomSourceGivesLinesEightThenNineAndPickSeven) {
  festivals::set_from({festival("diwali", kToday + 2)});
  Greetings settings;
  settings.on = false;
  begin(settings);
  random_fails = true;
  EXPECT_TRUE(greeter->show_greeting_now(*app));
  EXPECT_TRUE(greeter->show_greeting_now(*app));
  EXPECT_TRUE(greeter->show_festival_now(*app));
  ASSERT_EQ(bubbles.size(), 3u);
  EXPECT_EQ(bubbles[0].note, kLine8);
  EXPECT_EQ(bubbles[1].note, kLine9);
  EXPECT_EQ(bubbles[2], (GreetingBubble{"2 days to Diwali 🪔",
                                        "Something lovely to look forward to.", Festive::soon}));
  // The trial marks no time and saves nothing; greetings off do not stop it.
  EXPECT_TRUE(stored().shown.empty());
  // The trials move last_line from 0 to 8 to 9 in memory, which is what makes the second text
  // differ from the first, while the saved value stays 0.
  EXPECT_EQ(stored().last_line, 9u);
  EXPECT_EQ(saved_greetings().last_line, 0u);
}

TEST_F(GreetingsTick, TheTrialsAnswers) {
  begin();
  struct Case {
    const char* what;
    std::function<void()> arrange;
    bool greeting;
    std::optional<std::string> answer;
  };
  // The rows run in order on one application. The loop resets the overlay and the bubbles but not
  // the festival list or the settings, so the row that switches festivals off comes last. The
  // festival row for a hidden charm runs while the list is still empty and answers "hidden", so
  // being hidden goes before having no list.
  const Case cases[] = {
      {"greeting while held", [&] { overlay.is_held = true; }, true, std::nullopt},
      {"greeting while hidden", [&] { overlay.is_visible = false; }, true, "hidden"},
      {"greeting in full screen", [&] { overlay.full_screen_hidden = true; }, true, std::nullopt},
      {"festival while hidden", [&] { overlay.is_visible = false; }, false, "hidden"},
      {"no festivals known", [] { festivals::set_from({}); }, false, "no_list"},
      {"only beyond the days", [] { festivals::set_from({festival("far", kToday + 15)}); }, false,
       "no_festival"},
      {"past festivals only", [] { festivals::set_from({festival("gone", kToday - 1)}); }, false,
       "no_festival"},
      {"another country's",
       [] { festivals::set_from({festival("elsewhere", kToday + 1, {json::Value("MY")})}); }, false,
       "no_festival"},
      {"festivals switched off still show",
       [&] {
         festivals::set_from({festival("near", kToday + 1, {json::Value("IN")})});
         app->shared().with_state([](controller::AppState& s) { s.greetings.festivals = false; });
       },
       false, std::nullopt},
  };
  for (const Case& c : cases) {
    overlay.is_visible = true;
    overlay.is_held = false;
    overlay.full_screen_hidden = false;
    bubbles.clear();
    c.arrange();
    const auto shown =
        c.greeting ? greeter->show_greeting_now(*app) : greeter->show_festival_now(*app);
    // error() may be read only after a failure, hence the conditional.
    EXPECT_EQ(shown ? std::nullopt : std::optional(shown.error()), c.answer) << c.what;
    EXPECT_EQ(bubbles.size(), c.answer ? 0u : 1u) << c.what;
  }
}

TEST_F(GreetingsTick, TheCommandsReachTheApplicationsGreeter) {
  begin();
  // invoke() gets only the application, so the fixture's own greeter plays no part in these
  // answers.
  const auto festival = commands::invoke(*app, "festival_now", json::Object{});
  ASSERT_FALSE(festival);
  EXPECT_EQ(festival.error(), "no_list");
  overlay.is_visible = false;
  const auto greeting = commands::invoke(*app, "greeting_now", json::Object{});
  ASSERT_FALSE(greeting);
  EXPECT_EQ(greeting.error(), "hidden");
}

TEST_F(GreetingsTick, APagesStaleCopyKeepsTheMarkTheTickMade) {
  Greetings settings;
  settings.festivals = false;
  begin(settings);
  // Taken before the tick, so it has no mark for 09:00. Saving it must not wipe the mark made
  // since, or 09:00 would greet twice.
  const json::Value page = controller::greetings_info(*app);
  tick_at(9, 5);
  ASSERT_EQ(bubbles.size(), 1u);
  // copy points into page and is used until the end, so page has to stay alive and unchanged.
  const json::Value* copy = page.find("greetings");
  ASSERT_NE(copy, nullptr);
  const auto saved =
      commands::invoke(*app, "greetings_save", json::Object{{"greetings", {}, *copy}});
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(stored().shown, (std::map<std::string, std::int64_t>{{"09:00", kToday}}));
  tick_at(9, 10);
  EXPECT_EQ(bubbles.size(), 1u);

  // Moving the time drops its mark, so the moved time greets today.
  json::Value moved = *copy;
  json::Object& fields = moved.as_object();
  for (json::Member& member : fields) {
    // Only the time itself is given and it still greets at 9:11, so a missing `on` counts as on.
    if (member.key == "times")
      member.value = json::Array{json::Object{{"at", {}, "09:10"}}};
  }
  ASSERT_TRUE(commands::invoke(*app, "greetings_save", json::Object{{"greetings", {}, moved}}));
  EXPECT_TRUE(stored().shown.empty());
  tick_at(9, 11);
  EXPECT_EQ(bubbles.size(), 2u);
}

TEST_F(GreetingsTick, ARefusedSaveChangesNothing) {
  begin();
  const std::string before = test_support::read_file(options.paths.state_file);
  struct Case {
    const char* greetings;
    const char* answer;
  };
  // The first two rows can be read but break a rule: the hour needs two digits and the country
  // capital letters. The last two fail while being read, which gives the longer message.
  const Case cases[] = {
      {R"({"times": [{"at": "7:30"}]})", "bad_time"},
      {R"({"festivalCountry": "in"})", "bad_country"},
      {R"({"times": [{"on": true}]})",
       "invalid args `greetings` for command `greetings_save`: missing field `at`"},
      {R"({"festivalDays": "14"})",
       "invalid args `greetings` for command `greetings_save`: invalid type: string \"14\", "
       "expected u32"},
  };
  for (const Case& c : cases) {
    const auto answer = commands::invoke(
        *app, "greetings_save", json::Object{{"greetings", {}, *json::parse(c.greetings)}});
    ASSERT_FALSE(answer) << c.greetings;
    EXPECT_EQ(answer.error(), c.answer);
  }
  EXPECT_EQ(stored(), Greetings{});
  EXPECT_EQ(test_support::read_file(options.paths.state_file), before);

  // 10:00 is not one of the greeting times, so the save drops its mark and keeps the one for
  // 09:00. The lastLine of 9 that is sent does not replace the stored 3.
  app->shared().with_state([](controller::AppState& s) {
    s.greetings.shown = {{"09:00", kToday}, {"10:00", kToday}};
    s.greetings.last_line = 3;
  });
  ASSERT_TRUE(commands::invoke(
      *app, "greetings_save",
      json::Object{{"greetings", {}, *json::parse(R"({"lastLine": 9, "festivalDays": 10})")}}));
  Greetings expected;
  expected.shown = {{"09:00", kToday}};
  expected.last_line = 3;
  EXPECT_EQ(stored(), expected);
  EXPECT_EQ(saved_greetings(), expected);
}

TEST_F(GreetingsTick, ThePagesReply) {
  json::Array list;
  for (int i = 0; i < 10; ++i)
    list.push_back(festival("ahead-" + std::to_string(i), kToday + i, {json::Value("IN")}));
  // A past festival is not listed as coming, but its countries still count: SG gets into
  // festivalCountries only through this entry.
  list.push_back(festival("yesterday", kToday - 1, {json::Value("SG"), json::Value("IN")}));
  list.push_back(festival("malaysia", kToday + 1, {json::Value("MY")}));
  festivals::set_from(list);
  begin();
  const json::Value reply = controller::greetings_info(*app);
  EXPECT_EQ(json::write_compact(*reply.find("festivalCountries")), R"(["IN","MY","SG"])");
  EXPECT_EQ(json::write_compact(*reply.find("name")), R"("Asha")");
  EXPECT_EQ(json::write_compact(*reply.find("myCountry")), R"("IN")");
  EXPECT_EQ(*reply.find("greetings"), swaylet_core::greetings::to_json(Greetings{}));
  const json::Array& coming = reply.find("coming")->as_array();
  // Ten festivals of the user's country lie on days 0 to 9 and the reply stops after six, so the
  // last one listed is 5 days ahead.
  ASSERT_EQ(coming.size(), 6u);
  EXPECT_EQ(json::write_compact(coming[0]), R"({"id":"ahead-0","name":"Diwali 🪔","date":")" +
                                                date_of(kToday) + R"(","days":0})");
  EXPECT_EQ(json::write_compact(*coming[5].find("days")), "5");

  // A locale without a region lists every country's festivals.
  desktop.locale = "C.UTF-8";
  const json::Value anywhere = controller::greetings_info(*app);
  EXPECT_EQ(json::write_compact(*anywhere.find("myCountry")), R"("")");
  // The order is by date: ahead-0 today, then ahead-1 and malaysia tomorrow, which puts malaysia
  // at index 2.
  EXPECT_EQ(json::write_compact(*anywhere.find("coming")->as_array()[2].find("id")),
            R"("malaysia")");
  // The chosen country wins over the user's.
  app->shared().with_state([](controller::AppState& s) { s.greetings.festival_country = "MY"; });
  const json::Value chosen = controller::greetings_info(*app);
  ASSERT_EQ(chosen.find("coming")->as_array().size(), 1u);
}

TEST(GreetingLines, TheLineRule) {
  struct Case {
    std::uint64_t last;
    std::optional<std::uint32_t> random;
    std::uint64_t line;
  };
  // The rows with a number fit this rule: random mod 16, plus 1, and one further if that was the
  // last line, with 16 going round to 1. Last 3 and random 18 give 2 + 1 = 3, which was the last,
  // so 4. Last 16 and random 31 give 16, so 1.
  const Case cases[] = {
      {0, 0, 1},  {16, 15, 1}, {3, 2, 4},  {3, 18, 4},  {0, 4294967295u, 16},
      {0, {}, 8}, {8, {}, 9},  {9, {}, 8}, {16, 31, 1},
  };
  for (const Case& c : cases) {
    Greetings settings;
    settings.last_line = c.last;
    EXPECT_EQ(controller::choose_line(settings, c.random), c.line) << c.last;
    // The choice is written back, since the next call has to know which line to avoid.
    EXPECT_EQ(settings.last_line, c.line);
  }
}

TEST(GreetingLines, HelloByPeriodAtTheBoundaries) {
  // Minutes since midnight on both sides of each change: 240 is 4:00, 720 is noon, 1020 is 17:00
  // and 1260 is 21:00. The late period runs over midnight, so it stands at both ends.
  const std::pair<std::uint32_t, const char*> cases[] = {
      {0, "Working late"},    {239, "Working late"},   {240, "Good morning"},
      {719, "Good morning"},  {720, "Good afternoon"}, {1019, "Good afternoon"},
      {1020, "Good evening"}, {1259, "Good evening"},  {1260, "Working late"},
      {1439, "Working late"},
  };
  for (const auto& [minute, start] : cases) {
    EXPECT_TRUE(controller::hello_line(minute, "Asha").starts_with(std::string(start) + ", Asha"))
        << minute;
    EXPECT_FALSE(controller::hello_line(minute, "").contains("Asha")) << minute;
  }
  // An empty name takes its comma away with it.
  EXPECT_EQ(controller::hello_line(540, ""), "Good morning! ☀️");
  EXPECT_EQ(controller::hello_line(540, "Asha"), "Good morning, Asha! ☀️");
  EXPECT_EQ(controller::hello_line(1300, "Asha"), "Working late, Asha? 🌙");
  EXPECT_EQ(controller::hello_line(1100, ""), "Good evening! 🌇");
}

}  // namespace
