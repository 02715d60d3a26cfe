/*
 * Checks when a Buddy calls, whom it reports as missed and how it keeps its records, with the time
 * handed in as plain local minutes since 1970. Visits and answers leave marks in the maps `last`,
 * `snoozed` and `unanswered`, and `due`, `missed`, `coming_today` and `next` work from those marks
 * and the settings. An own reminder's key contains its place in the list, so whatever changes the
 * list has to move the marks along. The pause tests set a real time zone, because there an elapsed
 * hour and local time can disagree.
 */
#include "swaylet_core/buddy.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

namespace buddy = swaylet_core::buddy;
using buddy::Buddy;
using buddy::OwnAt;
using buddy::OwnReminder;
using buddy::Reminder;
using buddy::ReminderDays;

// Weekdays count from Monday as 0. Day 0 was a Thursday, so (19723 + 3) % 7 = 0.
constexpr std::int64_t kMonday = 19723;  // 2024-01-01
constexpr std::int64_t kSaturday = kMonday + 5;

// The local minute of a time of day on a day.
std::int64_t at(std::int64_t day, int hour, int minute) {
  // For example, 09:05 on kMonday is 19723 * 1440 + 545 = 28401665.
  return day * 1440 + hour * 60 + minute;
}

// Leaves the days at their default, which is every day.
OwnReminder daily(std::string time, std::string text = "stretch") {
  OwnReminder r;
  r.at = std::move(time);
  r.text = std::move(text);
  return r;
}

Buddy with_own(std::vector<OwnReminder> own) {
  Buddy b;
  b.settings.on = true;
  // Keeps the water habit from answering `due` in tests about own reminders.
  b.settings.water.on = false;
  b.settings.own = std::move(own);
  return b;
}

// Only the habits given are on, inside 09:00 to 18:00.
Buddy with_habits(bool water, bool stretch, bool eyes) {
  // The hours and the weekdays-only rule are left at their defaults, so these habits call on
  // kMonday but not on kSaturday.
  Buddy b;
  b.settings.on = true;
  b.settings.water = {water, 60};
  b.settings.stretch = {stretch, 45};
  b.settings.eyes = {eyes, 20};
  return b;
}

TEST(BuddyTime, MinutesDaysAndWeekdays) {
  // The offset is in seconds and is added before the division: (3600 + 19800) / 60 = 390. Part
  // minutes are cut off, and a time before 1970 becomes 0 instead of a negative minute.
  EXPECT_EQ(buddy::local_minute(0, 0), 0);
  EXPECT_EQ(buddy::local_minute(59, 0), 0);
  EXPECT_EQ(buddy::local_minute(-600, 0), 0);        // a clock before 1970
  EXPECT_EQ(buddy::local_minute(3600, 19800), 390);  // 01:00 UTC is 06:30 at +05:30
  EXPECT_EQ(buddy::local_minute(1'704'067'200, 0), at(kMonday, 0, 0));
  EXPECT_EQ(buddy::day_number(at(kMonday, 23, 59)), kMonday);
  EXPECT_EQ(buddy::minute_of_day(at(kMonday, 23, 59)), 1439);
  EXPECT_EQ(buddy::weekday_number(0), 3);  // 1970-01-01, a Thursday
  EXPECT_EQ(buddy::weekday_number(kMonday), 0);
  EXPECT_EQ(buddy::weekday_number(kSaturday + 1), 6);
}

TEST(BuddyTime, TimeTexts) {
  // 425 is 7 * 60 + 5; both parts are padded to two digits.
  EXPECT_EQ(buddy::hhmm(425), "07:05");
  EXPECT_EQ(buddy::hhmm(0), "00:00");
  EXPECT_EQ(buddy::hhmm(1439), "23:59");
}

TEST(BuddyRules, ReminderKeys) {
  // The marks are stored under these names, so if one changed, marks saved under the old name
  // would no longer be found. `break_` has its underscore because break is a C++ keyword.
  EXPECT_EQ(Reminder::water().key(), "water");
  EXPECT_EQ(Reminder::break_().key(), "break");
  EXPECT_EQ(Reminder::eyes().key(), "eyes");
  EXPECT_EQ(Reminder::own(0).key(), "own0");
  EXPECT_EQ(Reminder::own(12).key(), "own12");
  EXPECT_EQ(Reminder::health("tea-2").key(), "health-tea-2");
}

TEST(BuddyRules, AlarmTimesWithRepeatsAndEarlyAlarms) {
  struct Case {
    const char* name;
    OwnReminder reminder;
    std::vector<std::int64_t> times;
  };
  // Times are minutes of the day. Repeats run from the start up to and including until: 540, 560,
  // 580, 600. From 23:00 every 30 minutes gives 1380 and 1410, as the next would be 1440, past the
  // day. The early minutes come off every alarm, so 540 and 600 become 530 and 590, and an alarm
  // that would fall before midnight is held at 0. An unreadable start gives no alarms, an
  // unreadable until just the first.
  const Case cases[] = {
      {"plain", daily("09:00"), {540}},
      {"repeat 20 until 10:00",
       {.at = "09:00", .text = "t", .repeat = 20, .until = "10:00"},
       {540, 560, 580, 600}},
      {"until not on a repeat",
       {.at = "09:00", .text = "t", .repeat = 30, .until = "10:10"},
       {540, 570, 600}},
      {"repeats stop at midnight",
       {.at = "23:00", .text = "t", .repeat = 30, .until = "23:59"},
       {1380, 1410}},
      {"until that does not read", {.at = "09:00", .text = "t", .repeat = 30, .until = "x"}, {540}},
      {"early 15", {.at = "09:00", .text = "t", .early = 15}, {525}},
      {"early past midnight", {.at = "00:10", .text = "t", .early = 30}, {0}},
      {"early with repeats",
       {.at = "09:00", .text = "t", .early = 10, .repeat = 60, .until = "10:00"},
       {530, 590}},
      {"time that does not read", daily("9:00"), {}},
      {"time with spaces", daily(" 09:00 "), {540}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.reminder.times(), c.times) << c.name;
  }
  const OwnReminder early = {.at = "00:10", .text = "t", .early = 30};
  // `event_time` adds the early minutes back to the alarm it is given: 0 + 30 = 30.
  EXPECT_EQ(early.event_time(early.times()[0]), 30);
  const OwnReminder late = {.at = "23:50", .text = "t", .early = 5};
  // The result is capped at the day's last minute: 1444 + 5 would be 1449, and 1439 comes back.
  EXPECT_EQ(late.event_time(1439 + 5), 1439);
}

TEST(BuddyRules, DaysAReminderCallsOn) {
  struct Case {
    OwnReminder reminder;
    std::vector<bool> monday_to_sunday;
  };
  const auto with = [](ReminderDays days, std::vector<std::uint8_t> weekdays = {},
                       std::string date = "") {
    return OwnReminder{.at = "09:00",
                       .text = "t",
                       .days = days,
                       .weekdays = std::move(weekdays),
                       .date = std::move(date)};
  };
  // The lists run from Monday. Day 9 matches no weekday, and choosing no days means no calls.
  // 2024-01-03 is a Wednesday, hence the third place; without its leading zeros the date does not
  // read and the reminder calls on no day.
  const Case cases[] = {
      {with(ReminderDays::daily), {1, 1, 1, 1, 1, 1, 1}},
      {with(ReminderDays::weekdays), {1, 1, 1, 1, 1, 0, 0}},
      {with(ReminderDays::weekends), {0, 0, 0, 0, 0, 1, 1}},
      {with(ReminderDays::choose, {0, 6, 9}), {1, 0, 0, 0, 0, 0, 1}},
      {with(ReminderDays::choose), {0, 0, 0, 0, 0, 0, 0}},
      {with(ReminderDays::once, {}, "2024-01-03"), {0, 0, 1, 0, 0, 0, 0}},
      {with(ReminderDays::once, {}, "2024-1-3"), {0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // Seven days in a row from kMonday cover each weekday once.
    for (int d = 0; d < 7; ++d) {
      EXPECT_EQ(c.reminder.calls_on(kMonday + d), c.monday_to_sunday[d])
          << static_cast<int>(c.reminder.days) << " day " << d;
    }
  }
}

TEST(BuddyRules, OwnReminderIsDueInItsWindowAndMissedAfterIt) {
  struct Case {
    const char* name;
    std::optional<std::int64_t> asked;  // minute of the day it was visited
    int hour, minute;                   // now
    std::int64_t start;                 // minute of the day the app started
    bool due;
    bool missed;
  };
  // The window is 30 minutes long: due from 09:00 to 09:29, missed from 09:30. A visit since the
  // alarm rules out both, whereas one at -60, 23:00 the evening before, is older than the alarm
  // and does not count. After a start at 09:29 the report waits two minutes, until 09:31.
  const Case cases[] = {
      {"before", std::nullopt, 8, 59, 0, false, false},
      {"at the time", std::nullopt, 9, 0, 0, true, false},
      {"end of the window", std::nullopt, 9, 29, 0, true, false},
      {"window over", std::nullopt, 9, 30, 0, false, true},
      {"asked at 09:05", 9 * 60 + 5, 9, 6, 0, false, false},
      {"asked, window over", 9 * 60 + 5, 9, 30, 0, false, false},
      {"asked yesterday", -60, 9, 10, 0, true, false},
      {"started a minute ago", std::nullopt, 9, 30, 9 * 60 + 29, false, false},
      {"started two minutes ago", std::nullopt, 9, 31, 9 * 60 + 29, false, true},
  };
  for (const Case& c : cases) {
    Buddy b = with_own({daily("09:00")});
    if (c.asked) {
      b.last["own0"] = kMonday * 1440 + *c.asked;
    }
    const std::int64_t now = at(kMonday, c.hour, c.minute);
    const std::int64_t start = kMonday * 1440 + c.start;
    // `due` names a reminder while `missed` gives a place in the list; in both an empty optional
    // means there is none.
    EXPECT_EQ(b.due(now, start), c.due ? std::optional(Reminder::own(0)) : std::nullopt) << c.name;
    EXPECT_EQ(b.missed(now, start), c.missed ? std::optional<std::size_t>(0) : std::nullopt)
        << c.name;
  }
}

TEST(BuddyRules, RepeatWindows) {
  // Every 20 minutes: windows of 20; every 60: windows of 30.
  Buddy b = with_own({{.at = "09:00", .text = "t", .repeat = 20, .until = "10:00"},
                      {.at = "09:00", .text = "u", .repeat = 60, .until = "12:00"}});
  b.last["own0"] = at(kMonday, 9, 5);
  b.last["own1"] = at(kMonday, 9, 5);
  // The visit at 09:05 settles the 09:00 alarm of both reminders, so nothing is due until the next
  // repeat at 09:20.
  EXPECT_FALSE(b.due(at(kMonday, 9, 19), 0));
  EXPECT_EQ(b.due(at(kMonday, 9, 20), 0), Reminder::own(0));
  // The 10:00 windows of both are open here, and the one earlier in the list is the answer.
  EXPECT_EQ(b.due(at(kMonday, 10, 19), 0), Reminder::own(0));
  // Switched off so that the answers below can come from the second reminder alone.
  b.settings.own[0].on = false;
  EXPECT_EQ(b.due(at(kMonday, 10, 29), 0), Reminder::own(1));
  EXPECT_FALSE(b.due(at(kMonday, 10, 30), 0));
  // Repeating reminders are never reported as missed.
  b.last.clear();
  // Its 11:00 window closed at 11:30 without a visit, which would make a reminder without repeats
  // missed.
  EXPECT_FALSE(b.missed(at(kMonday, 11, 45), 0));
}

TEST(BuddyRules, EarlyAlarmIsDueBeforeItsEvent) {
  Buddy b = with_own({{.at = "09:00", .text = "t", .early = 15}});
  EXPECT_FALSE(b.due(at(kMonday, 8, 44), 0));
  EXPECT_EQ(b.due(at(kMonday, 8, 45), 0), Reminder::own(0));
  // The alarm went at 08:45, but the event at 09:00 is still ahead, so it is listed, and under the
  // event's time, 540.
  EXPECT_EQ(b.coming_today(at(kMonday, 8, 50), 5), (std::vector<OwnAt>{{0, 540}}));
}

TEST(BuddyRules, SnoozedOwnReminderComesBackForHalfAnHour) {
  Buddy b = with_own({daily("09:00")});
  // Without this visit the 09:00 window itself, open until 09:29, would make the reminder due at
  // 09:16.
  b.asked(Reminder::own(0), at(kMonday, 9, 2));
  // `later` puts the visit off by 15 minutes: 09:02 becomes 09:17.
  b.later(Reminder::own(0), at(kMonday, 9, 2));
  EXPECT_EQ(b.snoozed.at("own0"), at(kMonday, 9, 17));
  EXPECT_FALSE(b.due(at(kMonday, 9, 16), 0));
  EXPECT_EQ(b.due(at(kMonday, 9, 17), 0), Reminder::own(0));
  EXPECT_EQ(b.due(at(kMonday, 9, 46), 0), Reminder::own(0));
  EXPECT_FALSE(b.due(at(kMonday, 9, 47), 0));

  // A snooze on a reminder never asked does not make it due, and keeps it
  // from being reported missed until 30 minutes after its end.
  Buddy never = with_own({daily("09:00")});
  never.snoozed["own0"] = at(kMonday, 9, 17);
  // At 09:35 the reminder's own window is over, so a due answer here could come only from the
  // snooze.
  EXPECT_FALSE(never.due(at(kMonday, 9, 35), 0));
  EXPECT_FALSE(never.missed(at(kMonday, 9, 46), 0));
  // The 0u is the reminder's place in the list; an empty optional would not compare equal to it.
  EXPECT_EQ(never.missed(at(kMonday, 9, 47), 0), 0u);
}

// A window that begins at 23:30 or later is over only after midnight: the
// reminder is reported missed then, for the day it was for, and once.
TEST(BuddyRules, LateRemindersAreMissedAfterMidnight) {
  const std::int64_t tuesday = kMonday + 1;
  struct Case {
    const char* name;
    OwnReminder reminder;
    std::int64_t now;
    std::optional<std::int64_t> asked;  // local minute of its last visit
    bool missed;
  };
  const OwnReminder late = daily("23:45");
  const OwnReminder half_past = daily("23:30");
  const OwnReminder at_eleven = daily("23:00");
  const OwnReminder monday_once = {
      .at = "23:40", .text = "t", .days = ReminderDays::once, .date = "2024-01-01"};
  const OwnReminder tuesday_once = {
      .at = "23:40", .text = "t", .days = ReminderDays::once, .date = "2024-01-02"};
  // The window of 23:45 ends at 23:45 + 30 = 00:15 on Tuesday. A visit or report after Monday's
  // alarm leaves a mark later than that alarm, so nothing is reported twice. The window of 23:00
  // ends at 23:30 on the same day, so its report belongs to that evening and is not made up on the
  // next. The days rule is applied to the day of the alarm: just after midnight on Tuesday, a
  // reminder dated Tuesday has not been missed.
  const Case cases[] = {
      {"window still open at 23:59", late, at(kMonday, 23, 59), std::nullopt, false},
      {"window open until 00:15", late, at(tuesday, 0, 14), std::nullopt, false},
      {"over at 00:15", late, at(tuesday, 0, 15), std::nullopt, true},
      {"still reported in the morning", late, at(tuesday, 9, 0), std::nullopt, true},
      {"asked at 23:46", late, at(tuesday, 0, 15), at(kMonday, 23, 46), false},
      {"reported at 00:15, not again", late, at(tuesday, 12, 0), at(tuesday, 0, 15), false},
      {"23:30 is over at midnight", half_past, at(tuesday, 0, 0), std::nullopt, true},
      {"23:30 not before", half_past, at(kMonday, 23, 59), std::nullopt, false},
      {"23:00 is missed the same evening", at_eleven, at(kMonday, 23, 30), std::nullopt, true},
      {"23:00 is not reported the next day", at_eleven, at(tuesday, 0, 30), std::nullopt, false},
      {"once on its day", monday_once, at(tuesday, 0, 10), std::nullopt, true},
      {"once on the next day", tuesday_once, at(tuesday, 0, 10), std::nullopt, false},
  };
  for (const Case& c : cases) {
    Buddy b = with_own({c.reminder});
    if (c.asked) {
      b.last["own0"] = *c.asked;
    }
    // A start of 0 keeps the two minutes' wait after a start out of these cases.
    EXPECT_EQ(b.missed(c.now, 0), c.missed ? std::optional<std::size_t>(0) : std::nullopt)
        << c.name;
  }
  // After a night away the first chance comes two minutes after the start.
  Buddy away = with_own({late});
  EXPECT_FALSE(away.missed(at(tuesday, 8, 1), at(tuesday, 8, 0)));
  EXPECT_EQ(away.missed(at(tuesday, 8, 2), at(tuesday, 8, 0)), 0u);
}

TEST(BuddyRules, UnansweredVisitsAreMissed) {
  Buddy b =
      with_own({daily("09:00"),
                {.at = "09:00", .text = "t", .days = ReminderDays::once, .date = "2023-12-31"}});
  // Both have been visited since their last alarm, so without a missing answer neither would be
  // reported.
  b.last = {{"own0", at(kMonday, 9, 0)}, {"own1", at(kMonday - 1, 9, 0)}};
  // The day is stored, not the minute, and the call for water below stores nothing: only own
  // reminders are recorded.
  b.no_answer(Reminder::own(0), at(kMonday - 1, 9, 5));
  b.no_answer(Reminder::own(1), at(kMonday - 1, 9, 5));
  b.no_answer(Reminder::water(), at(kMonday, 9, 5));
  EXPECT_EQ(b.unanswered,
            (std::map<std::string, std::int64_t>{{"own0", kMonday - 1}, {"own1", kMonday - 1}}));
  // Yesterday's daily reminder is not missed today; the once-reminder is.
  EXPECT_EQ(b.missed(at(kMonday, 10, 0), 0), 1u);
  b.no_answer(Reminder::own(0), at(kMonday, 9, 5));
  // With today's visit unanswered too, both count as missed, and the first in the list is
  // reported.
  EXPECT_EQ(b.missed(at(kMonday, 10, 0), 0), 0u);
  // A new visit clears the unanswered mark, so the report moves on to the once-reminder.
  b.asked(Reminder::own(0), at(kMonday, 10, 0));
  EXPECT_FALSE(b.unanswered.contains("own0"));
  EXPECT_EQ(b.missed(at(kMonday, 10, 1), 0), 1u);
}

TEST(BuddyRules, TheLatestHabitComes) {
  struct Case {
    const char* name;
    std::int64_t water_last, eyes_last;  // minutes of the day
    Reminder expected;
  };
  // The habit furthest past its interval wins. At 11:05, minute 665, water last seen at 600 with
  // an interval of 60 is 5 late, and so is eyes at 640 with 20. In that tie water comes first.
  const Case cases[] = {
      {"eyes later", 600, 630, Reminder::eyes()},    // water 5 late, eyes 15
      {"water later", 590, 640, Reminder::water()},  // water 15 late, eyes 5
      {"tie", 600, 640, Reminder::water()},
  };
  for (const Case& c : cases) {
    Buddy b = with_habits(true, false, true);
    b.last = {{"water", kMonday * 1440 + c.water_last}, {"eyes", kMonday * 1440 + c.eyes_last}};
    EXPECT_EQ(b.due(at(kMonday, 11, 5), at(kMonday, 9, 0)), c.expected) << c.name;
  }

  Buddy catalogue = with_habits(false, false, false);
  // At 09:30 tea and walk are equally late, and tea comes first although walk is written first:
  // the map is ordered by id. Nap would be the latest of all, but it is off.
  catalogue.settings.health = {{"walk", {true, 30}}, {"tea", {true, 30}}, {"nap", {false, 15}}};
  EXPECT_EQ(catalogue.due(at(kMonday, 9, 30), at(kMonday, 9, 0)), Reminder::health("tea"));
  // Starts tea's interval again, which leaves walk as the only one overdue.
  catalogue.last["health-tea"] = at(kMonday, 9, 30);
  EXPECT_EQ(catalogue.due(at(kMonday, 9, 31), at(kMonday, 9, 0)), Reminder::health("walk"));
}

TEST(BuddyRules, HabitsWaitAnIntervalAfterStartAndKeepWorkingHours) {
  Buddy b = with_habits(true, false, false);
  const std::int64_t start = at(kMonday, 10, 0);
  // With no visit yet, the start counts in its place: 10:00 plus 60 minutes is 11:00.
  EXPECT_FALSE(b.due(at(kMonday, 10, 59), start));
  EXPECT_EQ(b.due(at(kMonday, 11, 0), start), Reminder::water());
  // Before the working hours' start plus an interval, and outside the hours.
  EXPECT_FALSE(b.due(at(kMonday, 9, 59), at(kMonday, 0, 0)));
  // Started at midnight, so the wait runs from the working hours' start: 09:00 plus 60 minutes. At
  // 18:00 the hours are already over, so their end is not included.
  EXPECT_EQ(b.due(at(kMonday, 10, 0), at(kMonday, 0, 0)), Reminder::water());
  EXPECT_FALSE(b.due(at(kMonday, 18, 0), at(kMonday, 0, 0)));
  // Hours that do not read, or end before they start, stop the habits.
  for (const auto& [from, to] : {std::pair{"9:00", "18:00"}, {"09:00", "x"}, {"18:00", "09:00"}}) {
    Buddy odd = b;
    odd.settings.start = from;
    odd.settings.end = to;
    EXPECT_FALSE(odd.due(at(kMonday, 12, 0), at(kMonday, 0, 0))) << from << " " << to;
  }
}

TEST(BuddyRules, WeekendsStopHabitsButNotOwnReminders) {
  Buddy b = with_habits(true, false, false);
  b.settings.own = {daily("12:00")};
  // An early start, so that at 11:00 the interval has long passed and the weekend alone holds
  // water back.
  const std::int64_t start = at(kSaturday, 0, 0);
  EXPECT_FALSE(b.due(at(kSaturday, 11, 0), start));
  EXPECT_EQ(b.due(at(kSaturday, 12, 0), start), Reminder::own(0));
  // The same minute as in the first check now gives water, which shows that this setting was what
  // stopped it.
  b.settings.weekdays_only = false;
  EXPECT_EQ(b.due(at(kSaturday, 11, 0), start), Reminder::water());
}

TEST(BuddyRules, HabitSnoozes) {
  Buddy b = with_habits(true, false, false);
  const std::int64_t start = at(kMonday, 9, 0);
  b.asked(Reminder::water(), at(kMonday, 10, 0));
  b.later_by(Reminder::water(), at(kMonday, 10, 0), 10);
  EXPECT_FALSE(b.due(at(kMonday, 10, 9), start));
  // The snooze ends before the interval does: due at once all the same.
  EXPECT_EQ(b.due(at(kMonday, 10, 10), start), Reminder::water());
  // A snooze running past the interval holds the habit back.
  b.later_by(Reminder::water(), at(kMonday, 10, 10), 120);
  EXPECT_FALSE(b.due(at(kMonday, 11, 30), start));
  EXPECT_EQ(b.due(at(kMonday, 12, 10), start), Reminder::water());
}

TEST(BuddyRules, LaterByLessThanAMinuteIsOneMinute) {
  for (const std::int64_t minutes : {0, -5}) {
    Buddy b;
    // The Buddy has no own reminders here: `later_by` writes the mark without looking the reminder
    // up.
    b.later_by(Reminder::own(3), 1000, minutes);
    EXPECT_EQ(b.snoozed.at("own3"), 1001) << minutes;
  }
  Buddy b;
  // The sum stops at the largest value. Plain signed addition would overflow, which is undefined
  // in C++.
  b.later_by(Reminder::own(0), 1000, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(b.snoozed.at("own0"), std::numeric_limits<std::int64_t>::max());
}

// The state file may hold any 64-bit minute; sums with such marks saturate
// instead of wrapping round into "due" or "missed".
TEST(BuddyRules, MarksAtTheEndsOfTheRange) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  const std::int64_t start = at(kMonday, 0, 0);
  const std::int64_t now = at(kMonday, 12, 0);

  Buddy habit = with_habits(true, false, false);
  // Adding the interval to this mark must stay at the maximum; if it wrapped round to a negative
  // minute, water would look long overdue.
  habit.last["water"] = kMax;
  EXPECT_FALSE(habit.due(now, start));
  // The opposite end reads as a visit very long ago, so the habit is simply due.
  habit.last["water"] = kMin;
  EXPECT_EQ(habit.due(now, start), Reminder::water());

  // Never asked, so only its snooze keeps it from being missed.
  Buddy own = with_own({daily("11:00")});
  // Thirty minutes after this snooze lies past the range, so the sum has to saturate for the
  // reminder to stay held back.
  own.snoozed["own0"] = kMax - 10;
  EXPECT_FALSE(own.due(now, start));
  EXPECT_FALSE(own.missed(now, start));
  own.snoozed["own0"] = kMin;
  own.unanswered["own0"] = kMonday;
  EXPECT_FALSE(own.due(now, start));
  EXPECT_EQ(own.missed(now, start), 0u);
  // The two minutes' wait after the start saturates as well, so a start near the maximum means
  // nothing is reported yet.
  EXPECT_FALSE(own.missed(now, kMax - 1));
}

TEST(BuddyRules, OffAndPaused) {
  Buddy b = with_own({daily("09:00")});
  // Water is on, yet `coming_today` and `next` below list own reminders alone.
  b.settings.water.on = true;
  b.paused_until = at(kMonday, 12, 0);
  const std::int64_t now = at(kMonday, 8, 0);
  EXPECT_FALSE(b.due(at(kMonday, 9, 0), 0));
  EXPECT_FALSE(b.missed(at(kMonday, 10, 0), 0));
  // A pause silences calls and reports but not the outlook, which still shows the 09:00 event.
  EXPECT_EQ(b.coming_today(now, 5), (std::vector<OwnAt>{{0, 540}}));
  EXPECT_EQ(b.next(now), (OwnAt{0, at(kMonday, 9, 0)}));
  // The end of a pause is not part of it: at 09:00 itself the reminder is due again.
  b.paused_until = at(kMonday, 9, 0);
  EXPECT_EQ(b.due(at(kMonday, 9, 0), 0), Reminder::own(0));

  // Unlike a pause, switching off empties the outlook as well.
  b.settings.on = false;
  EXPECT_FALSE(b.due(at(kMonday, 9, 0), 0));
  EXPECT_FALSE(b.missed(at(kMonday, 10, 0), 0));
  EXPECT_TRUE(b.coming_today(now, 5).empty());
  EXPECT_FALSE(b.next(now));
}

// Runs a test in a time zone of its own: the zone's clock changes are the
// system's, the local minutes are those the application would hand in.
class InZone {
 public:
  // TZ belongs to the whole process, so an object of this class must not live while another thread
  // reads local time or the environment.
  explicit InZone(const char* zone) {
    if (const char* was = std::getenv("TZ")) {
      // The text is copied, because the pointer from getenv may no longer be valid after setenv.
      was_ = was;
    }
    setenv("TZ", zone, 1);
    // localtime_r is not required to read TZ again by itself, so the zone is loaded explicitly
    // after each change.
    tzset();
  }
  // Runs even when a fatal assertion leaves the test early, so the zone does not leak into later
  // tests. A TZ that was not set is removed again, not set to some value.
  ~InZone() {
    if (was_) {
      setenv("TZ", was_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  // A copy would restore the zone a second time, and possibly too early.
  InZone(const InZone&) = delete;
  InZone& operator=(const InZone&) = delete;

  // Static, but it reads whatever zone is set at the moment, so an InZone has to be alive.
  // tm_gmtoff already includes summer time on that date.
  static std::int64_t minute_at(std::time_t unix_time) {
    std::tm local{};
    localtime_r(&unix_time, &local);
    return buddy::local_minute(unix_time, local.tm_gmtoff);
  }

 private:
  // Empty when TZ was not set.
  std::optional<std::string> was_;
};

TEST(BuddyPause, AnHourIsAnHourAcrossAClockChange) {
  struct Change {
    const char* zone;
    std::time_t at;  // Unix time of the change
  };
  const Change changes[] = {
      {"Europe/London", 1711846800},     // 2024-03-31 01:00 UTC, clocks go forward
      {"Europe/London", 1729990800},     // 2024-10-27 01:00 UTC, clocks go back
      {"America/New_York", 1710054000},  // 2024-03-10 07:00 UTC, forward
      {"America/New_York", 1730613600},  // 2024-11-03 06:00 UTC, back
  };
  for (const Change& change : changes) {
    const InZone zone(change.zone);
    // The zone is there: the local clock jumps by an hour across the change.
    ASSERT_EQ(std::abs(InZone::minute_at(change.at) - InZone::minute_at(change.at - 60) - 1), 60)
        << change.zone;
    // The starts cover an hour that is over before the change, one that ends right on it, some
    // that span it, and some that begin at or after it.
    for (const int started : {-90, -60, -45, -30, -1, 0, 20}) {
      const std::time_t from = change.at + started * 60;
      Buddy b = with_own({daily("09:00")});
      // An hour's pause has to be tied to Unix time. In London, one begun at 00:30 GMT on the
      // spring date ends at 02:30 BST, where adding 60 to the local minute would give 01:30.
      b.pause(InZone::minute_at(from), from, false);
      // The tick every 20 s keeps the pause; the rules read pausedUntil.
      for (std::time_t t = from; t < from + 3 * 3600; t += 20) {
        const std::int64_t now = InZone::minute_at(t);
        // Has to run before the checks: it brings the local `paused_until` into line with the
        // current offset, and a tick without it could compare against a minute from before the
        // change.
        b.keep_pause(now, t);
        const bool held = t < from + 3600;
        ASSERT_EQ(b.paused(now, t), held) << change.zone << " from " << started << " at " << t;
        ASSERT_EQ(now < b.paused_until, held) << change.zone << " from " << started << " at " << t;
      }
      // Once the hour is over, `keep_pause` has cleared the Unix end.
      EXPECT_FALSE(b.pause_ends) << change.zone << " from " << started;
    }
  }
}

TEST(BuddyPause, RestOfTodayEndsAtLocalMidnight) {
  const InZone zone("Europe/London");
  // Sunday 2024-03-31 00:30 GMT: the day is 23 hours long.
  const std::time_t from = 1711846800 - 30 * 60;
  Buddy b;
  // A pause for the rest of the day has no Unix end; it is held by the local minute of midnight
  // alone, which a clock change does not move.
  b.pause(InZone::minute_at(from), from, true);
  EXPECT_FALSE(b.pause_ends);
  // Midnight BST is 23:00 UTC, which is 22 hours after the change at 01:00 UTC.
  const std::time_t midnight = 1711846800 + 22 * 3600;  // 2024-04-01 00:00 BST
  EXPECT_TRUE(b.paused(InZone::minute_at(midnight - 1), midnight - 1));
  EXPECT_FALSE(b.paused(InZone::minute_at(midnight), midnight));
  EXPECT_FALSE(b.keep_pause(InZone::minute_at(midnight), midnight));
  // A pause replaces the one before; resume ends either kind.
  b.pause(InZone::minute_at(from), from, false);
  EXPECT_EQ(b.pause_ends, from + 3600);
  b.pause(InZone::minute_at(from), from, true);
  EXPECT_FALSE(b.pause_ends);
  b.resume();
  EXPECT_FALSE(b.paused(InZone::minute_at(from), from));
}

TEST(BuddyRules, ComingTodayKeepsTheEarliestEvents) {
  Buddy b = with_own({daily("15:00", "a"),
                      {.at = "10:00", .text = "b", .repeat = 60, .until = "13:00"},
                      daily("11:00", "c"),
                      daily("07:00", "d"),
                      {.at = "10:30", .text = "e", .early = 30},
                      daily("16:00", "f")});
  // The time asked about, 08:00, is before this visit, so it is the mark and not the clock that
  // takes the 10:00 event out.
  b.last["own1"] = at(kMonday, 10, 0);  // its 10:00 alarm came
  const auto coming = b.coming_today(at(kMonday, 8, 0), 5);
  // Seven events to come: 10:30 (e), 11:00 (b, c: list order), 12:00 and
  // 13:00 (b), 15:00 (a), 16:00 (f); d's 07:00 has passed.
  EXPECT_EQ(coming, (std::vector<OwnAt>{{4, 630}, {1, 660}, {2, 660}, {1, 720}, {1, 780}}));
  // A limit above the number of events returns them all.
  EXPECT_EQ(b.coming_today(at(kMonday, 8, 0), 50).size(), 7u);
}

TEST(BuddyRules, NextLooksIntoTomorrow) {
  Buddy b = with_own({daily("08:00")});
  // Today's 08:00 has passed, so the answer is an absolute minute on the following day.
  EXPECT_EQ(b.next(at(kMonday, 23, 50)), (OwnAt{0, at(kMonday + 1, 8, 0)}));
  EXPECT_EQ(b.next(at(kMonday, 7, 0)), (OwnAt{0, at(kMonday, 8, 0)}));
  // Visited after today's alarm: the next one is tomorrow's.
  b.last["own0"] = at(kMonday, 8, 1);
  EXPECT_EQ(b.next(at(kMonday, 7, 0)), (OwnAt{0, at(kMonday + 1, 8, 0)}));

  Buddy repeats =
      with_own({{.at = "08:00", .text = "r", .early = 5, .repeat = 30, .until = "09:00"},
                daily("08:25", "s")});
  repeats.last["own0"] = at(kMonday, 8, 26);
  // own0's alarms are 07:55, 08:25, 08:55; after its visit at 08:26 the next
  // is 08:55 (event 09:00), so own1's 08:25 comes first.
  EXPECT_EQ(repeats.next(at(kMonday, 8, 0)), (OwnAt{1, at(kMonday, 8, 25)}));
  // The event at 08:25 is no longer ahead at 08:25. The answer is the event at 09:00, not its
  // alarm five minutes earlier.
  EXPECT_EQ(repeats.next(at(kMonday, 8, 25)), (OwnAt{0, at(kMonday, 9, 0)}));
  // Weekday reminders skip to Monday only within two days: none on Saturday.
  Buddy weekdays = with_own({{.at = "08:00", .text = "w", .days = ReminderDays::weekdays}});
  EXPECT_FALSE(weekdays.next(at(kSaturday, 9, 0)));
}

TEST(BuddyRules, DoneCountsTheDayAndTheStreak) {
  Buddy b;
  b.done(Reminder::water(), at(kMonday, 10, 0));
  // The values are the day, the water count, all Dones of that day, the streak and the day of the
  // last Done.
  EXPECT_EQ(b.log, (buddy::BuddyLog{kMonday, 1, 1, 1, kMonday}));
  // A second Done on the same day raises the day's total but neither the water count nor the
  // streak.
  b.done(Reminder::own(0), at(kMonday, 11, 0));
  EXPECT_EQ(b.log, (buddy::BuddyLog{kMonday, 1, 2, 1, kMonday}));
  // The next day starts the day's counts afresh and takes the streak to 2.
  b.done(Reminder::eyes(), at(kMonday + 1, 9, 0));
  EXPECT_EQ(b.log, (buddy::BuddyLog{kMonday + 1, 0, 1, 2, kMonday + 1}));
  // A day without a Done: the streak starts again.
  b.done(Reminder::water(), at(kMonday + 3, 9, 0));
  EXPECT_EQ(b.log, (buddy::BuddyLog{kMonday + 3, 1, 1, 1, kMonday + 3}));
}

TEST(BuddyRules, TidyKeepsYesterdaysOnceReminders) {
  const auto once = [](std::string date) {
    return OwnReminder{.at = "09:00", .text = date, .days = ReminderDays::once, .date = date};
  };
  Buddy b = with_own({once("2023-12-30"), once("2023-12-31"), once("someday"), daily("10:00")});
  b.last = {{"own1", 5}, {"own3", 7}, {"water", 9}};
  // One reminder goes, the one from two days ago. Yesterday's has to stay, since a late one is
  // reported as missed only after midnight. The one whose date does not read stays too.
  EXPECT_TRUE(b.tidy(at(kMonday, 12, 0)));
  ASSERT_EQ(b.settings.own.size(), 3u);
  EXPECT_EQ(b.settings.own[0].date, "2023-12-31");
  // Everything behind the removed reminder moves up one place, so the marks of "own1" and "own3"
  // are now under "own0" and "own2".
  EXPECT_EQ(b.last, (std::map<std::string, std::int64_t>{{"own0", 5}, {"own2", 7}, {"water", 9}}));
  const Buddy before = b;
  // A second run finds nothing to do, returns false and leaves the Buddy unchanged.
  EXPECT_FALSE(b.tidy(at(kMonday, 12, 0)));
  EXPECT_EQ(b, before);
}

TEST(BuddyRules, FinishedEndsOnceRemindersAfterTheirLastAlarm) {
  // Its alarms are at 09:00, 09:30 and 10:00, so 10:00 is the first minute at which it can be
  // finished.
  const OwnReminder today = {.at = "09:00",
                             .text = "t",
                             .days = ReminderDays::once,
                             .date = "2024-01-01",
                             .repeat = 30,
                             .until = "10:00"};
  struct Case {
    const char* name;
    OwnReminder reminder;
    int hour, minute;
    bool force;
    bool removed;
  };
  OwnReminder undated = today;
  undated.date = "soon";
  OwnReminder past = today;
  past.date = "2023-12-31";
  // Force ends a once-reminder before its last alarm but never removes a daily one. Unlike `tidy`,
  // `finished` also removes a once-reminder whose date does not read.
  const Case cases[] = {
      {"before its last alarm", today, 9, 59, false, false},
      {"at its last alarm", today, 10, 0, false, true},
      {"forced", today, 9, 0, true, true},
      {"dated yesterday", past, 9, 0, false, true},
      {"date that does not read", undated, 9, 0, false, true},
      {"daily", daily("09:00"), 23, 0, true, false},
  };
  for (const Case& c : cases) {
    Buddy b = with_own({c.reminder, daily("12:00", "keep")});
    b.last = {{"own0", 1}, {"own1", 2}};
    EXPECT_EQ(b.finished(0, at(kMonday, c.hour, c.minute), c.force), c.removed) << c.name;
    EXPECT_EQ(b.settings.own.size(), c.removed ? 1u : 2u) << c.name;
    if (c.removed) {
      // The mark 2 belonged to the reminder that is kept, and it has followed it from place 1 to
      // place 0.
      EXPECT_EQ(b.last, (std::map<std::string, std::int64_t>{{"own0", 2}})) << c.name;
    }
  }
  Buddy b = with_own({today});
  // A place past the end of the list is harmless: `finished` returns false and `remove_own`
  // changes nothing.
  EXPECT_FALSE(b.finished(1, 0, true));
  b.remove_own(1, 0);
  EXPECT_EQ(b.settings.own.size(), 1u);
}

TEST(BuddyRules, ReplaceOwnCarriesBookkeepingByEquality) {
  const OwnReminder a = daily("08:00", "a");
  const OwnReminder b = daily("09:00", "b");
  // The first and third are equal, so equality alone cannot tell which marks belong to which.
  Buddy buddy = with_own({a, b, a});
  buddy.last = {{"own0", 10}, {"own1", 11}, {"own2", 12}, {"water", 1}, {"health-tea", 2}};
  buddy.snoozed = {{"own1", 21}, {"own2", 22}};
  buddy.unanswered = {{"own0", 30}};
  OwnReminder edited = b;
  edited.text = "b!";
  // Each old reminder can be matched once, in list order: places 0 and 2 take the marks of the two
  // twins, and nothing is left for place 3. The edited one equals no old reminder, so it loses its
  // snooze of 21 and, like the extra twin, counts as visited at 99.
  buddy.replace_own({a, edited, a, a}, 99);
  // The twins pair first to first; the edited one and the extra twin are new.
  EXPECT_EQ(buddy.last, (std::map<std::string, std::int64_t>{{"health-tea", 2},
                                                             {"own0", 10},
                                                             {"own1", 99},
                                                             {"own2", 12},
                                                             {"own3", 99},
                                                             {"water", 1}}));
  EXPECT_EQ(buddy.snoozed, (std::map<std::string, std::int64_t>{{"own2", 22}}));
  EXPECT_EQ(buddy.unanswered, (std::map<std::string, std::int64_t>{{"own0", 30}}));

  buddy.replace_own({edited, a}, 100);  // a reorder
  // Neither mark is 100, because both reminders were in the old list and keep what they had.
  EXPECT_EQ(buddy.last.at("own0"), 99);
  EXPECT_EQ(buddy.last.at("own1"), 10);
  EXPECT_EQ(buddy.unanswered, (std::map<std::string, std::int64_t>{{"own1", 30}}));
  // The list now has two places, so a mark for a third must not be left for a later reminder to
  // inherit.
  EXPECT_FALSE(buddy.last.contains("own2"));
}

TEST(BuddyRules, SettleDropsMarksOfWhatIsGone) {
  Buddy b = with_own({daily("08:00")});
  b.settings.health = {{"tea", {false, 30}}};
  b.last = {{"water", 1}, {"break", 2},      {"eyes", 3},        {"own0", 4},
            {"own1", 5},  {"health-tea", 6}, {"health-walk", 7}, {"other", 8}};
  b.snoozed = {{"health-walk", 1}, {"own0", 2}};
  b.unanswered = {{"own3", 1}};
  b.settle();
  // "own1" lies past the end of the list, "health-walk" is not in the settings and "other" belongs
  // to no reminder. "health-tea" stays even though tea is off, and the built-in habits always keep
  // theirs.
  EXPECT_EQ(b.last, (std::map<std::string, std::int64_t>{
                        {"break", 2}, {"eyes", 3}, {"health-tea", 6}, {"own0", 4}, {"water", 1}}));
  EXPECT_EQ(b.snoozed, (std::map<std::string, std::int64_t>{{"own0", 2}}));
  EXPECT_TRUE(b.unanswered.empty());
}

// Random edits of the list (reorder, edit, insert, remove) through
// replace_own: every reminder that stays as it was keeps its marks, every
// new or changed one counts as visited now.
TEST(BuddyRules, RandomListEditsKeepEachUnchangedReminderWithItsMarks) {
  // The fixed seed makes a failing round repeatable with the same standard library; the
  // distribution and the shuffle may differ between libraries.
  std::mt19937 random(2024);
  // Gives 0 to n - 1, so n must not be 0.
  const auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  // Few texts and times, so twins and near-twins (equal but for one field) occur.
  const auto reminder = [&] {
    return daily(pick(2) == 0 ? "09:00" : "10:00", "r" + std::to_string(pick(3)));
  };
  // Changes one field, which is enough to make the reminder unequal to what it was. It may become
  // equal to another one in the list, and the pairing below allows for that.
  const auto edit = [&](OwnReminder& r) {
    switch (pick(4)) {
      case 0:
        r.text += "!";
        break;
      case 1:
        r.on = !r.on;
        break;
      case 2:
        r.early = r.early == 0 ? 5 : 0;
        break;
      default:
        r.kind = r.kind == buddy::ReminderKind::task ? buddy::ReminderKind::event
                                                     : buddy::ReminderKind::task;
    }
  };

  Buddy b = with_own({});
  std::int64_t now = 1000;
  for (int round = 0; round < 500; ++round) {
    // Rises every round, so a mark given to a new reminder can be told from one carried over.
    ++now;
    // Marks before the edit, by reminder, in list order.
    std::vector<std::tuple<OwnReminder, std::optional<std::int64_t>, std::optional<std::int64_t>,
                           std::optional<std::int64_t>>>
        before;
    // Looks the key up with find, since operator[] would add missing marks to the map under test.
    const auto mark = [](const std::map<std::string, std::int64_t>& map, std::size_t i) {
      const auto it = map.find(Reminder::own(i).key());
      return it == map.end() ? std::nullopt : std::optional(it->second);
    };
    // Has to be taken before `replace_own`, which renumbers the keys.
    for (std::size_t i = 0; i < b.settings.own.size(); ++i) {
      before.emplace_back(b.settings.own[i], mark(b.last, i), mark(b.snoozed, i),
                          mark(b.unanswered, i));
    }

    std::vector<OwnReminder> list = b.settings.own;
    // An empty list can only be added to; the other edits would call `pick` with 0.
    switch (list.empty() ? 2 : pick(4)) {
      case 0:
        std::shuffle(list.begin(), list.end(), random);
        break;
      case 1:
        edit(list[pick(list.size())]);
        break;
      case 2:
        // One more place than there are elements, so that an insertion at the very end occurs too.
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(pick(list.size() + 1)), reminder());
        break;
      default:
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(pick(list.size())));
    }
    // Keeps the lists short and also tries an edit that drops several reminders at once.
    if (list.size() > 12) {
      list.resize(8);
    }
    b.replace_own(list, now);

    // Pair as the rule does and check each new place.
    std::vector<bool> taken(before.size(), false);
    for (std::size_t i = 0; i < list.size(); ++i) {
      std::optional<std::size_t> from;
      for (std::size_t j = 0; j < before.size() && !from; ++j) {
        if (!taken[j] && std::get<0>(before[j]) == list[i]) {
          taken[j] = true;
          from = j;
        }
      }
      if (from) {
        EXPECT_EQ(mark(b.last, i), std::get<1>(before[*from])) << round;
        EXPECT_EQ(mark(b.snoozed, i), std::get<2>(before[*from])) << round;
        EXPECT_EQ(mark(b.unanswered, i), std::get<3>(before[*from])) << round;
      } else {
        // A new reminder counts as visited now, so it is not called for an alarm that went before
        // it existed.
        EXPECT_EQ(mark(b.last, i), now) << round;
        EXPECT_EQ(mark(b.snoozed, i), std::nullopt) << round;
        EXPECT_EQ(mark(b.unanswered, i), std::nullopt) << round;
      }
    }
    for (const auto* map : {&b.last, &b.snoozed, &b.unanswered}) {
      for (const auto& [key, value] : *map) {
        // Cuts off "own" and reads the rest as a place: "own12" gives 12. The test marks nothing
        // but own reminders, so no other key can turn up.
        EXPECT_LT(std::stoul(key.substr(3)), list.size()) << key;
      }
    }

    // Some visits and answers between edits, so that there are marks to carry.
    if (!list.empty()) {
      const Reminder some = Reminder::own(pick(list.size()));
      switch (pick(3)) {
        case 0:
          b.asked(some, now);
          break;
        case 1:
          // A pick of 0 is stored as one minute from now, so every snooze leaves a mark ahead of
          // the clock.
          b.later_by(some, now, static_cast<std::int64_t>(pick(60)));
          break;
        default:
          // `no_answer` stores the day number; multiplying by 1440 makes that day equal to `now`,
          // a different one each round.
          b.no_answer(some, now * 1440);
      }
    }
  }
}

}  // namespace
