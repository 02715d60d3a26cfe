/*
 * Runs the clock charm's rules over simulated days and checks what each tick decides, with no app,
 * overlay or real waiting. Day holds the settings, the surroundings and the second of the day; its
 * tick hands them to the rules with the last state, stores the state that comes back and logs the
 * effect. That returned state must go into the next tick, since it carries a ring or a snooze
 * forward. Tests change Day's fields between runs and compare the log as lines of text. The last
 * tests call the text, snooze and stop functions directly.
 */
#include "clock/clock_rules.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using namespace swaylet_desktop::clock_charm;
using Kind = TickEffect::Kind;

// Seconds since midnight: at(7, 0, 30) is 25230. at(24, 0) lies past every tick, so it serves as
// an open end.
constexpr int at(int hour, int minute, int second = 0) {
  return hour * 3600 + minute * 60 + second;
}

// The reverse of at: 25230 gives 7 hours, 420 % 60 = 0 minutes and 30 seconds, so "07:00:30".
std::string clock_time(int seconds) {
  return fmt::format("{:02}:{:02}:{:02}", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

// A simulated day: the tick every 3 s on a clock whose monotonic seconds are
// the seconds of the day.
struct Day {
  ClockState state;
  // 420 is 7 * 60, the minute of 07:00. The chime is off and the tip already shown, so by default
  // only the alarm can act.
  ClockSettings settings{.chime = false, .alarm_on = true, .alarm_minute = 420, .tip_shown = true};
  std::set<std::string> clock_charms{"clock"};
  // Empty stands for no charm at all, which is a different case from a charm without a clock face.
  std::optional<std::string> charm = "clock";
  bool visible = true;
  bool held = false;
  bool anchor = true;
  // Twenty ticks before the alarm. 60 divides by 3, so a tick falls exactly on 07:00:00, which the
  // expected lines rely on.
  int now = at(6, 59);

  struct Seen {
    int second;
    TickEffect effect;
    bool hover;
  };
  std::vector<Seen> seen;

  void tick() {
    TickInputs in;
    // The day number stays fixed; only the minute moves. The same counter gives local and
    // monotonic time, so deadlines can be read as times of day.
    in.local = DayMinute{20'000, now / 60};
    in.now = now;
    in.charm_id = charm;
    in.has_clock_face = [this](std::string_view id) {
      return clock_charms.contains(std::string(id));
    };
    in.settings = settings;
    in.visible = visible;
    in.held = held;
    in.anchor = [this] { return anchor; };
    TickResult result = swaylet_desktop::clock_charm::tick(state, in);
    state = result.state;
    seen.push_back({now, result.effect, result.hover_suppressed});
    now += 3;
  }
  // Ticks up to (not including) `second`.
  void run_until(int second) {
    // Stops at the first tick time at or past the bound: after run_until(at(7, 0, 10)) the last
    // tick was 07:00:09 and the next is 07:00:12.
    while (now < second)
      tick();
  }
  // What was done, as "07:00:00 bless ⏰ 7:00 AM" lines.
  std::vector<std::string> done_between(int from, int to) const {
    std::vector<std::string> lines;
    for (const Seen& s : seen) {
      if (s.second < from || s.second >= to || s.effect.kind == Kind::nothing)
        continue;
      // Indexed by the value of Kind, so the order here must follow the enum's.
      const char* names[] = {"nothing", "ritual", "bless", "tip"};
      std::string line = clock_time(s.second) + " " + names[static_cast<int>(s.effect.kind)];
      if (s.effect.card)
        line += " " + *s.effect.card;
      lines.push_back(line);
    }
    return lines;
  }
  // A second on which no tick fell is reported as a failure, so that a mistyped time can't pass as
  // "not suppressed".
  bool hover_at(int second) const {
    for (const Seen& s : seen)
      if (s.second == second)
        return s.hover;
    ADD_FAILURE() << "no tick at " << clock_time(second);
    return false;
  }
};

// One line for each tick in the range, end not included: 07:00:03 to 07:00:30 gives nine lines,
// the last at 07:00:27. The start must itself be a tick time.
std::vector<std::string> rituals(int from, int to) {
  std::vector<std::string> lines;
  for (int s = from; s < to; s += 3)
    lines.push_back(clock_time(s) + " ritual");
  return lines;
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(ClockDay, TheAlarmFiresOnceInItsMinuteAndRingsThirtySecondsWithARitualEachTick) {
  Day day;
  // Runs well past 07:00, so a second ring in the rest of that minute would show in the log.
  day.run_until(at(7, 3));
  EXPECT_EQ(day.done_between(0, at(24, 0)),
            joined({"07:00:00 bless ⏰ 7:00 AM"}, rituals(at(7, 0, 3), at(7, 0, 30))));
  EXPECT_TRUE(day.hover_at(at(7, 0)));
  EXPECT_TRUE(day.hover_at(at(7, 0, 27)));
  // The ring ends at 07:00:30 exactly, and that tick already lets the hover fade work again.
  EXPECT_FALSE(day.hover_at(at(7, 0, 30)));
  EXPECT_FALSE(day.hover_at(at(6, 59, 57)));
}

// Both fall due at 07:00:00. The chime waits for the ring to end and still counts, because
// 07:00:30 lies within the first minute of the hour.
TEST(ClockDay, AnAlarmOnTheHourIsFollowedByTheChimeOnceItsRingingIsOver) {
  Day day;
  day.settings.chime = true;
  day.run_until(at(7, 2));
  EXPECT_EQ(day.done_between(0, at(24, 0)),
            joined(joined({"07:00:00 bless ⏰ 7:00 AM"}, rituals(at(7, 0, 3), at(7, 0, 30))),
                   {"07:00:30 ritual"}));
}

TEST(ClockDay, ANonClockCharmGetsNoAlarmThenOrLater) {
  Day day;
  day.charm = "star";
  day.run_until(at(7, 10));
  // The clock charm is back only after the alarm's minute has passed, and a missed alarm is not
  // made up for.
  day.charm = "clock";
  day.run_until(at(7, 20));
  EXPECT_EQ(day.done_between(0, at(24, 0)), std::vector<std::string>{});
  EXPECT_FALSE(day.state.ringing());
}

TEST(ClockDay, AFiveMinuteSnoozeFiresAgainAtTheFirstTickFromItsEnd) {
  Day day;
  day.run_until(at(7, 0, 10));
  // The snooze ends at 07:05:10, between the ticks at 07:05:09 and 07:05:12, so it fires on the
  // later one. The card shows the minute of firing, 7:05, not the alarm's own 7:00.
  day.state = snoozed(day.state, at(7, 0, 10), *snooze_minutes("snooze:+05"));
  day.run_until(at(7, 7));
  EXPECT_EQ(day.done_between(at(7, 0, 10), at(24, 0)),
            joined({"07:05:12 bless ⏰ 7:05 AM"}, rituals(at(7, 5, 15), at(7, 5, 42))));
}

TEST(ClockDay, SwitchingTheAlarmOffWhileRingingStopsItAndDropsASnooze) {
  Day ringing;
  ringing.run_until(at(7, 0, 9));
  // The very next tick, at 07:00:09, does nothing and no longer suppresses the fade; the ring does
  // not run out its thirty seconds.
  ringing.settings.alarm_on = false;
  ringing.run_until(at(7, 1));
  EXPECT_EQ(ringing.done_between(at(7, 0, 9), at(24, 0)), std::vector<std::string>{});
  EXPECT_FALSE(ringing.hover_at(at(7, 0, 9)));

  Day snoozing;
  snoozing.run_until(at(7, 0, 10));
  snoozing.state = snoozed(snoozing.state, at(7, 0, 10), 5);
  snoozing.settings.alarm_on = false;
  snoozing.run_until(at(7, 1));
  EXPECT_FALSE(snoozing.state.snoozed());
  // Switching the alarm on again must not revive the snooze, so the run goes on past 07:05:10,
  // when it would have ended.
  snoozing.settings.alarm_on = true;
  snoozing.run_until(at(7, 10));
  EXPECT_EQ(snoozing.done_between(at(7, 0, 10), at(24, 0)), std::vector<std::string>{});
}

TEST(ClockDay, TheChimePlaysOncePerWholeHourOnlyWhileVisibleAndNotHeld) {
  struct Row {
    const char* what;
    bool visible_first_half;
    bool held_first_half;
    bool chime;
    std::vector<std::string> expected;
  };
  const std::vector<Row> rows = {
      {"visible and free", true, false, true, {"08:00:00 ritual"}},
      {"hidden for half the minute", false, false, true, {"08:00:30 ritual"}},
      {"held for half the minute", true, true, true, {"08:00:30 ritual"}},
      {"chime off", true, false, false, {}},
  };
  for (const Row& row : rows) {
    Day day;
    day.settings.alarm_on = false;
    day.settings.chime = row.chime;
    day.now = at(7, 58);
    day.run_until(at(8, 0));
    // The row's values hold for the ticks from 08:00:00 to 08:00:27. A chime held back then still
    // plays at 08:00:30, the first free tick of the same minute.
    day.visible = row.visible_first_half;
    day.held = row.held_first_half;
    day.run_until(at(8, 0, 30));
    day.visible = true;
    day.held = false;
    day.run_until(at(9, 0));
    EXPECT_EQ(day.done_between(0, at(24, 0)), row.expected) << row.what;
  }

  // Held through the whole first minute, the chime is dropped for that hour and not played late at
  // 08:01.
  Day missed;
  missed.settings.alarm_on = false;
  missed.settings.chime = true;
  missed.now = at(7, 58);
  missed.run_until(at(8, 0));
  missed.held = true;
  missed.run_until(at(8, 1));
  missed.held = false;
  missed.run_until(at(8, 59));
  EXPECT_EQ(missed.done_between(0, at(24, 0)), std::vector<std::string>{}) << "held all minute";
}

TEST(ClockDay, TheTipComesOnTheFirstTickOfAClockCharmAndIsTriedAgainOnTheNextChange) {
  Day day;
  day.settings.tip_shown = false;
  day.settings.alarm_on = false;
  // Without an anchor there is no place for the tip, so the first tick can't show it.
  day.anchor = false;
  day.run_until(at(7, 1));
  EXPECT_EQ(day.done_between(0, at(24, 0)), std::vector<std::string>{});

  day.anchor = true;
  day.run_until(at(7, 2));
  EXPECT_EQ(day.done_between(0, at(24, 0)), std::vector<std::string>{}) << "same charm: no tip";

  // One tick with another charm makes the clock's return at 07:02:03 count as a change, and only a
  // change gives the tip its next try.
  day.charm = "star";
  day.tick();
  day.charm = "clock";
  const int back = day.now;
  day.run_until(at(7, 3));
  EXPECT_EQ(day.done_between(0, at(24, 0)), std::vector<std::string>{clock_time(back) + " tip"});

  Day hidden;
  hidden.settings.tip_shown = false;
  hidden.visible = false;
  hidden.tick();
  Day shown;
  shown.tick();
  EXPECT_EQ(hidden.done_between(0, at(24, 0)), std::vector<std::string>{});
  EXPECT_EQ(shown.done_between(0, at(24, 0)), std::vector<std::string>{});
}

// Only the card needs the anchor; the bless and the rituals go on without it.
TEST(ClockDay, WithoutAnAnchorTheAlarmRingsWithoutACard) {
  Day day;
  day.anchor = false;
  day.run_until(at(7, 0, 6));
  EXPECT_EQ(day.done_between(0, at(24, 0)),
            (std::vector<std::string>{"07:00:00 bless", "07:00:03 ritual"}));
}

TEST(ClockDay, NoCharmOrAChangeToANonClockCharmEndsRingingAndSnooze) {
  for (std::optional<std::string> next :
       {std::optional<std::string>{}, std::optional<std::string>{"star"}}) {
    Day day;
    day.run_until(at(7, 0, 6));
    // Set by hand so that a ring and a snooze exist together and a single tick has to end both.
    day.state.snooze_until = at(7, 30);
    day.charm = next;
    day.tick();
    EXPECT_FALSE(day.state.ringing());
    EXPECT_FALSE(day.state.snoozed());
    EXPECT_FALSE(day.seen.back().hover);
  }
}

TEST(ClockText, TwelveHourTimes) {
  // Midnight and noon are the edges, as both are written with 12. 785 is 13 * 60 + 5, so 1:05 PM.
  const std::pair<int, const char*> rows[] = {{420, "⏰ 7:00 AM"},
                                              {0, "⏰ 12:00 AM"},
                                              {785, "⏰ 1:05 PM"},
                                              {720, "⏰ 12:00 PM"},
                                              {1439, "⏰ 11:59 PM"}};
  for (const auto& [minute, text] : rows)
    EXPECT_EQ(alarm_text(minute), text) << minute;
}

TEST(ClockActions, SnoozeTakesFiveOrTenWithAPlusAndLeadingZeros) {
  // An empty result means the action is no snooze. The long run of zeros has more digits than a
  // 64-bit integer can hold, yet it still reads as 5.
  const std::pair<const char*, std::optional<int>> rows[] = {
      {"snooze:5", 5},
      {"snooze:10", 10},
      {"snooze:+05", 5},
      {"snooze:0010", 10},
      {"snooze:000000000000000000000000005", 5},
      {"snooze:15", {}},
      {"snooze:0", {}},
      {"snooze:", {}},
      {"snooze:+", {}},
      {"snooze:-5", {}},
      {"snooze: 5", {}},
      {"snooze:5 ", {}},
      {"snooze:5.0", {}},
      {"snooze:++5", {}},
      {"Snooze:5", {}},
      {"stop", {}},
  };
  for (const auto& [action, minutes] : rows)
    EXPECT_EQ(snooze_minutes(action), minutes) << action;
}

TEST(ClockActions, StopEndsRingingAndSnoozeAndASnoozeEndsRinging) {
  ClockState state;
  state.ringing_until = 100;
  state.snooze_until = 50;
  state.last_alarm = DayMinute{1, 420};
  const ClockState after_stop = stopped(state);
  EXPECT_FALSE(after_stop.ringing());
  EXPECT_FALSE(after_stop.snoozed());
  // Stopping keeps the record of the last alarm; only the ring and the snooze are cleared.
  EXPECT_EQ(after_stop.last_alarm, state.last_alarm);
  const ClockState after_snooze = snoozed(state, 90, 10);
  EXPECT_FALSE(after_snooze.ringing());
  // 90 + 10 * 60 = 690, counted from the given time; the earlier end of 50 is replaced.
  EXPECT_EQ(after_snooze.snooze_until, 690);
}

}  // namespace
