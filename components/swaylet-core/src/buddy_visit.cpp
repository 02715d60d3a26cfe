/*
 * Turns the state of the buddy's reminders into single visits and writes the answers back. On a
 * tick, decide_tick chooses between greeting, reminding, ending a running visit and doing nothing.
 * plan_visit then fixes the words, the answer mode and the button labels in a VisitPlan, and
 * apply_answer later takes that same plan together with the answer and changes the Buddy. The plan
 * carries its own copy of an own reminder, because the list may change while the visit is open.
 */
#include "swaylet_core/buddy_visit.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <utility>

#include "swaylet_core/i18n.hpp"
#include "swaylet_core/text.hpp"

namespace swaylet_core::buddy {

namespace {

// Both tr overloads and the habit texts ask for this one language, so the question, buttons and
// reply of a visit are requested in the same one.
constexpr auto kEnglish = i18n::Language::en;
using Arg = std::pair<std::string_view, std::string_view>;

std::string tr(std::string_view key) {
  return i18n::text(kEnglish, key);
}

std::string tr(std::string_view key, std::initializer_list<Arg> args) {
  return i18n::format(kEnglish, key, std::span<const Arg>(args.begin(), args.size()));
}

// The whole text as a signed decimal; none for anything else.
std::optional<std::int64_t> whole_number(std::string_view text) {
  // std::from_chars takes a minus but no plus, so one leading plus is dropped first: "+5" reads as
  // 5.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing characters, so "15m" is no number, and a value too large for 64
  // bits comes back as an error as well.
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) {
    return std::nullopt;
  }
  return value;
}

// "H:M" read leniently: a part that does not read counts as 0.
std::int64_t lenient_minute(std::string_view at) {
  const std::size_t colon = at.find(':');
  const std::string_view hours = at.substr(0, colon);
  // Without a colon the whole text is the hours, since substr(0, npos) takes everything: "7" gives
  // 7 * 60 = 420, and so does "7:x".
  const std::string_view minutes =
      colon == std::string_view::npos ? std::string_view{} : at.substr(colon + 1);
  return whole_number(hours).value_or(0) * 60 + whole_number(minutes).value_or(0);
}

// The pointer leads into the caller's vector and holds only while that vector is unchanged. With a
// repeated id the first entry wins.
const HealthReminder* find_habit(const std::vector<HealthReminder>& habits, std::string_view id) {
  const auto it = std::ranges::find(habits, id, &HealthReminder::id);
  return it == habits.end() ? nullptr : &*it;
}

bool listed(const std::vector<HealthReminder>& habits, std::string_view id) {
  return find_habit(habits, id) != nullptr;
}

// The catalogue id a reminder's habit is looked up by; empty for own reminders.
std::string_view habit_id(const Reminder& reminder) {
  switch (reminder.kind) {
    case Reminder::Kind::water:
      return "water";
    case Reminder::Kind::break_:
      return "break";
    case Reminder::Kind::eyes:
      return "eyes";
    case Reminder::Kind::health:
      return reminder.id;
    case Reminder::Kind::own:
      break;
  }
  return {};
}

// An empty text counts as missing, so a habit with a blank reply still gets the standard one.
std::string non_empty_or(const std::optional<std::string>& text, std::string fallback) {
  return text && !text->empty() ? *text : std::move(fallback);
}

bool got_it_mode(AnswerMode mode) {
  return mode == AnswerMode::got_it_or_remind_at || mode == AnswerMode::got_it_or_in_5;
}

}  // namespace

std::string clock_text(std::int64_t minute_of_day) {
  // The % operator keeps the sign of its left side; adding and taking the remainder again holds
  // the hour in 0 to 23 and the minute in 0 to 59. So 785 gives "1:05 PM" and 1440 wraps to "12:00
  // AM".
  const std::int64_t hour = ((minute_of_day / 60) % 24 + 24) % 24;
  const std::int64_t minute = (minute_of_day % 60 + 60) % 60;
  const std::int64_t shown = hour % 12 == 0 ? 12 : hour % 12;
  return fmt::format("{}:{:02} {}", shown, minute, hour < 12 ? "AM" : "PM");
}

std::string hello_text(std::int64_t minute_of_day, std::string_view person) {
  // The bounds are minutes of the day: 4:00, 12:00, 17:00 and 21:00. Before the first and from the
  // last on, the period is empty and the greeting without a time of day is used.
  const std::string_view period = minute_of_day < 240    ? ""
                                  : minute_of_day < 720  ? "hello.morning"
                                  : minute_of_day < 1020 ? "hello.afternoon"
                                  : minute_of_day < 1260 ? "hello.evening"
                                                         : "";
  if (period.empty()) {
    return person.empty() ? tr("buddy.startAnon") : tr("buddy.start", {{"person", person}});
  }
  // Each period key needs a twin ending in "Anon" in the text catalogue. The placeholder here is
  // "name", while "buddy.start" takes "person".
  const std::string line =
      person.empty() ? tr(std::string(period) + "Anon") : tr(period, {{"name", person}});
  return line + " " + tr("buddy.backLine");
}

// Takes the state by value, so the caller's settings stay as they are. Switches are only ever
// turned off here: a habit that is off stays off, and one missing from the habit list is turned
// off. Water depends on that list alone and has no feature flag.
Buddy usable_copy(Buddy state, const std::vector<HealthReminder>& habits,
                  const VisitFeatures& features) {
  BuddySettings& s = state.settings;
  s.water.on = s.water.on && listed(habits, "water");
  s.stretch.on = s.stretch.on && listed(habits, "break") && features.break_;
  s.eyes.on = s.eyes.on && listed(habits, "eyes") && features.eyes;
  for (auto& [id, every] : s.health) {
    every.on = every.on && listed(habits, id);
  }
  if (!features.own) {
    // Own reminders are switched off rather than erased, so an index found through this copy still
    // fits the caller's list, which plan_visit looks it up in.
    for (OwnReminder& own : s.own) {
      own.on = false;
    }
  }
  return state;
}

TickChoice decide_tick(const Buddy& state, const std::vector<HealthReminder>& habits,
                       const VisitFeatures& features, const TickFacts& facts,
                       std::string_view person) {
  using Kind = TickChoice::Kind;
  // A running visit blocks everything else and ends only once its age exceeds kVisitTimeout; at
  // exactly that age it stays. The test comes before the feature flag, so a visit already open can
  // still time out after the buddy is turned off.
  if (facts.visit_age) {
    return {*facts.visit_age > kVisitTimeout ? Kind::end_visit : Kind::nothing, {}, false, {}};
  }
  if (!features.buddy) {
    return {};
  }
  const std::int64_t now = facts.now;
  // With no known start the difference below is 0, which rules out a greeting.
  const std::int64_t start = facts.start.value_or(now);
  const Buddy copy = usable_copy(state, habits, features);
  const std::int64_t since_start = now - start;
  // The greeting has a window of minutes 1 to 10 after the start: with a start at 1000 it can come
  // from 1001 to 1010. It goes ahead of a due reminder, which is looked for on a later tick once
  // facts.greeted is set.
  if (since_start >= 1 && since_start <= 10 && copy.settings.on && now >= copy.paused_until &&
      !facts.greeted) {
    return {Kind::greet, {}, false, hello_text(minute_of_day(now), person)};
  }
  if (auto due = copy.due(now, start)) {
    return {Kind::remind, std::move(due), false, {}};
  }
  // Looked at only when nothing is due. The true flag makes plan_visit word the reminder as one
  // that passed while the user was away, and keeps apply_answer from recording a missing answer.
  if (const auto missed = copy.missed(now, start)) {
    return {Kind::remind, Reminder::own(*missed), true, {}};
  }
  return {};
}

VisitPlan plan_visit(const BuddySettings& settings, const std::optional<Reminder>& reminder,
                     bool missed, const std::optional<std::string>& text, std::int64_t now,
                     std::string_view person, const std::vector<HealthReminder>& habits) {
  VisitPlan plan;
  const std::int64_t today_minute = minute_of_day(now);
  plan.event_minute = today_minute;
  plan.event_at = now;
  plan.reminder = reminder;
  plan.missed = missed;
  // A visit without a reminder keeps the default mode, and apply_answer returns for it without
  // touching the state.
  if (!reminder) {
    plan.text = text ? *text : tap_text(person);
    return plan;
  }

  std::string suffix;
  std::string filling;
  std::optional<std::string> habit_done;
  if (reminder->kind == Reminder::Kind::own) {
    // at() throws when the index lies outside the list, so settings must hold the list the
    // reminder was chosen from.
    const OwnReminder& own = settings.own.at(reminder->index);
    // apply_answer finds the reminder again by comparing with this copy, not by the index.
    plan.own = own;
    bool soon = false;
    if (missed) {
      filling =
          tr("buddy.ownAway", {{"text", own.text}, {"time", clock_text(lenient_minute(own.at))}});
    } else {
      // times() gives the moments of the announcement, and the event lies early minutes after
      // each. With a time of 590 and early 10 the event is at 600: at minute 595 it is soon with 5
      // minutes left, and at 600 it is no longer soon and gets the "now" wording.
      const auto early = static_cast<std::int64_t>(own.early);
      if (early > 0) {
        for (const std::int64_t t : own.times()) {
          // An event that would run past midnight is held at the end of the day, so the remaining
          // minutes never count into the next one.
          const std::int64_t event = std::min<std::int64_t>(t + early, kMinutesPerDay);
          if (event > today_minute && event - today_minute <= early) {
            soon = true;
            plan.minutes_to_event = event - today_minute;
            break;
          }
        }
      }
      if (soon) {
        filling =
            tr("buddy.ownSoon", {{"n", std::to_string(plan.minutes_to_event)}, {"text", own.text}});
      } else if (own.kind == ReminderKind::event) {
        filling = tr("buddy.ownNow", {{"text", own.text}});
      } else {
        filling = own.text;
      }
    }
    // The task kind is tested before soon, so a task announced early still gets the done and later
    // buttons, and its event_minute stays at the current minute.
    if (own.kind == ReminderKind::task) {
      plan.mode = AnswerMode::done_or_later;
    } else if (soon) {
      // Both fields move to the event itself: event_minute feeds the button label and the reply,
      // event_at lets apply_answer work out the delay. From minute 595 with 5 left the button
      // names 10:00 AM.
      plan.mode = AnswerMode::got_it_or_remind_at;
      plan.event_minute = today_minute + plan.minutes_to_event;
      plan.event_at = now + plan.minutes_to_event;
    } else {
      // Missed events end up here too, because soon is never set for them.
      plan.mode = AnswerMode::got_it_or_in_5;
    }
    suffix = "own";
  } else {
    const std::string_view id = habit_id(*reminder);
    if (const HealthReminder* habit = find_habit(habits, id)) {
      const HealthText words = habit->localized(kEnglish);
      // A habit with its own question switches to the "health" sentence, which carries that
      // question as its text.
      if (words.question && !words.question->empty()) {
        suffix = "health";
        filling = *words.question;
      }
      if (words.done && !words.done->empty()) {
        habit_done = words.done;
      }
      // The habit's own setting decides the second button. Without a listed habit, eyes can be
      // skipped and the other kinds can be put off.
      plan.mode = habit->second == SecondButton::skip ? AnswerMode::done_or_skip
                                                      : AnswerMode::done_or_later;
    } else {
      plan.mode = reminder->kind == Reminder::Kind::eyes ? AnswerMode::done_or_skip
                                                         : AnswerMode::done_or_later;
    }
    // No question was found: water, break and eyes use the sentence named after their id, and a
    // health habit borrows the "own" sentence with an empty filling.
    if (suffix.empty()) {
      suffix = reminder->kind == Reminder::Kind::health ? "own" : std::string(id);
    }
  }
  // The greeting is a sentence of its own where the language writes capitals,
  // so what follows it begins as a sentence does: "Hey Sam! Time for tea?".
  filling = text::sentence_start(filling);
  plan.text = std::string(text::trim(
      person.empty() ? tr("buddy.askAnon." + suffix, {{"text", filling}})
                     : tr("buddy.ask." + suffix, {{"person", person}, {"text", filling}})));

  switch (plan.mode) {
    case AnswerMode::plain:
      break;
    case AnswerMode::done_or_later:
      // A label from the habit goes before the standard ones. Own tasks also come through here,
      // always without such a label.
      plan.done = habit_done                                 ? *habit_done
                  : reminder->kind == Reminder::Kind::water  ? tr("buddy.btn.doneWater")
                  : reminder->kind == Reminder::Kind::break_ ? tr("buddy.btn.stretched")
                                                             : tr("buddy.btn.done");
      plan.later = tr("buddy.btn.laterPick");
      // These minutes and the 60 below must match the ones apply_answer accepts after "later:",
      // since it turns other numbers into 15.
      for (const std::uint64_t minutes : {5, 15, 30}) {
        plan.choices.push_back({minutes, tr("buddy.btn.minN", {{"n", std::to_string(minutes)}})});
      }
      plan.choices.push_back({60, tr("buddy.btn.hour1")});
      break;
    case AnswerMode::done_or_skip:
      plan.done = habit_done ? *habit_done : tr("buddy.btn.doneEyes");
      plan.later = tr("buddy.btn.skip");
      break;
    case AnswerMode::got_it_or_remind_at:
      plan.done = tr("buddy.btn.gotIt");
      plan.later = tr("buddy.btn.atTime", {{"time", clock_text(plan.event_minute)}});
      break;
    case AnswerMode::got_it_or_in_5:
      plan.done = tr("buddy.btn.gotIt");
      plan.later = tr("buddy.btn.in5");
      break;
  }
  return plan;
}

// Understands "done", "later" and, in done_or_later mode, "later:N"; anything else counts as no
// answer. The state is changed in place, and the error return comes before any change to it.
std::expected<AnswerOutcome, std::string> apply_answer(Buddy& state, const VisitPlan& visit,
                                                       std::string_view answer, std::int64_t now,
                                                       const std::vector<HealthReminder>& habits) {
  if (!visit.reminder) {
    return AnswerOutcome{};
  }
  Reminder reminder = *visit.reminder;
  if (reminder.kind == Reminder::Kind::own) {
    const auto& list = state.settings.own;
    // The list may have been edited since the visit was planned, so the stored index is not used.
    // If the reminder sat at 2 and entry 0 is gone, it is found at 1; if it was changed or
    // deleted, the answer is refused as over.
    const auto it = visit.own ? std::ranges::find(list, *visit.own) : list.end();
    if (it == list.end()) {
      return std::unexpected(std::string(kReminderOver));
    }
    reminder.index = static_cast<std::size_t>(it - list.begin());
  }

  AnswerOutcome out;
  const AnswerMode mode = visit.mode;
  if (answer == "done") {
    if (got_it_mode(mode)) {
      out.reply = tr("buddy.reply.gotIt");
    } else {
      // Must run before the reply is built, as the water reply reads its count from the log
      // afterwards.
      state.done(reminder, now);
      if (reminder.kind == Reminder::Kind::water) {
        out.reply = tr("buddy.reply.water", {{"count", std::to_string(state.log.water)},
                                             {"goal", std::to_string(kWaterGoal)}});
      } else {
        std::string custom;
        // habit_id is empty for own reminders; the kind check keeps a habit with an empty id from
        // supplying their reply.
        if (const HealthReminder* habit = find_habit(habits, habit_id(reminder));
            habit && reminder.kind != Reminder::Kind::own) {
          custom = habit->localized(kEnglish).reply.value_or("");
        }
        out.reply =
            non_empty_or(custom, reminder.kind == Reminder::Kind::break_ ? tr("buddy.reply.break")
                                 : reminder.kind == Reminder::Kind::eyes ? tr("buddy.reply.eyes")
                                                                         : tr("buddy.reply.own"));
      }
    }
    // The index was renewed above, so finished() gets the current position. Its last argument is
    // true only when the answer came to an early announcement. A finished reminder replaces the
    // reply set before.
    if (reminder.kind == Reminder::Kind::own &&
        state.finished(reminder.index, now, mode == AnswerMode::got_it_or_remind_at)) {
      out.removed = true;
      out.reply = tr(got_it_mode(mode) ? "buddy.reply.gotItRemoved" : "buddy.reply.ownRemoved");
    }
  } else if (answer == "later") {
    switch (mode) {
      case AnswerMode::done_or_skip:
        // Skipping leaves the state untouched.
        out.reply = tr("buddy.reply.skip");
        break;
      // The delay is measured from the moment of the answer: with event_at 1000, an answer at 996
      // waits 4 minutes, and one at 1003 waits the minimum of 1.
      case AnswerMode::got_it_or_remind_at:
        // Back at the event's own minute, however long the answer took.
        state.later_by(reminder, now, std::max<std::int64_t>(visit.event_at - now, 1));
        out.reply = tr("buddy.reply.atTime", {{"time", clock_text(visit.event_minute)}});
        break;
      case AnswerMode::got_it_or_in_5:
        state.later_by(reminder, now, 5);
        out.reply = tr("buddy.reply.in5");
        break;
      case AnswerMode::plain:
      case AnswerMode::done_or_later:
        state.later(reminder, now);
        out.reply = tr("buddy.reply.later");
        break;
    }
  } else if (answer.starts_with("later:") && mode == AnswerMode::done_or_later) {
    // "later:30" leaves "30" after the six-character prefix. Unreadable text and numbers that no
    // button offers, such as 45, become 15.
    std::int64_t minutes = whole_number(answer.substr(6)).value_or(15);
    if (minutes != 5 && minutes != 15 && minutes != 30 && minutes != 60) {
      minutes = 15;
    }
    state.later_by(reminder, now, minutes);
    out.reply = minutes == 60 ? tr("buddy.reply.laterHour")
                              : tr("buddy.reply.laterMin", {{"n", std::to_string(minutes)}});
  } else {
    // Leaving a missed reminder unanswered is not recorded; only the timeout reply is returned.
    if (!visit.missed) {
      state.no_answer(reminder, now);
    }
    out.reply = tr("buddy.reply.timeout");
  }
  return out;
}

std::string tap_text(std::string_view person) {
  return person.empty() ? tr("buddy.helloAnon") : tr("buddy.hello", {{"person", person}});
}

std::optional<std::string> tray_next_line(const Buddy& state, std::int64_t now,
                                          const VisitFeatures& features) {
  if (!features.buddy || !features.own) {
    return std::nullopt;
  }
  const auto next = state.next(now);
  // The index is checked against the list before it is used below, so a stray one gives no line
  // instead of a bad access.
  if (!next || next->index >= state.settings.own.size()) {
    return std::nullopt;
  }
  const std::string time = clock_text(minute_of_day(next->at));
  // There are two wordings: the bare time for today, and the word for tomorrow before the time on
  // any other day.
  const std::string when =
      day_number(next->at) == day_number(now) ? time : tr("buddy.page.tomorrow") + " " + time;
  std::string words = state.settings.own[next->index].text;
  // Up to 32 characters stay whole; longer text keeps 31 and gains an ellipsis, so the result
  // again counts 32. Characters are counted, not bytes.
  if (text::count_chars(words) > 32) {
    words = std::string(text::first_chars(words, 31)) + "\u2026";
  }
  return tr("buddy.tray.next", {{"text", words}, {"when", when}});
}

// Any size other than "small" and "large", including an empty one, gets the middle height.
double buddy_height(std::string_view size, bool character) {
  if (size == "small") {
    return character ? 150 : 96;
  }
  if (size == "large") {
    return character ? 260 : 168;
  }
  return character ? 200 : 128;
}

}  // namespace swaylet_core::buddy
