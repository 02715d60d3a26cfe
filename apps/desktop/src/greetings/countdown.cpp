#include "greetings/countdown.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <utility>

#include "app/app_locale.hpp"
#include "charm/charm_selection.hpp"
#include "controller.hpp"
#include "greetings/greetings.hpp"
#include "saying/saying.hpp"
#include "swaylet_core/features.hpp"
#include "swaylet_core/festivals.hpp"
#include "swaylet_core/i18n.hpp"
#include "swaylet_core/local_time.hpp"
#include "swaylet_core/numeric.hpp"
#include "swaylet_core/text.hpp"

namespace swaylet_desktop::controller {

namespace json = swaylet_core::json;
using swaylet_core::display::DisplayInfo;

namespace {

constexpr double kWidth = 320.0;
constexpr double kHeight = 80.0;
constexpr double kGap = 2.0;

WindowRequest countdown_request() {
  return floating_window(std::string(kCountdownLabel), "index.html?page=countdown",
                         static_cast<int>(kWidth), static_cast<int>(kHeight));
}

// Takes the current countdown out; the window hides only when it showed, so
// a tick that keeps the tag hidden asks nothing of the window.
void hide(App& app) {
  std::optional<CountdownShown> was;
  {
    std::lock_guard lock(app.countdown.mutex);
    was = std::exchange(app.countdown.current, std::nullopt);
  }
  if (was && app.desktop.has_window(kCountdownLabel))
    app.desktop.hide_window(kCountdownLabel);
}

// Builds the window once; false (with one line for a failure that lasts)
// when it cannot be.
bool ensure_window(App& app) {
  if (app.desktop.has_window(kCountdownLabel))
    return true;
  auto built = app.desktop.create_window(countdown_request());
  if (!built) {
    if (built.error() != app.countdown.failure) {
      std::cerr << "[swaylet] could not open the countdown: " << built.error() << "\n";
      app.countdown.failure = built.error();
    }
    return false;
  }
  app.countdown.failure.clear();
  app.desktop.set_ignore_cursor_events(kCountdownLabel);
  const bool hide_from_capture =
      app.shared().with_state([](AppState& state) { return state.preferences.hide_from_capture; });
  app.desktop.set_content_protection(kCountdownLabel, hide_from_capture);
  return true;
}

// The festival the tag counts down to: the one worked out before while the
// calendar, the day and the settings stay; otherwise worked out again (a
// copy of the calendar, the zone's offset, the locale's country).
const std::optional<CountdownPayload>& counted_festival(App& app,
                                                        const CountdownSettings& settings) {
  std::optional<CountdownTarget>& target = app.countdown.target;
  const std::uint64_t calendar = swaylet_core::festivals::generation();
  const std::int64_t now = app.options.unix_time();
  if (target && target->calendar == calendar && target->settings == settings &&
      target->from <= now && now < target->until)
    return target->payload;

  const std::int64_t offset = app.options.utc_offset();
  const std::int64_t today = swaylet_core::local_time::local_day(now, offset);
  swaylet_core::greetings::Greetings wanted;
  wanted.festival_country = settings.festival_country;
  wanted.festival_days = settings.festival_days;
  std::optional<CountdownPayload> payload;
  if (const auto next = next_festival(app, wanted, today)) {
    (void)current_language(app);
    payload = CountdownPayload{
        next->festival.title(swaylet_core::i18n::Language::en),
        std::string(swaylet_core::text::trim(next->festival.emoji)),
        next->festival.date,
    };
  }
  target =
      CountdownTarget{calendar, settings, now, (today + 1) * 86'400 - offset, std::move(payload)};
  return target->payload;
}

double whole(double value) {
  return static_cast<double>(swaylet_core::saturating_cast<std::int32_t>(std::round(value)));
}

}  // namespace

json::Value to_json(const CountdownPayload& payload) {
  return json::Object{
      {"name", {}, payload.name},
      {"emoji", {}, payload.emoji},
      {"date", {}, payload.date},
  };
}

CountdownPlace place_countdown(const ScreenPoint& point, const std::vector<DisplayInfo>& displays) {
  const double s = std::max(point.scale, 1.0);
  const double w = kWidth * s;
  const double h = kHeight * s;
  double x = point.x - w / 2.0;
  double y = point.y + kGap * s;
  const auto holds = [&](const DisplayInfo& d) {
    return d.frame.x <= point.x && point.x < d.frame.x + d.frame.width &&
           d.frame.y - 1.0 <= point.y && point.y < d.frame.y + d.frame.height;
  };
  if (auto display = std::find_if(displays.begin(), displays.end(), holds);
      display != displays.end()) {
    const auto& v = display->visible_frame;
    x = std::clamp(x, v.x, std::max(v.x, v.x + v.width - w));
    y = std::clamp(y, v.y, std::max(v.y, v.y + v.height - h));
  }
  return {whole(x), whole(y)};
}

namespace {

// How a tick left the tag, and so when the next one is needed.
enum class Tag {
  shows,  // follows the charm and the bubble each second
  waits,  // hidden for a moment: the charm hidden or held, the bubble speaking
  rests,  // hidden until the settings, the calendar or the day change
};

Tag update_tag(App& app) {
  const auto settings = app.shared().with_state([](AppState& s) {
    const swaylet_core::greetings::Greetings& g = s.greetings;
    return CountdownSettings{g.festivals, g.festival_tag, g.festival_country, g.festival_days};
  });
  if (!settings.festivals || !settings.festival_tag) {
    hide(app);
    return Tag::rests;
  }
  const bool usable = app.shared().with_state(
      [](AppState&) { return swaylet_core::features::usable("greetings.countdown"); });
  if (!usable) {
    hide(app);
    return Tag::rests;
  }
  // A panel hidden for a full-screen window leaves no charm to hang under.
  if (!app.overlay.visible() || app.overlay.held() || app.overlay.hidden_for_full_screen()) {
    hide(app);
    return Tag::waits;
  }
  // The tag steps aside while the bubble speaks.
  if (app.desktop.has_window(saying::kSayingLabel) &&
      app.desktop.window_visible(saying::kSayingLabel)) {
    hide(app);
    return Tag::waits;
  }
  const std::optional<CountdownPayload> festival = counted_festival(app, settings);
  if (!festival) {
    hide(app);
    return Tag::rests;
  }
  const auto point = charm_screen_point(app);
  if (!point) {
    hide(app);
    return Tag::waits;
  }

  const CountdownPayload payload = *festival;
  if (!ensure_window(app))
    return Tag::waits;
  const CountdownPlace place = place_countdown(*point, app.desktop.displays());

  bool was_hidden = false;
  {
    std::lock_guard lock(app.countdown.mutex);
    const std::optional<CountdownShown>& current = app.countdown.current;
    was_hidden = !current;
    if (!current || current->place != place)
      app.desktop.move_window(kCountdownLabel, static_cast<std::int64_t>(place.x),
                              static_cast<std::int64_t>(place.y));
    if (!current || current->payload != payload)
      app.desktop.emit_to(kCountdownLabel, "countdown", to_json(payload));
    app.countdown.current = CountdownShown{payload, place};
  }
  if (was_hidden) {
    app.desktop.show_window(kCountdownLabel);
    app.desktop.set_ignore_cursor_events(kCountdownLabel);
  }
  return Tag::shows;
}

// A resting tag is looked at again when the day ends (a festival may come
// into reach), or after a minute at most: the monotonic clock the wait runs
// on stands still while the computer sleeps, and the wall clock may be set.
// A change of the settings or the calendar looks at once.
std::chrono::milliseconds resting_delay(App& app) {
  std::int64_t seconds = kCountdownRestingRecheck.count() / 1000;
  if (const std::optional<CountdownTarget>& target = app.countdown.target)
    seconds = std::min(seconds, target->until - app.options.unix_time());
  return std::max(std::chrono::milliseconds(seconds * 1000), app.options.periods.second);
}

}  // namespace

std::chrono::milliseconds countdown_tick(App& app) {
  const Tag tag = update_tag(app);
  return tag == Tag::rests ? resting_delay(app) : app.options.periods.second;
}

json::Value current_countdown(App& app) {
  std::lock_guard lock(app.countdown.mutex);
  return app.countdown.current ? to_json(app.countdown.current->payload) : json::Value();
}

}  // namespace swaylet_desktop::controller
