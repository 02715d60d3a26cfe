/*
 * Exercises the buddy's logic as functions of explicit values: every case passes in the minute,
 * the settings, the habit catalogue and the feature flags, so no clock or screen is needed. The
 * central path runs from a tick that chooses what to do, through a plan holding a visit's text and
 * buttons, to an answer that changes the state and yields a reply. Small builders supply a known
 * starting state, and most tests run a table whose case names label the failures. The last tests
 * cover the tray line, pausing, and the geometry and timing of the walk across a display.
 */
#include "swaylet_core/buddy_visit.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "swaylet_core/buddy_walk.hpp"

namespace {

namespace buddy = swaylet_core::buddy;
using buddy::AnswerMode;
using buddy::Buddy;
using buddy::HealthReminder;
using buddy::OwnReminder;
using buddy::Reminder;
using buddy::TickChoice;
using Kind = TickChoice::Kind;
using namespace std::chrono_literals;

// Counted in days since 1970-01-01. The once reminders below carry the text "2024-01-01", which
// has to name this same day, so change them together.
constexpr std::int64_t kMonday = 19723;  // 2024-01-01

// Builds a local minute count from a day number, the unit used by ticks, snoozes and pauses. For
// example, 09:00 on kMonday is 19723 * 1440 + 540 = 28401660. Nothing is range-checked, and adding
// minutes past 23:59 simply runs into the next day, which the midnight tests rely on.
std::int64_t at(std::int64_t day, int hour, int minute) {
  return day * 1440 + hour * 60 + minute;
}

// Builds a catalogue entry whose name equals its id. An empty question or reply stands for a
// catalogue that gives no text of its own, which is how the tests reach the fallback wording.
// Every entry gets the same emoji, so an expected label with a different one, such as "Done 👀" for
// "walk", cannot come from this field.
HealthReminder habit(std::string id, std::string question = {}, std::string reply = {},
                     buddy::SecondButton second = buddy::SecondButton::snooze) {
  HealthReminder h;
  h.id = std::move(id);
  h.emoji = "💧";
  h.name = h.id;
  h.question = std::move(question);
  h.reply = std::move(reply);
  h.second = second;
  h.every = 30;
  return h;
}

// Default catalogue for the tests. It leaves out "walk", so cases about that habit have to bring
// their own list.
const std::vector<HealthReminder> kBuiltins = {habit("water"), habit("break"), habit("eyes")};

// On, only water on (hourly), working hours 09:00 to 18:00.
Buddy on_buddy() {
  // Only the main switch is set here; the rest comes from the defaults of Buddy. A changed
  // default, such as the water interval or the goal of 8 glasses, therefore shows up as failures
  // in the tests below.
  Buddy b;
  b.settings.on = true;
  return b;
}

// Leaves days and date at their defaults; tests of once reminders fill them in afterwards. With
// early at 10, a 14:30 event can already be announced at 14:20.
OwnReminder own(std::string time, std::string text, buddy::ReminderKind kind,
                std::uint32_t early = 0) {
  OwnReminder r;
  r.at = std::move(time);
  r.text = std::move(text);
  r.kind = kind;
  r.early = early;
  return r;
}

// The input is minutes since midnight: 545 is 9 * 60 + 5, so 9:05 AM. Hours 0 and 12 must both
// print as 12, and 1440, a full day, wraps round to midnight instead of printing a 24th hour.
TEST(BuddyClock, TwelveHourTexts) {
  EXPECT_EQ(buddy::clock_text(0), "12:00 AM");
  EXPECT_EQ(buddy::clock_text(30), "12:30 AM");
  EXPECT_EQ(buddy::clock_text(545), "9:05 AM");
  EXPECT_EQ(buddy::clock_text(725), "12:05 PM");
  EXPECT_EQ(buddy::clock_text(870), "2:30 PM");
  EXPECT_EQ(buddy::clock_text(1440), "12:00 AM");
}

TEST(BuddyTick, DecisionTable) {
  // All greeting cases count from this minute. The greeting window is 1 to 10 minutes after it,
  // both ends included: 9:01 and 9:10 greet, 9:00 and 9:11 do not.
  const std::int64_t start = at(kMonday, 9, 0);
  Buddy paused = on_buddy();
  paused.paused_until = at(kMonday, 9, 30);
  Buddy own_only = on_buddy();
  // Water is switched off so that it cannot compete with the own reminder for the same tick.
  own_only.settings.water.on = false;
  own_only.settings.own = {own("10:00", "Standup", buddy::ReminderKind::task)};
  // Water stays on in the settings but is missing from this catalogue, and that alone must be
  // enough to keep its visit from starting.
  const std::vector<HealthReminder> no_water = {habit("break"), habit("eyes")};

  struct Case {
    const char* name;
    Buddy state;
    std::vector<HealthReminder> habits;
    buddy::VisitFeatures features;
    // In order: the current minute, the minute the session started, whether the greeting has
    // already been given, and how long the visit on screen has lasted, with {} when there is none.
    buddy::TickFacts facts;
    // A default TickChoice means that the tick does nothing. Otherwise the fields are the kind,
    // the reminder, whether it was missed, and the greeting text.
    TickChoice want;
  };
  // The two 10:30 cases with a running visit show an order of precedence. Water is due at that
  // minute, as a later case proves, yet at 240 s the tick does nothing and at 241 s it only ends
  // the visit, so a new visit has to wait for another tick. In the own reminder cases, 10:00 is on
  // time, while the same reminder found at 11:00 is still raised but flagged as missed.
  const Case cases[] = {
      {"visit of 240 s stays",
       on_buddy(),
       kBuiltins,
       {},
       {at(kMonday, 10, 30), start, true, 240s},
       {}},
      {"visit of 241 s ends, nothing new",
       on_buddy(),
       kBuiltins,
       {},
       {at(kMonday, 10, 30), start, true, 241s},
       {Kind::end_visit, {}, false, {}}},
      {"no greeting at the start minute", on_buddy(), kBuiltins, {}, {start, start, false, {}}, {}},
      {"greeting one minute in",
       on_buddy(),
       kBuiltins,
       {},
       {start + 1, start, false, {}},
       {Kind::greet, {}, false, "Good morning! ☀️ Great to see you back."}},
      {"greeting ten minutes in",
       on_buddy(),
       kBuiltins,
       {},
       {start + 10, start, false, {}},
       {Kind::greet, {}, false, "Good morning! ☀️ Great to see you back."}},
      {"no greeting eleven minutes in",
       on_buddy(),
       kBuiltins,
       {},
       {start + 11, start, false, {}},
       {}},
      {"greeted once only", on_buddy(), kBuiltins, {}, {start + 2, start, true, {}}, {}},
      {"a pause covers the greeting", paused, kBuiltins, {}, {start + 5, start, false, {}}, {}},
      {"22:00 greeting",
       on_buddy(),
       kBuiltins,
       {},
       {at(kMonday, 22, 0), at(kMonday, 21, 55), false, {}},
       {Kind::greet, {}, false, "Hi, great to see you back! ✨"}},
      {"water due",
       on_buddy(),
       kBuiltins,
       {},
       {at(kMonday, 10, 30), start, true, {}},
       {Kind::remind, Reminder::water(), false, {}}},
      {"no water in the catalogue",
       on_buddy(),
       no_water,
       {},
       {at(kMonday, 10, 30), start, true, {}},
       {}},
      {"buddy feature off: no greeting",
       on_buddy(),
       kBuiltins,
       {false, true, true, true},
       {start + 1, start, false, {}},
       {}},
      {"buddy feature off: no visit",
       on_buddy(),
       kBuiltins,
       {false, true, true, true},
       {at(kMonday, 10, 30), start, true, {}},
       {}},
      {"own reminder due",
       own_only,
       kBuiltins,
       {},
       {at(kMonday, 10, 0), start, true, {}},
       {Kind::remind, Reminder::own(0), false, {}}},
      {"own reminders off",
       own_only,
       kBuiltins,
       {true, false, true, true},
       {at(kMonday, 10, 0), start, true, {}},
       {}},
      {"own missed while away",
       own_only,
       kBuiltins,
       {},
       {at(kMonday, 11, 0), start, true, {}},
       {Kind::remind, Reminder::own(0), true, {}}},
  };
  for (const Case& c : cases) {
    // The whole TickChoice is compared, so a wrong missed flag or a stray text fails a case even
    // when the kind is right. The empty last argument is the person's name, which is why the
    // expected greetings have none.
    EXPECT_EQ(buddy::decide_tick(c.state, c.habits, c.features, c.facts, ""), c.want) << c.name;
  }
}

// usable_copy turns off habits that cannot be used right now, either because the catalogue lacks
// them or because their feature flag is off. It must do so in the returned copy only; were the
// original touched, the user's own choices would be lost once the habit became available again.
TEST(BuddyTick, HabitsOffInTheCopyOnlyAndByTheirFeatureKeys) {
  Buddy state = on_buddy();
  state.settings.stretch.on = true;
  state.settings.eyes.on = true;
  // A habit without a settings field of its own lives in this map under its id. Reading it back
  // with at() also proves that the copy keeps the entry and merely turns it off, since at() throws
  // for a missing key.
  state.settings.health["walk"] = {true, 30};
  const Buddy copy =
      buddy::usable_copy(state, {habit("water"), habit("eyes")}, {true, true, true, false});
  EXPECT_TRUE(copy.settings.water.on);
  EXPECT_FALSE(copy.settings.stretch.on);  // "break" is not listed
  EXPECT_FALSE(copy.settings.eyes.on);     // listed, but "buddy.eyes" is off
  EXPECT_FALSE(copy.settings.health.at("walk").on);
  // These two checks guard the original state after the call.
  EXPECT_TRUE(state.settings.stretch.on);
  EXPECT_TRUE(state.settings.health.at("walk").on);
}

// The minute of the day picks the wording: 720 is noon, 1259 is 20:59 and still evening, and 239
// is 3:59, which gets the neutral text, as 22:00 does in the decision table. The name goes after
// the greeting word with the punctuation moved to fit, and an empty name must leave no stray comma
// or space.
TEST(BuddyTick, AfternoonAndEveningGreetingsWithAName) {
  EXPECT_EQ(buddy::hello_text(720, "Sam"), "Good afternoon, Sam! 🌤️ Great to see you back.");
  EXPECT_EQ(buddy::hello_text(1259, ""), "Good evening! 🌇 Great to see you back.");
  EXPECT_EQ(buddy::hello_text(239, "Sam"), "Hi Sam, great to see you back! ✨");
}

// One row of the plan table. The members up to person are inputs and those from mode onwards are
// the expected plan. Rows are filled by position, so reordering members silently changes what a
// row means wherever neighbouring types convert.
struct PlanCase {
  const char* name;
  Buddy state;
  std::optional<Reminder> reminder;
  bool missed;
  std::int64_t now;
  std::vector<HealthReminder> habits;
  std::string person;
  AnswerMode mode;
  std::string text;
  // No value means that the visit has no such button, as with a plain greeting, which differs from
  // a button with an empty label.
  std::optional<std::string> done;
  std::optional<std::string> later;
  std::vector<std::string> choices;
};

// Positions in the list matter: Reminder::own(0) refers to the first entry, and its snooze and
// unanswered marks are stored under "own0". Water stays on in the result.
Buddy with_own_list(std::vector<OwnReminder> list) {
  Buddy b = on_buddy();
  b.settings.own = std::move(list);
  return b;
}

TEST(BuddyVisitPlan, TextsAndButtons) {
  // With 10 minutes' notice this event gives two different visits: at 14:20 the text counts down
  // and the second button names 2:30 PM, while at 14:30 it says "Now" and offers 5 minutes
  // instead.
  const Buddy standup = with_own_list({own("14:30", "Standup", buddy::ReminderKind::event, 10)});
  const Buddy bank = with_own_list({own("09:05", "Call the bank", buddy::ReminderKind::task)});
  // Choices offered behind "Later…". They go with the done_or_later mode; event and skip visits
  // offer no list.
  const std::vector<std::string> four = {"5 min", "15 min", "30 min", "1 hour"};
  const std::vector<HealthReminder> skip_habit = {habit("walk", "", "", buddy::SecondButton::skip)};
  const std::vector<HealthReminder> water_question = {habit("water", "a glass now?")};
  const std::vector<HealthReminder> water_glass = {habit("water", "Time for a glass of water?")};
  const Buddy call_mom = with_own_list({own("18:00", "call mom", buddy::ReminderKind::task)});
  // Greeting rules differ by source. A catalogue question gets "Hey!" even without a name, an own
  // task gets a greeting only with a name, and the built-in water text carries on the same
  // sentence after "Hey Sam,". The "walk" habit has neither a question nor a built-in text, so its
  // visit text is empty. Eyes still gets its built-in text from an empty catalogue.
  const PlanCase cases[] = {
      {"event soon",
       standup,
       Reminder::own(0),
       false,
       at(kMonday, 14, 20),
       kBuiltins,
       "",
       AnswerMode::got_it_or_remind_at,
       "In 10 min: Standup",
       "Got it 👍",
       "Remind me at 2:30 PM",
       {}},
      {"event now",
       standup,
       Reminder::own(0),
       false,
       at(kMonday, 14, 30),
       kBuiltins,
       "",
       AnswerMode::got_it_or_in_5,
       "Now: Standup",
       "Got it 👍",
       "In 5 min",
       {}},
      {"missed task", bank, Reminder::own(0), true, at(kMonday, 11, 0), kBuiltins, "",
       AnswerMode::done_or_later, "While you were away: Call the bank (9:05 AM)", "Done ✓",
       "Later…", four},
      {"skip habit without done text",
       on_buddy(),
       Reminder::health("walk"),
       false,
       at(kMonday, 11, 0),
       skip_habit,
       "",
       AnswerMode::done_or_skip,
       "",
       "Done 👀",
       "Skip",
       {}},
      {"catalogue question for water", on_buddy(), Reminder::water(), false, at(kMonday, 11, 0),
       water_question, "", AnswerMode::done_or_later, "Hey! A glass now?", "Done 💧", "Later…",
       four},
      // The greeting is a sentence of its own: a catalogue question and an
      // own reminder's text start theirs, whatever case they were written in.
      {"catalogue question with a name", on_buddy(), Reminder::water(), false, at(kMonday, 11, 0),
       water_glass, "root", AnswerMode::done_or_later, "Hey root! Time for a glass of water?",
       "Done 💧", "Later…", four},
      {"own task with a name", call_mom, Reminder::own(0), false, at(kMonday, 18, 0), kBuiltins,
       "Sam", AnswerMode::done_or_later, "Hey Sam! Call mom", "Done ✓", "Later…", four},
      {"own task without a name", call_mom, Reminder::own(0), false, at(kMonday, 18, 0), kBuiltins,
       "", AnswerMode::done_or_later, "Call mom", "Done ✓", "Later…", four},
      {"water with a name", on_buddy(), Reminder::water(), false, at(kMonday, 11, 0), kBuiltins,
       "Sam", AnswerMode::done_or_later, "Hey Sam, did you drink water? 💧", "Done 💧", "Later…",
       four},
      {"eyes without a catalogue entry",
       on_buddy(),
       Reminder::eyes(),
       false,
       at(kMonday, 11, 0),
       {},
       "",
       AnswerMode::done_or_skip,
       "Hey, rest your eyes: look far away for 20 seconds 👀",
       "Done 👀",
       "Skip",
       {}},
      {"greeting",
       on_buddy(),
       std::nullopt,
       false,
       at(kMonday, 11, 0),
       kBuiltins,
       "",
       AnswerMode::plain,
       "Hi! 👋",
       std::nullopt,
       std::nullopt,
       {}},
  };
  for (const PlanCase& c : cases) {
    // The std::nullopt before the time is the optional greeting text. In the greeting case the
    // reminder is absent too, which leads to the fallback "Hi! 👋".
    const buddy::VisitPlan plan = buddy::plan_visit(c.state.settings, c.reminder, c.missed,
                                                    std::nullopt, c.now, c.person, c.habits);
    EXPECT_EQ(plan.mode, c.mode) << c.name;
    EXPECT_EQ(plan.text, c.text) << c.name;
    EXPECT_EQ(plan.done, c.done) << c.name;
    EXPECT_EQ(plan.later, c.later) << c.name;
    // Only the labels are gathered, so a wrong value behind a choice would not be noticed here;
    // the snooze tests check the minutes.
    std::vector<std::string> labels;
    for (const auto& choice : plan.choices) {
      labels.push_back(choice.label);
    }
    EXPECT_EQ(labels, c.choices) << c.name;
  }
}

// Size names are case-sensitive: "Small" is not taken as "small" and gets 200 where "small" gets
// 150 with the same flag. An unknown name still yields a usable height instead of an error.
TEST(BuddyVisitPlan, Heights) {
  EXPECT_EQ(buddy::buddy_height("small", true), 150);
  EXPECT_EQ(buddy::buddy_height("large", false), 168);
  EXPECT_EQ(buddy::buddy_height("Small", true), 200);
  EXPECT_EQ(buddy::buddy_height("Small", false), 128);
}

// A visit planned at `asked` for `reminder`, answered at `now`.
struct Answered {
  // The state after the answer was applied, not the one passed in.
  Buddy state;
  // Holds either the outcome or an error text, so check it before reading the reply.
  std::expected<buddy::AnswerOutcome, std::string> outcome;
};

// Runs a visit from plan to answer in one call. The state is taken by value, so a test can reuse
// the same starting Buddy for several answers. The asked and now parameters are separate so that a
// test can let time pass between the start of the visit and the click.
Answered answer(Buddy state, Reminder reminder, std::string_view text, std::int64_t asked,
                std::int64_t now, const std::vector<HealthReminder>& habits = kBuiltins,
                bool missed = false) {
  const buddy::VisitPlan plan =
      buddy::plan_visit(state.settings, reminder, missed, std::nullopt, asked, "", habits);
  // Changes the local state in place, so this has to finish before the state is moved into the
  // result.
  auto outcome = buddy::apply_answer(state, plan, text, now, habits);
  return {std::move(state), std::move(outcome)};
}

// The minutes after "later:" count only when they match an offered choice. 45, "abc" and -5 all
// fall back to 15 minutes, so at 11:00 the snooze ends at 11:15. A timeout is not a snooze and
// must leave no entry.
TEST(BuddyAnswer, ReplyAndSnoozeTable) {
  const std::int64_t t = at(kMonday, 11, 0);
  struct Case {
    std::string answer;
    std::string reply;
    std::optional<std::int64_t> snoozed_until;
  };
  const Case cases[] = {
      {"later", "Okay, I'll be back in 15 minutes 👋", t + 15},
      {"later:45", "Okay, I'll be back in 15 minutes 👋", t + 15},
      {"later:abc", "Okay, I'll be back in 15 minutes 👋", t + 15},
      {"later:-5", "Okay, I'll be back in 15 minutes 👋", t + 15},
      {"later:30", "Okay, I'll be back in 30 minutes 👋", t + 30},
      {"later:60", "Okay, I'll be back in an hour 👋", t + 60},
      {"timeout", "I'll come back later 👋", std::nullopt},
  };
  for (const Case& c : cases) {
    const Answered a = answer(on_buddy(), Reminder::water(), c.answer, t, t);
    // Stops the test here on an error, because the next line reads the reply through the outcome.
    ASSERT_TRUE(a.outcome) << c.answer;
    EXPECT_EQ(a.outcome->reply, c.reply) << c.answer;
    const auto it = a.state.snoozed.find("water");
    // A missing map entry becomes an empty optional, so one comparison covers both the snoozed
    // cases and the timeout.
    EXPECT_EQ(it == a.state.snoozed.end() ? std::nullopt : std::optional(it->second),
              c.snoozed_until)
        << c.answer;
  }
}

// In a visit with a Skip button, plain "later" is that button. "later:5" was not on offer and gets
// the same reply as a timeout. Neither may store a snooze, even though the second names a valid
// number of minutes.
TEST(BuddyAnswer, SkipVisitTakesNoSnooze) {
  const std::int64_t t = at(kMonday, 11, 0);
  for (const std::string_view text : {"later", "later:5"}) {
    const Answered a = answer(on_buddy(), Reminder::eyes(), text, t, t, {});
    ASSERT_TRUE(a.outcome);
    EXPECT_TRUE(a.state.snoozed.empty()) << text;
    EXPECT_EQ(a.outcome->reply, text == "later" ? "Okay, next time 👋" : "I'll come back later 👋");
  }
}

// A greeting has no reminder to record, so even "done" must leave the state equal to the copy
// taken before and give an empty reply.
TEST(BuddyAnswer, GreetingVisitChangesNothing) {
  Buddy state = on_buddy();
  const Buddy before = state;
  const auto plan = buddy::plan_visit(state.settings, std::nullopt, false, std::string("hi"),
                                      at(kMonday, 9, 1), "", kBuiltins);
  const auto outcome = buddy::apply_answer(state, plan, "done", at(kMonday, 9, 2), kBuiltins);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->reply, "");
  EXPECT_EQ(state, before);
}

TEST(BuddyAnswer, DoneReplies) {
  const std::int64_t t = at(kMonday, 11, 0);
  Buddy two_glasses = on_buddy();
  // Two glasses are already logged for the day of the answer, so this one makes 3.
  two_glasses.log = {kMonday, 2, 2, 1, kMonday};
  Answered third = answer(two_glasses, Reminder::water(), "done", t, t);
  EXPECT_EQ(third.outcome->reply, "Super! 3 of 8 glasses today 💪");
  Buddy yesterday = on_buddy();
  // The same kind of log dated a day earlier. Its 5 glasses must not carry over, so the count
  // starts again at 1.
  yesterday.log = {kMonday - 1, 5, 5, 1, kMonday - 1};
  EXPECT_EQ(answer(yesterday, Reminder::water(), "done", t, t).outcome->reply,
            "Super! 1 of 8 glasses today 💪");

  // Water ignores its catalogue reply "water!" and reports progress, break uses its own reply, and
  // eyes, whose reply is empty, falls back to the built-in text. An empty catalogue leads to the
  // fallback for break as well.
  const std::vector<HealthReminder> custom = {habit("water", "", "water!"),
                                              habit("break", "", "Stretchy!"), habit("eyes")};
  EXPECT_EQ(answer(on_buddy(), Reminder::break_(), "done", t, t, custom).outcome->reply,
            "Stretchy!");
  EXPECT_EQ(answer(on_buddy(), Reminder::water(), "done", t, t, custom).outcome->reply,
            "Super! 1 of 8 glasses today 💪");
  EXPECT_EQ(answer(on_buddy(), Reminder::eyes(), "done", t, t, custom).outcome->reply,
            "Your eyes say thank you 😊");
  EXPECT_EQ(answer(on_buddy(), Reminder::break_(), "done", t, t, {}).outcome->reply,
            "Nice! Back to it 🙌");
}

// An ignored own reminder is remembered as unanswered. One that was already shown as missed is not
// marked again, otherwise the same reminder could be treated as missed over and over.
TEST(BuddyAnswer, TimeoutMarksOwnUnansweredUnlessMissed) {
  const Buddy bank = with_own_list({own("09:05", "Call the bank", buddy::ReminderKind::task)});
  const std::int64_t t = at(kMonday, 11, 0);
  EXPECT_EQ(answer(bank, Reminder::own(0), "timeout", t, t).state.unanswered.count("own0"), 1u);
  EXPECT_TRUE(
      answer(bank, Reminder::own(0), "timeout", t, t, kBuiltins, true).state.unanswered.empty());
}

// "Done" on a once reminder takes it off the list, here at 14:21, even before the event itself at
// 14:30. The removed flag tells the caller that the list has changed.
TEST(BuddyAnswer, GotItRemovesAOnceReminder) {
  OwnReminder once = own("14:30", "Dentist", buddy::ReminderKind::event, 10);
  once.days = buddy::ReminderDays::once;
  once.date = "2024-01-01";
  const Answered a = answer(with_own_list({once}), Reminder::own(0), "done", at(kMonday, 14, 20),
                            at(kMonday, 14, 21));
  ASSERT_TRUE(a.outcome);
  EXPECT_TRUE(a.outcome->removed);
  EXPECT_EQ(a.outcome->reply, "All the best! Removed from your list 👍");
  EXPECT_TRUE(a.state.settings.own.empty());
}

// The second button of an early event visit promises a fixed time, so the snooze is computed from
// the event and not from the click. A click at 14:40 finds 14:30 already past and gets 14:41,
// because a snooze set in the past would be no delay at all.
TEST(BuddyAnswer, RemindAtComesBackAtTheEventMinute) {
  const Buddy standup = with_own_list({own("14:30", "Standup", buddy::ReminderKind::event, 10)});
  // Answered three minutes after the visit began: still back at 14:30.
  const Answered a =
      answer(standup, Reminder::own(0), "later", at(kMonday, 14, 20), at(kMonday, 14, 23));
  ASSERT_TRUE(a.outcome);
  EXPECT_EQ(a.outcome->reply, "Okay, I'll be back at 2:30 PM 👋");
  EXPECT_EQ(a.state.snoozed.at("own0"), at(kMonday, 14, 30));
  // Answered after the event: at least a minute ahead.
  const Answered late =
      answer(standup, Reminder::own(0), "later", at(kMonday, 14, 20), at(kMonday, 14, 40));
  EXPECT_EQ(late.state.snoozed.at("own0"), at(kMonday, 14, 41));
}

TEST(BuddyAnswer, ActsOnTheVisitsOwnReminderWhereverItMoved) {
  // Both reminders share the same time, so the time alone cannot tell which one the visit was
  // about.
  const OwnReminder bank = own("09:05", "Call the bank", buddy::ReminderKind::task);
  const OwnReminder gym = own("09:05", "Gym", buddy::ReminderKind::task);
  Buddy state = with_own_list({gym, bank});
  const std::int64_t t = at(kMonday, 11, 0);
  const auto plan =
      buddy::plan_visit(state.settings, Reminder::own(1), false, std::nullopt, t, "", kBuiltins);
  state.settings.own.erase(state.settings.own.begin());  // the list shrank meanwhile
  const auto moved = buddy::apply_answer(state, plan, "later:30", t, kBuiltins);
  ASSERT_TRUE(moved);
  // The plan was made for position 1, but the reminder now sits at position 0, so the snooze must
  // be stored as "own0". Going by the old position would point past the end of the list.
  EXPECT_EQ(state.snoozed.at("own0"), t + 30);

  // Now the reminder is gone altogether. The answer must fail with a message and change nothing,
  // so that a late click cannot act on another reminder.
  state.settings.own.clear();
  state.snoozed.clear();
  const Buddy before = state;
  const auto gone = buddy::apply_answer(state, plan, "done", t, kBuiltins);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "This reminder is over.");
  EXPECT_EQ(state, before);
}

// A visit late in the evening answered with a snooze: the reminder comes back
// when the snooze ends, after midnight, and stays due for half an hour.
TEST(BuddyAnswer, SnoozesComeBackAfterMidnight) {
  const std::int64_t tuesday = kMonday + 1;
  // Its date is Monday, so the snooze has to outlive the only day on which this reminder is valid.
  OwnReminder once = own("23:50", "Lock the door", buddy::ReminderKind::task);
  once.days = buddy::ReminderDays::once;
  once.date = "2024-01-01";
  struct Case {
    const char* name;
    OwnReminder reminder;
    std::int64_t visit;  // local minute the visit starts and is answered
    std::string answer;
    std::string reply;
    // First minute at which the reminder is due again. For the 23:58 visit with 5 minutes, 1438 +
    // 5 = 1443, which is 0:03 on Tuesday.
    std::int64_t back;
  };
  const Case cases[] = {
      {"daily task, Later", own("23:50", "Pills", buddy::ReminderKind::task), at(kMonday, 23, 50),
       "later", "Okay, I'll be back in 15 minutes 👋", at(tuesday, 0, 5)},
      {"daily task, in 30 min", own("23:50", "Pills", buddy::ReminderKind::task),
       at(kMonday, 23, 50), "later:30", "Okay, I'll be back in 30 minutes 👋", at(tuesday, 0, 20)},
      {"once task, Later", once, at(kMonday, 23, 50), "later", "Okay, I'll be back in 15 minutes 👋",
       at(tuesday, 0, 5)},
      {"once task, in 5 min", once, at(kMonday, 23, 58), "later:5",
       "Okay, I'll be back in 5 minutes 👋", at(tuesday, 0, 3)},
      {"event, in 5 min", own("23:58", "Call home", buddy::ReminderKind::event),
       at(kMonday, 23, 58), "later", "Okay, I'll be back in 5 minutes 👋", at(tuesday, 0, 3)},
  };
  const auto tick = [](const Buddy& state, std::int64_t now) {
    // The greeting counts as already given and no visit is running, so neither can hide the
    // reminder under test.
    const buddy::TickFacts facts{now, at(kMonday, 9, 0), true, {}};
    return buddy::decide_tick(state, kBuiltins, {}, facts, "");
  };
  const TickChoice back = {Kind::remind, Reminder::own(0), false, {}};
  for (const Case& c : cases) {
    Buddy state = with_own_list({c.reminder});
    // Keeps water from taking a tick that belongs to the own reminder.
    state.settings.water.on = false;
    ASSERT_EQ(tick(state, c.visit), back) << c.name;
    state.asked(Reminder::own(0), c.visit);  // the visit starts
    const auto plan =
        buddy::plan_visit(state.settings, Reminder::own(0), false, std::nullopt, c.visit, "", {});
    const auto outcome = buddy::apply_answer(state, plan, c.answer, c.visit, {});
    ASSERT_TRUE(outcome) << c.name;
    EXPECT_EQ(outcome->reply, c.reply) << c.name;

    // Tidying just after midnight must report nothing to clean up. The snooze was made yesterday
    // but is still wanted, and the ticks below depend on it.
    EXPECT_FALSE(state.tidy(c.back)) << c.name;
    // The reminder is due from back up to but not including back + 30. With a return at 0:05 that
    // means 0:05 to 0:34, with silence at 0:04 and at 0:35, where it must not reappear as missed
    // either.
    EXPECT_EQ(tick(state, c.back - 1), TickChoice{}) << c.name;
    EXPECT_EQ(tick(state, c.back), back) << c.name;
    EXPECT_EQ(tick(state, c.back + 29), back) << c.name;
    EXPECT_EQ(tick(state, c.back + 30), TickChoice{}) << c.name;
  }
}

TEST(BuddyTrayLine, NextReminderTexts) {
  const std::int64_t now = at(kMonday, 10, 0);
  struct Case {
    const char* name;
    std::string at;
    std::string text;
    std::int64_t now;
    buddy::VisitFeatures features;
    std::optional<std::string> want;
  };
  // The limit is 32 characters including the ellipsis. A text of 33 characters is cut to 31 plus
  // "…", so both trailing letters of t33 disappear, while t32 passes unchanged.
  const std::string t32(32, 'a');
  const std::string t33 = std::string(31, 'b') + "cc";
  // At 10:00 a reminder for 08:00 has passed for today and is announced with "Tomorrow". At 0:10
  // one for 00:30 is still ahead on the same day and shows only its time.
  const Case cases[] = {
      {"32 characters whole", "12:05", t32, now, {}, "Next: " + t32 + " · 12:05 PM"},
      {"33 characters cut",
       "12:05",
       t33,
       now,
       {},
       "Next: " + std::string(31, 'b') + "… · 12:05 PM"},
      {"tomorrow", "08:00", "Walk", now, {}, "Next: Walk · Tomorrow 8:00 AM"},
      {"just after midnight", "00:30", "Pills", at(kMonday, 0, 10), {}, "Next: Pills · 12:30 AM"},
      {"own reminders off", "12:05", "Walk", now, {true, false, true, true}, std::nullopt},
      {"buddy off", "12:05", "Walk", now, {false, true, true, true}, std::nullopt},
  };
  for (const Case& c : cases) {
    const Buddy state = with_own_list({own(c.at, c.text, buddy::ReminderKind::task)});
    EXPECT_EQ(buddy::tray_next_line(state, c.now, c.features), c.want) << c.name;
  }
  // Water is on in this state, yet the line stays empty, because only own reminders are announced
  // here.
  EXPECT_EQ(buddy::tray_next_line(with_own_list({}), now, {}), std::nullopt);
}

TEST(BuddyPause, HourAndRestOfToday) {
  const std::int64_t late = at(kMonday, 23, 59);
  // The pause keeps two ends: a local minute for the ticks and a Unix time in seconds. With the
  // zone at UTC, one is the other times 60.
  const std::int64_t unix_late = late * 60;  // a zone at UTC
  Buddy b = on_buddy();
  // The last argument picks the length: false pauses for an hour, here across midnight to 0:59,
  // and true pauses until the next local midnight, here only one minute away.
  b.pause(late, unix_late, false);
  EXPECT_EQ(b.paused_until, at(kMonday + 1, 0, 59));
  EXPECT_EQ(b.pause_ends, unix_late + 3600);
  b.pause(late, unix_late, true);
  EXPECT_EQ(b.paused_until, at(kMonday + 1, 0, 0));
  // A second pause replaces the first rather than adding to it.
  b.pause(at(kMonday, 10, 0), at(kMonday, 10, 0) * 60, false);
  b.pause(at(kMonday, 10, 0), at(kMonday, 10, 0) * 60, false);
  EXPECT_EQ(b.paused_until, at(kMonday, 11, 0));
}

// The visible frame starts out equal to the full frame; a test with a menu bar overrides it.
swaylet_core::display::DisplayInfo display(std::string id, double x, double y, double w, double h,
                                           double scale = 1, bool primary = false) {
  swaylet_core::display::DisplayInfo d;
  d.id = std::move(id);
  d.frame = {x, y, w, h};
  d.visible_frame = {x, y, w, h};
  d.scale = scale;
  d.primary = primary;
  return d;
}

TEST(BuddyWalk, Frames) {
  auto retina = display("main", 0, 0, 2880, 1800, 2, true);
  retina.visible_frame = {0, 50, 2880, 1750};
  // At scale 2 the 340 by 440 window doubles to 680 by 880. It starts just off the left edge at
  // -680, stops centred at (2880 - 680) / 2 = 1100, leaves at 2880, and stands at 1800 - 880 = 920
  // so that its bottom edge meets the screen's.
  EXPECT_EQ(buddy::walk_frame({retina}, std::nullopt),
            (buddy::WalkFrame{-680, 1100, 2880, 920, 680, 880}));

  // Narrower than the usual 340, so the window shrinks to the display's 300 and its centred
  // position becomes 0.
  const auto narrow = display("narrow", 0, 0, 300, 600, 1, true);
  const auto f = buddy::walk_frame({narrow}, std::nullopt);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->width, 300);
  EXPECT_EQ(f->centre_x, 0);

  const auto left = display("left", -1920, 0, 1920, 1080);
  const auto middle = display("middle", 0, 0, 1920, 1080, 1, true);
  const auto right = display("right", 1920, 0, 1920, 1080);
  // With neighbours on both sides, the walk starts at 0 and ends at 1920 - 340 = 1580. Starting or
  // ending outside the display would make the window appear on the one next to it.
  EXPECT_EQ(buddy::walk_frame({left, middle, right}, std::string("middle")),
            (buddy::WalkFrame{0, 790, 1580, 640, 340, 440}));
  // The chosen display wins over the primary one.
  EXPECT_EQ(buddy::walk_frame({left, middle}, std::string("left"))->start_x, -2260);
  // Without a display there is nowhere to walk, and callers get an empty optional.
  EXPECT_EQ(buddy::walk_frame({}, std::nullopt), std::nullopt);
}

TEST(BuddyWalk, SlideTiming) {
  // Speed is half the window width per second: 340 / 2 = 170 over 790 + 340 = 1130 units. Doubling
  // the width in the next line doubles the speed, so the walk looks equally fast at scale 2.
  EXPECT_DOUBLE_EQ(buddy::slide_seconds(-340, 790, 340, false), 1130.0 / 170);
  EXPECT_DOUBLE_EQ(buddy::slide_seconds(-680, 1100, 680, false), 1780.0 / 340);
  EXPECT_EQ(buddy::slide_seconds(-340, 790, 340, true), 0);
  // A slide of no duration must land on its target at once instead of dividing by zero. Past the
  // end, as with 3 s of a 1 s slide, the position stays at the target and does not overshoot.
  EXPECT_EQ(buddy::slide_x(-340, 790, 0, 0), 790);
  EXPECT_EQ(buddy::slide_x(0, 100, 0.5, 1), 50);
  EXPECT_EQ(buddy::slide_x(0, 100, 3, 1), 100);
}

}  // namespace
