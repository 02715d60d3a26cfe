#pragma once

// The countdown tag: a small click-through window hung just under the charm
// that counts down to the next festival while one is near. The tick decides
// whether it shows, builds it once, places it and sends it the festival only
// when something changed; the view counts the seconds itself. It comes each
// second while the tag shows or waits to show again (the charm held, the
// bubble speaking), and rests while no festival is near or the tag is
// switched off: then at the day's end, at a change of the state or the
// calendar, or after kCountdownRestingRecheck at most.
// The festival is worked out again only when the calendar, the local day or
// the festival settings changed since. Main thread only, apart from the
// current countdown's copy.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "swaylet_core/display.hpp"
#include "swaylet_core/json.hpp"

namespace swaylet_desktop::controller {

class App;
struct ScreenPoint;

inline constexpr std::string_view kCountdownLabel = "countdown";
inline constexpr std::chrono::milliseconds kCountdownRestingRecheck{60'000};

// What the tag shows: the festival's English title, its emoji trimmed and
// its date as stored (YYYY-MM-DD).
struct CountdownPayload {
  std::string name;
  std::string emoji;
  std::string date;
  friend bool operator==(const CountdownPayload&, const CountdownPayload&) = default;
};

// {"name", "emoji", "date"}, in that order.
swaylet_core::json::Value to_json(const CountdownPayload& payload);

// Desktop pixels, whole numbers.
struct CountdownPlace {
  double x = 0.0;
  double y = 0.0;
  friend bool operator==(const CountdownPlace&, const CountdownPlace&) = default;
};

// The tag's top left: centred under `point`, two points below it, kept in
// the visible frame of the first display whose frame holds the point (left
// as wanted when none does); rounded half away from zero.
CountdownPlace place_countdown(const ScreenPoint& point,
                               const std::vector<swaylet_core::display::DisplayInfo>& displays);

// What the tag last got, while it shows.
struct CountdownShown {
  CountdownPayload payload;
  CountdownPlace place;
};

// The festival settings the tag depends on.
struct CountdownSettings {
  bool festivals = true;
  bool festival_tag = true;
  std::string festival_country;
  std::uint32_t festival_days = 14;
  friend bool operator==(const CountdownSettings&, const CountdownSettings&) = default;
};

// The festival worked out for a calendar, a local day and the settings: it
// holds from `from` until `until` (Unix seconds, the end of that day).
struct CountdownTarget {
  std::uint64_t calendar = 0;
  CountdownSettings settings;
  std::int64_t from = 0;
  std::int64_t until = 0;
  std::optional<CountdownPayload> payload;
};

// The application's one current countdown. Its lock is never held together
// with the state lock.
struct CountdownState {
  std::mutex mutex;
  std::optional<CountdownShown> current;
  // The last creation failure written, so a failure that lasts is one line.
  std::string failure;
  // Main thread only.
  std::optional<CountdownTarget> target;
};

// One tick; answers how long until the next is needed.
std::chrono::milliseconds countdown_tick(App& app);

// "current_countdown": the payload the tag shows, or null.
swaylet_core::json::Value current_countdown(App& app);

}  // namespace swaylet_desktop::controller
