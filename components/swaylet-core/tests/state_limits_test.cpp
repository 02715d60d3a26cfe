// A state file holding one field beyond what a save keeps: reading it cuts or
// drops that field and keeps the rest of the state as it was; what is read
// passes the save checks again.

#include "swaylet_core/state_limits.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "swaylet_core/app_state.hpp"
#include "swaylet_core/buddy_settings.hpp"
#include "swaylet_core/greetings.hpp"

namespace {

namespace app_state = swaylet_core::app_state;
namespace buddy = swaylet_core::buddy;
namespace greetings = swaylet_core::greetings;
using app_state::AppState;

// A state such as the saves leave it, with a little of everything.
AppState saved_state() {
  // The cases below edit this baseline by position and key, so its shape matters: they rely on two
  // greeting times, two reminders of which the second carries weekdays, one rotation entry at
  // 08:00, and "spring" in the banner and news lists. Changing an entry here shifts the counts
  // that the expected states are built from.
  AppState s;
  s.charm = "lucky-star";
  s.size = "large";
  s.emoji = "🍀";
  s.preferences.banner_closes = {{"spring", 2}};
  s.preferences.news_read = {"spring"};
  s.preferences.news_notified = {"spring"};
  s.install_id = "3f2b8c1e-9a4d-4e6f-8b21-0c5d7e9fa123";
  s.favorites = {"lucky-star", "own-cat"};
  s.seen_version = "0.1.0";
  s.announced_version = "0.1.0";
  s.rotation.emplace();
  s.rotation->pack = "spring-pack";
  s.rotation->times = {{"lucky-star", "08:00"}};
  s.greetings.times = {{"09:00", true, "Morning!"}, {"13:30", true, ""}};
  // Each mark is keyed by the time it belongs to, so a greeting time that is dropped on reading
  // takes its mark with it.
  s.greetings.shown = {{"09:00", 20439}, {"13:30", 20439}};
  s.greetings.festival_country = "IN";
  s.buddy.settings.on = true;
  s.buddy.settings.name = "Pip";
  s.buddy.settings.own = {{.at = "10:00", .text = "stand up"},
                          {.at = "11:00",
                           .text = "water the plant",
                           .days = buddy::ReminderDays::choose,
                           .weekdays = {0, 2}}};
  s.buddy.settings.health = {{"posture", {true, 30}}};
  // The number in an "own" key is the reminder's position in the list above, so "own1" belongs to
  // the 11:00 one; habits are keyed by their id after "health-".
  s.buddy.last = {{"own0", 29'430'000}, {"own1", 29'430'100}, {"health-posture", 29'430'200}};
  s.scoreboard = {.match_id = "m42", .design = "neon", .place = "left"};
  return s;
}

std::string text_of(std::size_t chars, char c = 'x') {
  // One byte makes one character here, so lengths in bytes and in characters agree.
  return std::string(chars, c);
}

// "own<n>"-style ids a-z0-9 for lists.
std::string id(std::string_view stem, int n) {
  return std::string(stem) + std::to_string(n);
}

TEST(StateLimits, AFieldBeyondTheSavesLimitIsCutOrDroppedAndTheRestKept) {
  using Change = std::function<void(AppState&)>;
  struct Case {
    const char* name;
    Change over;      // puts one field beyond its limit
    Change expected;  // what reading leaves of it
  };
  // Long enough to be refused wherever an id is read. Such an id is dropped whole rather than
  // shortened, because a cut id could name something else.
  const std::string id49 = text_of(49, 'a');
  // Message texts are cut instead of dropped, 140 characters for a greeting and 80 for a reminder.
  // The greeting case puts two spaces in front: they are trimmed before the cut, or only 138 of
  // the z's would be left.
  const std::string megabyte = text_of(1 << 20, 'z');
  const Case cases[] = {
      {"charm id", [&](AppState& s) { s.charm = id49; }, [](AppState& s) { s.charm.reset(); }},
      {"size choice", [](AppState& s) { s.size = "extra-large!"; },
       [](AppState& s) { s.size.reset(); }},
      {"emoji", [](AppState& s) { s.emoji = text_of(64); }, [](AppState& s) { s.emoji.reset(); }},
      {"installation id", [](AppState& s) { s.install_id = *s.install_id + "0"; },
       [](AppState& s) { s.install_id.reset(); }},
      {"versions",
       [](AppState& s) {
         // Three numbers of ten digits with two dots take 32 characters, the room that three full
         // 32-bit parts need. Both values here have 33: the second has eleven digits in its last
         // part.
         s.seen_version = text_of(33, '1');
         s.announced_version = "4294967295.4294967295.42949672950";
       },
       [](AppState& s) {
         s.seen_version.reset();
         s.announced_version.reset();
       }},
      {"favourites: an over-long id, then more than five",
       [&](AppState& s) { s.favorites = {id49, "a", "b", "c", "d", "e", "f"}; },
       [](AppState& s) {
         // The over-long id is dropped before the list is cut to five. Were it counted first, "e"
         // would be lost along with "f".
         s.favorites = {"a", "b", "c", "d", "e"};
       }},
      {"language", [](AppState& s) { s.preferences.language = text_of(7); },
       [](AppState& s) { s.preferences.language = "system"; }},
      {"clock alarm time", [&](AppState& s) { s.preferences.clock_alarm_at = megabyte; },
       [](AppState& s) { s.preferences.clock_alarm_at = "07:00"; }},
      {"banner closes",
       [&](AppState& s) {
         // The over-long key goes first, leaving "spring" and b100 to b199, 101 entries for a
         // limit of 100. The count of 200 comes down to 3.
         s.preferences.banner_closes[id49] = 1;
         s.preferences.banner_closes["spring"] = 200;
         for (int i = 0; i < 100; ++i)
           s.preferences.banner_closes[id("b", 100 + i)] = 1;
       },
       [](AppState& s) {
         // The smallest ids go, as when a close goes past the limit.
         s.preferences.banner_closes = {{"spring", 3}};
         // Starting at 1 leaves out b100, the smallest id. With "spring" the 99 others make
         // exactly 100.
         for (int i = 1; i < 100; ++i)
           s.preferences.banner_closes[id("b", 100 + i)] = 1;
       }},
      {"news read",
       [](AppState& s) {
         // With "spring", this id and 200 more the list has 202 entries. The 65-character id is
         // dropped, then the oldest entry, "spring", gives way so that the newest 200 stay.
         s.preferences.news_read.push_back(text_of(65));
         for (int i = 0; i < 200; ++i)
           s.preferences.news_read.push_back(id("n", i));
       },
       [](AppState& s) {
         s.preferences.news_read.clear();
         for (int i = 0; i < 200; ++i)
           s.preferences.news_read.push_back(id("n", i));
       }},
      {"news announced",
       [&](AppState& s) {
         // Same rule as for the read list, but with a limit of 100 and an id already refused at 49
         // characters.
         s.preferences.news_notified.push_back(id49);
         for (int i = 0; i < 100; ++i)
           s.preferences.news_notified.push_back(id("n", i));
       },
       [](AppState& s) {
         s.preferences.news_notified.clear();
         for (int i = 0; i < 100; ++i)
           s.preferences.news_notified.push_back(id("n", i));
       }},
      {"timer pack", [&](AppState& s) { s.rotation->pack = id49; },
       [](AppState& s) { s.rotation->pack.clear(); }},
      {"timer table",
       [&](AppState& s) {
         // Neither the over-long id nor the time with a trailing space uses up a place. That
         // leaves the 08:00 entry and 96 more, 97 in all, and the cut takes one from the end.
         s.rotation->times.push_back({id49, "09:00"});
         s.rotation->times.push_back({"lucky-star", "09:00 "});
         for (int i = 0; i < 96; ++i)
           s.rotation->times.push_back({"lucky-star", "10:00"});
       },
       [](AppState& s) {
         // Growing from one entry keeps 08:00 in front and adds 95 copies behind it.
         s.rotation->times.resize(96, {"lucky-star", "10:00"});
       }},
      {"greeting times",
       [](AppState& s) {
         // A time must match exactly, so the trailing space drops the whole entry instead of being
         // trimmed. What remains is 09:00 and eight new times, nine for a limit of eight, so 20:07
         // goes too.
         s.greetings.times[1].at = "13:30 ";
         for (int i = 0; i < 8; ++i)
           s.greetings.times.push_back({"20:0" + std::to_string(i), false, ""});
       },
       [](AppState& s) {
         s.greetings.times.resize(1);
         for (int i = 0; i < 7; ++i)
           s.greetings.times.push_back({"20:0" + std::to_string(i), false, ""});
         // No greeting is left at 13:30, so its mark may not stay behind.
         s.greetings.shown.erase("13:30");
       }},
      {"greeting message", [&](AppState& s) { s.greetings.times[0].text = "  " + megabyte; },
       [](AppState& s) { s.greetings.times[0].text = text_of(140, 'z'); }},
      {"festival country", [](AppState& s) { s.greetings.festival_country = "IND"; },
       [](AppState& s) { s.greetings.festival_country.clear(); }},
      {"reminder text", [&](AppState& s) { s.buddy.settings.own[0].text = megabyte; },
       [](AppState& s) { s.buddy.settings.own[0].text = text_of(80, 'z'); }},
      {"reminder times and date",
       [](AppState& s) {
         // A bad time empties the field but keeps the reminder in the list; removing it would
         // shift the later ones and attach their "own" marks to the wrong reminder. The baseline
         // never sets the end time or date, so the expected state has only the start time to
         // clear.
         s.buddy.settings.own[0].at = "10:00 am";
         s.buddy.settings.own[0].until = "11:00 am";
         s.buddy.settings.own[0].date = "2026-05-29 ";
       },
       [](AppState& s) { s.buddy.settings.own[0].at.clear(); }},
      {"reminder days",
       [](AppState& s) { s.buddy.settings.own[1].weekdays = {2, 0, 2, 9, 2, 0, 2, 2}; },
       [](AppState& s) {
         // The days come back sorted and without repeats, and 9 is dropped because it is no
         // weekday.
         s.buddy.settings.own[1].weekdays = {0, 2};
       }},
      {"reminders, with the marks of those cut",
       [](AppState& s) {
         for (int i = 0; i < 20; ++i)
           s.buddy.settings.own.push_back({.at = "12:00", .text = "more"});
         // Position 10 exists among the 22 reminders written but not among the 10 kept, so its
         // mark goes with the cut. The next case writes the same mark with nothing cut, and there
         // it stays.
         s.buddy.last["own10"] = 1;
       },
       [](AppState& s) {
         // Two reminders from the baseline and these eight fill the limit of ten.
         for (int i = 0; i < 8; ++i)
           s.buddy.settings.own.push_back({.at = "12:00", .text = "more"});
       }},
      {"marks of reminders not there, with nothing cut",
       [](AppState& s) { s.buddy.last["own10"] = 1; },
       [](AppState& s) { s.buddy.last["own10"] = 1; }},
      {"buddy's name", [](AppState& s) { s.buddy.settings.name = " " + text_of(21, 'p'); },
       [](AppState& s) { s.buddy.settings.name = text_of(20, 'p'); }},
      {"buddy's character, size and hours",
       [&](AppState& s) {
         // The baseline sets none of these four fields, so a refused value reads back as the
         // default of a fresh state and the expected state needs no lines for size and hours.
         s.buddy.settings.charm = id49;
         s.buddy.settings.size = "enormous";
         s.buddy.settings.start = "09:00:00";
         s.buddy.settings.end = "18:00:00";
       },
       [](AppState& s) { s.buddy.settings.charm.reset(); }},
      {"habits",
       [&](AppState& s) {
         // Once the over-long id is gone, "posture" and z10 to z39 make 31 habits for a limit of
         // 30. Here the greatest id, z39, goes, whereas banner closes lose the smallest.
         s.buddy.settings.health[id49] = {true, 30};
         for (int i = 0; i < 30; ++i)
           s.buddy.settings.health[id("z", 10 + i)] = {true, 30};
       },
       [](AppState& s) {
         for (int i = 0; i < 29; ++i)
           s.buddy.settings.health[id("z", 10 + i)] = {true, 30};
       }},
      {"board",
       [&](AppState& s) {
         // Refused values do not bring back the earlier "m42", "neon" and "left": the match id
         // becomes empty, and design and place take fixed fallbacks.
         s.scoreboard.match_id = id49;
         s.scoreboard.design = "classical";
         s.scoreboard.place = "centre!";
       },
       [](AppState& s) { s.scoreboard = {.match_id = {}, .design = "classic", .place = "right"}; }},
  };
  for (const Case& c : cases) {
    // Both states start from a fresh baseline, so no case sees the changes of another.
    AppState written = saved_state();
    c.over(written);
    AppState expected = saved_state();
    c.expected(expected);
    const auto read = app_state::read(app_state::write(written));
    // Stops the test before the result is dereferenced, which is undefined when reading failed.
    // The error is only asked for on failure, when there is one.
    ASSERT_TRUE(read) << c.name << ": " << read.error().to_string();
    EXPECT_EQ(*read, expected) << c.name;

    // What was read passes the checks of the saves that bound it.
    EXPECT_TRUE(greetings::normalised(read->greetings)) << c.name;
    const auto checked = buddy::check_settings(read->buddy.settings, 0, std::vector<std::string>{},
                                               [](std::string_view) { return true; });
    // The settings may still be refused for another reason, such as a reminder whose time was
    // emptied, so only the two errors about size are ruled out.
    if (!checked) {
      EXPECT_NE(checked.error(), buddy::SettingsError::too_long) << c.name;
      EXPECT_NE(checked.error(), buddy::SettingsError::too_many) << c.name;
    }
  }
}

TEST(StateLimits, AStateWithinTheLimitsReadsUnchanged) {
  AppState s = saved_state();
  // Each value sits exactly on its limit: 20, 80 and 140 characters, and with the eight added
  // below ten reminders. A limit that is off by one towards the strict side fails here.
  s.buddy.settings.name = text_of(20, 'p');
  s.buddy.settings.own[0].text = text_of(80, 'z');
  s.greetings.times[0].text = text_of(140, 'z');
  for (int i = 0; i < 8; ++i)
    s.buddy.settings.own.push_back({.at = "12:00", .text = "more"});
  const auto read = app_state::read(app_state::write(s));
  ASSERT_TRUE(read) << read.error().to_string();
  EXPECT_EQ(*read, s);
}

TEST(StateLimits, OnItsDayAPastOnceReminderCountsApartFromThoseToCome) {
  // Days are counted from 1970-01-01: 20,454 up to the start of 2026 and 148 more to 29 May.
  constexpr std::int64_t kToday = 20'602;  // 2026-05-29
  const buddy::OwnReminder past{
      .at = "08:00", .text = "yesterday", .days = buddy::ReminderDays::once, .date = "2026-05-28"};
  const buddy::OwnReminder coming{
      .at = "08:00", .text = "today", .days = buddy::ReminderDays::once, .date = "2026-05-29"};
  AppState s;
  // Alternating the two kinds gives 24 reminders, twelve of each, so both groups pass their limit
  // of ten.
  for (int i = 0; i < 12; ++i) {
    s.buddy.settings.own.push_back(past);
    s.buddy.settings.own.push_back(coming);
  }
  const std::string text = app_state::write(s);

  const auto on_the_day = app_state::read(text, kToday);
  ASSERT_TRUE(on_the_day);
  const auto& own = on_the_day->buddy.settings.own;
  EXPECT_EQ(std::count(own.begin(), own.end(), past), 10);
  EXPECT_EQ(std::count(own.begin(), own.end(), coming), 10);
  // The first and last entries show that the kept reminders stay interleaved as written, not
  // grouped by kind.
  EXPECT_EQ(own.front(), past);
  EXPECT_EQ(own.back(), coming);
  // The check needs the same day as the read: it accepts these twenty because it too counts the
  // two kinds apart.
  EXPECT_TRUE(buddy::check_settings(on_the_day->buddy.settings, kToday, std::vector<std::string>{},
                                    [](std::string_view) { return true; }));

  // Without a day every reminder counts as one to come.
  const auto undated = app_state::read(text);
  ASSERT_TRUE(undated);
  // All 24 now share one limit of ten.
  EXPECT_EQ(undated->buddy.settings.own.size(), 10u);
}

}  // namespace
