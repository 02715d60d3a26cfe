/*
 * Shows greetings and festival lines in a bubble beside the charm, and answers the greetings page.
 * A tick takes one clock reading, tries the festival line first and falls back to the greeting
 * that is due. Either way it records the showing in the shared state under its lock, saves, and
 * only then shows the text, so the slow steps run with the lock released. The two trials take the
 * same path to the bubble but skip the marking and the save. The bubble itself is a callback given
 * to the greeter.
 */
#include "greetings/greetings.hpp"

#include <algorithm>
#include <chrono>
#include <set>
#include <utility>

#include "saying/saying.hpp"
#include "swaylet_core/features.hpp"
#include "swaylet_core/i18n.hpp"
#include "swaylet_core/local_time.hpp"
#include "swaylet_core/text.hpp"

namespace swaylet_desktop::controller {

namespace festivals = swaylet_core::festivals;
namespace greetings = swaylet_core::greetings;
namespace i18n = swaylet_core::i18n;
namespace json = swaylet_core::json;
using greetings::Greetings;

namespace {

constexpr std::uint64_t kLines = 16;
constexpr std::uint64_t kLineWithoutRandom = 8;
constexpr std::uint32_t kPickWithoutRandom = 7;
constexpr std::size_t kComingRows = 6;
constexpr std::chrono::seconds kBubbleTime{15};

// One reading of the clock, as local day and minute.
struct LocalNow {
  std::int64_t today = 0;
  std::uint32_t minute = 0;
};

// Day and minute come from one reading of the clock and offset, so they belong together even when
// a tick falls at midnight.
LocalNow local_now(App& app) {
  const std::int64_t now = app.options.unix_time();
  const std::int64_t offset = app.options.utc_offset();
  return {swaylet_core::local_time::local_day(now, offset),
          static_cast<std::uint32_t>(swaylet_core::local_time::minute_of_day(now, offset))};
}

std::string first_name(App& app) {
  return greetings::first_name(app.account_name.get());
}

// The country whose festivals count: the chosen one, else the user's own.
std::string festival_country(App& app, const Greetings& settings) {
  return settings.festival_country.empty() ? current_country(app) : settings.festival_country;
}

}  // namespace

Greeter::Greeter(ShowBubble show_bubble) : show_bubble_(std::move(show_bubble)) {}

void Greeter::tick(App& app) {
  // These early returns come before anything is marked, so a tick that shows nothing uses up
  // neither a greeting time nor the day's festival line.
  if (!app.overlay.visible() || app.overlay.hidden_for_full_screen() || app.overlay.held())
    return;
  const bool usable = app.shared().with_state(
      [](AppState&) { return swaylet_core::features::usable("greetings"); });
  if (!usable)
    return;
  const LocalNow now = local_now(app);

  if (swaylet_core::features::usable("greetings.festivals")) {
    // The lock is held just long enough to test and copy the settings, because next_festival below
    // has to run without it.
    const std::optional<Greetings> settings =
        app.shared().with_state([&](AppState& s) -> std::optional<Greetings> {
          if (!s.greetings.festival_due(now.minute, now.today))
            return std::nullopt;
          return s.greetings;
        });
    if (settings) {
      // Without a festival near, the line is not spent: every tick of the
      // day looks again.
      if (auto next = next_festival(app, *settings, now.today)) {
        app.shared().with_state([&](AppState& s) {
          // The day is recorded before the line is shown, so a missing anchor later does not bring
          // the festival line back on the next tick.
          s.greetings.festival_shown = now.today;
          // The festival line stands for the greeting due now too.
          if (const greetings::GreetingTime* due = s.greetings.due(now.minute, now.today))
            s.greetings.mark_shown(std::string(due->at), now.today);
        });
        save_state(app);
        show_festival_line(app, next->festival, next->days);
        return;
      }
    }
  }

  struct Due {
    std::string text;
    std::optional<std::uint64_t> line;
  };
  const std::optional<Due> due = app.shared().with_state([&](AppState& s) -> std::optional<Due> {
    const greetings::GreetingTime* time = s.greetings.due(now.minute, now.today);
    if (!time)
      return std::nullopt;
    // The text is copied out under the lock, and the steps after it work on this copy alone.
    Due out{time->text, std::nullopt};
    s.greetings.mark_shown(std::string(time->at), now.today);
    // A built-in line is drawn only when the greeting has no text of its own, so an own message
    // leaves last_line as it was.
    if (out.text.empty())
      out.line = choose_line(s.greetings, random_u32(app));
    return out;
  });
  if (!due)
    return;
  save_state(app);
  show_greeting(app, now.minute, due->text, due->line);
}

void Greeter::show_greeting(App& app, std::uint32_t minute, std::string_view own_message,
                            std::optional<std::uint64_t> line) {
  // Greetings speak English whatever the interface language.
  (void)current_language(app);
  // The own message is trimmed before it is tested, so one of blanks alone falls back to a
  // built-in line, and to "greet.line.1" when no line was drawn.
  GreetingBubble bubble;
  bubble.text = hello_line(minute, first_name(app));
  const std::string_view own = swaylet_core::text::trim(own_message);
  bubble.note = !own.empty() ? std::string(own)
                             : i18n::text(i18n::Language::en,
                                          "greet.line." + std::to_string(line.value_or(1)));
  hop_and_show(app, bubble);
}

// Zero or fewer days left gives the bubble its on-the-day look, one or more the counting-down
// look. The random pick is handed to words(), with a fixed value standing in when no random number
// can be had.
void Greeter::show_festival_line(App& app, const festivals::Festival& festival, std::int64_t days) {
  (void)current_language(app);
  const std::uint32_t pick = random_u32(app).value_or(kPickWithoutRandom);
  festivals::Words words =
      festivals::words(festival, days, i18n::Language::en, first_name(app), pick);
  hop_and_show(app, GreetingBubble{std::move(words.line), std::move(words.note),
                                   days <= 0 ? Festive::day : Festive::soon});
}

// The hop comes first and does not depend on the anchor, so the charm can hop without a bubble
// following.
void Greeter::hop_and_show(App& app, const GreetingBubble& bubble) {
  if (app.overlay.installed() && app.overlay.visible())
    app.overlay.perform_ritual();
  // Without an anchor the greeting still counts as shown: it is dropped.
  const std::optional<ScreenPoint> anchor = charm_screen_point(app);
  if (!anchor)
    return;
  show_bubble_(app, *anchor, bubble);
}

// No greeting time is marked, but choose_line still updates last_line in the shared state, so the
// next built-in line differs from the one tried here.
std::expected<void, std::string> Greeter::show_greeting_now(App& app) {
  if (!app.overlay.visible())
    return std::unexpected(std::string("hidden"));
  const LocalNow now = local_now(app);
  const std::uint64_t line = app.shared().with_state(
      [&](AppState& s) { return choose_line(s.greetings, random_u32(app)); });
  show_greeting(app, now.minute, "", line);
  return {};
}

std::expected<void, std::string> Greeter::show_festival_now(App& app) {
  if (!app.overlay.visible())
    return std::unexpected(std::string("hidden"));
  const LocalNow now = local_now(app);
  // An empty calendar is tested first because next_festival would answer none for it too, and the
  // caller could not tell the two cases apart.
  if (festivals::all().empty())
    return std::unexpected(std::string("no_list"));
  const Greetings settings = app.shared().with_state([](AppState& s) { return s.greetings; });
  const auto next = next_festival(app, settings, now.today);
  if (!next)
    return std::unexpected(std::string("no_festival"));
  show_festival_line(app, next->festival, next->days);
  return {};
}

// Built at the first call and kept for the life of the program. The callback captures nothing and
// gets the App with each call, so it holds no reference that could outlive it.
Greeter& app_greeter() {
  static Greeter greeter([](App& app, const ScreenPoint& anchor, const GreetingBubble& bubble) {
    swaylet_core::manifest::CharmMessage message;
    message.text = bubble.text;
    message.note = bubble.note;
    saying::show_bubble(app, saying::anchor_at(anchor), message, std::nullopt, bubble.festive,
                        std::nullopt, kBubbleTime);
  });
  return greeter;
}

void greetings_tick(App& app) {
  app_greeter().tick(app);
}

std::optional<festivals::Upcoming> next_festival(App& app, const Greetings& settings,
                                                 std::int64_t today) {
  // Taking the front as the nearest festival relies on upcoming() returning them in order of date;
  // a change to that order would break this.
  auto coming = festivals::upcoming(festivals::all(), festival_country(app, settings), today,
                                    settings.festival_days);
  if (coming.empty())
    return std::nullopt;
  return std::move(coming.front());
}

std::uint64_t choose_line(Greetings& settings, std::optional<std::uint32_t> random) {
  // The remainder plus one gives 1 to 16: a random 15 gives 16, and if 16 was the last line, 16 %
  // 16 + 1 wraps to 1. Without random numbers the result is 8, or 9 when 8 came last, so the two
  // alternate.
  std::uint64_t line = random ? *random % kLines + 1 : kLineWithoutRandom;
  if (line == settings.last_line)
    line = line % kLines + 1;
  settings.last_line = line;
  return line;
}

std::string hello_line(std::uint32_t minute, std::string_view first_name) {
  // Each bound is the first minute of the next period: 719 (11:59) is still morning, 720 is
  // afternoon. Night lies on both sides of midnight, from 21:00 up to 03:59, hence its two
  // branches.
  const std::string_view period = minute < 240    ? "night"
                                  : minute < 720  ? "morning"
                                  : minute < 1020 ? "afternoon"
                                  : minute < 1260 ? "evening"
                                                  : "night";
  const std::string key = "hello." + std::string(period);
  // Without a name a separate text is used, such as "hello.morningAnon", so no gap is left where
  // the name would stand.
  if (first_name.empty())
    return i18n::text(i18n::Language::en, key + "Anon");
  const std::pair<std::string_view, std::string_view> name[] = {{"name", first_name}};
  return i18n::format(i18n::Language::en, key, name);
}

json::Value greetings_info(App& app) {
  // Works on a copy of the state, so the calls below run without the lock.
  const AppState state = app.shared().snapshot();
  (void)current_language(app);
  const std::int64_t today = local_now(app).today;
  const std::vector<festivals::Festival> calendar = festivals::all();

  // The set drops countries shared by several festivals and puts the codes in sorted order.
  std::set<std::string> countries;
  for (const festivals::Festival& festival : calendar)
    countries.insert(festival.countries.begin(), festival.countries.end());
  json::Array festival_countries(countries.begin(), countries.end());

  // No day limit is passed here, unlike in next_festival, so the page can list festivals further
  // off than the tag or the daily line would reach.
  json::Array coming;
  for (const festivals::Upcoming& next :
       festivals::upcoming(calendar, festival_country(app, state.greetings), today, std::nullopt)) {
    if (coming.size() == kComingRows)
      break;
    const festivals::Festival& f = next.festival;
    const std::string name =
        f.title(i18n::Language::en) + " " + std::string(swaylet_core::text::trim(f.emoji));
    // Trimming the joined name removes the space left at its end when a festival has no emoji.
    coming.emplace_back(json::Object{
        {"id", {}, f.id},
        {"name", {}, swaylet_core::text::trim(name)},
        {"date", {}, f.date},
        {"days", {}, next.days},
    });
  }

  return json::Object{
      {"greetings", {}, greetings::to_json(state.greetings)},
      {"name", {}, first_name(app)},
      {"myCountry", {}, current_country(app)},
      {"festivalCountries", {}, std::move(festival_countries)},
      {"coming", {}, std::move(coming)},
  };
}

std::expected<void, std::string> save_greetings(App& app, Greetings settings) {
  // Tidying works on the caller's copy before the lock is taken, so a refusal returns with the
  // stored settings untouched and nothing saved.
  auto tidy = greetings::normalised(std::move(settings));
  if (!tidy)
    return std::unexpected(std::string(greetings::code(tidy.error())));
  // The bookkeeping is taken and the record stored in one hold of the lock,
  // so a greeting the tick marks meanwhile stays marked.
  app.shared().with_state([&](AppState& s) {
    s.greetings = greetings::with_stored_bookkeeping(std::move(*tidy), s.greetings);
  });
  save_state(app);
  return {};
}

}  // namespace swaylet_desktop::controller
