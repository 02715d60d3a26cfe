/*
 * Loads the user's preferences from JSON, writes them back, and derives usable values from them.
 * read_preferences checks the JSON's shape and types but not ranges or wording, so an out-of-range
 * number or an unknown language gets through; Preferences::sanitized repairs those and has to be
 * called separately. Shortcuts are stored as named fields but handled by index, and the same index
 * selects the JSON key and the field. Clock times are parsed in one place, read_time_of_day, which
 * serves the sanitizer, the minute-of-day lookup and the public parser alike.
 */
#include "swaylet_core/settings.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "swaylet_core/json_read.hpp"
#include "swaylet_core/numeric.hpp"
#include "swaylet_core/text.hpp"

namespace swaylet_core::settings {

namespace {

// Positions double as MotionPreference values: read_preferences casts an index from here to the
// enum and to_string indexes with the enum, so the order must follow the enumerators.
constexpr std::array<std::string_view, 3> kMotionNames = {"system", "reduced", "full"};
// "system" is left out on purpose of the lookup in sanitized: it fails the search and is then
// replaced by itself.
constexpr std::array<std::string_view, 4> kLanguages = {"en", "ta", "hi", "ms"};

// Entry i has to be the field whose JSON name is Shortcuts::keys[i]. Reordering one array without
// the other would load and save shortcuts under the wrong action.
constexpr std::array<std::string Shortcuts::*, Shortcuts::count> kShortcutFields = {
    &Shortcuts::toggle_charm,   &Shortcuts::perform_ritual, &Shortcuts::next_charm,
    &Shortcuts::previous_charm, &Shortcuts::add_reminder,   &Shortcuts::clock_alarm};

// NaN and both infinities take the fallback; then the lower bound is applied
// before the upper one.
float finite_clamped(float value, float fallback, float low, float high) {
  // Comparisons with NaN are false, so std::max and std::min below would hand a NaN straight
  // through; infinities would end at a bound instead of the fallback.
  if (!std::isfinite(value)) {
    value = fallback;
  }
  return std::min(std::max(value, low), high);
}

// Folds A to Z only. Bytes of multi-byte UTF-8 characters are 0x80 or above and stay as they are,
// so "É" and "é" remain different.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

// Values made by read_time_of_day keep hour within 0 to 23 and minute within 0 to 59.
struct TimeOfDay {
  std::uint32_t hour;
  std::uint32_t minute;
};

// Splits at the first colon and trims both halves as well as the whole, so " 7 : 30 " reads as
// hour 7, minute 30. Without a colon there is no result.
std::optional<TimeOfDay> read_time_of_day(std::string_view text) {
  text = text::trim(text);
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) {
    return std::nullopt;
  }
  const auto hour = read_decimal<std::uint32_t>(text::trim(text.substr(0, colon)));
  const auto minute = read_decimal<std::uint32_t>(text::trim(text.substr(colon + 1)));
  // The optionals are tested before they are dereferenced. "23:59" is the latest time accepted;
  // "24:00" is refused rather than wrapped to midnight.
  if (!hour || !minute || *hour > 23 || *minute > 59) {
    return std::nullopt;
  }
  return TimeOfDay{*hour, *minute};
}

// A map of counts: a later repeat of a banner id replaces the earlier count.
std::expected<std::map<std::string, std::uint8_t>, json::Error> read_counts(
    const json::Value& value) {
  if (!value.is_object()) {
    return std::unexpected(json::invalid_type(value, "a map"));
  }
  std::map<std::string, std::uint8_t> out;
  for (const json::Member& member : value.as_object()) {
    // One bad count fails the whole map; entries already collected are dropped with it.
    auto count = json::read_u8(member.value);
    if (!count) {
      return std::unexpected(std::move(count.error()));
    }
    out[member.key] = *count;
  }
  return out;
}

// Keeps the order of the items. state_limits trims the news lists from the front, so their order
// decides which ids survive.
json::Value string_list(const std::vector<std::string>& items) {
  json::Array out;
  out.reserve(items.size());
  for (const std::string& item : items) {
    out.emplace_back(item);
  }
  return out;
}

}  // namespace

// Gives a reference to the field itself, which lets read_shortcuts assign through it. An action of
// count or more makes at() throw std::out_of_range.
std::string& Shortcuts::operator[](std::size_t action) {
  return this->*kShortcutFields.at(action);
}

const std::string& Shortcuts::operator[](std::size_t action) const {
  return this->*kShortcutFields.at(action);
}

// Returns, in ascending order and once each, the actions whose shortcut is shared with another.
// With "Ctrl+A" at 0, "ctrl+a " at 1 and the rest distinct, both fold to "ctrl+a" and the result
// is {0, 1}.
std::vector<std::size_t> Shortcuts::duplicates() const {
  std::array<std::string, count> folded;
  for (std::size_t i = 0; i < count; ++i) {
    folded[i] = ascii_lower(text::trim((*this)[i]));
  }
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < count; ++i) {
    // Blank means no shortcut, so several blank actions must not count as clashing with one
    // another.
    if (folded[i].empty()) {
      continue;
    }
    // Starts at 0 rather than i + 1 so that the first holder of a shortcut is reported along with
    // the later ones; the break keeps an index from being added twice.
    for (std::size_t j = 0; j < count; ++j) {
      if (j != i && folded[j] == folded[i]) {
        out.push_back(i);
        break;
      }
    }
  }
  return out;
}

// Works on a copy and leaves this object alone; fields not touched below carry over unchanged.
Preferences Preferences::sanitized() const {
  Preferences out = *this;
  // The arguments after the value are fallback, lowest and highest. A breeze of 3.0 becomes 2.0,
  // -1.0 becomes 0.0, and NaN becomes 1.0.
  out.breeze = finite_clamped(breeze, 1.0f, 0.0f, 2.0f);
  out.volume = finite_clamped(volume, 0.8f, 0.0f, 1.0f);
  // The fallback sits inside the range and differs from both bounds: 0.5 is raised to 1.0, while
  // NaN gives 1.4.
  out.size_scale = finite_clamped(size_scale, 1.4f, 1.0f, 2.6f);
  out.cord_scale = finite_clamped(cord_scale, 0.5f, 0.1f, 2.0f);
  out.opacity = finite_clamped(opacity, 1.0f, 0.3f, 1.0f);
  for (std::size_t i = 0; i < Shortcuts::count; ++i) {
    out.shortcuts[i] = std::string(text::trim(shortcuts[i]));
  }
  // The match is exact, with no trimming or case folding, so "EN" ends up as "system" too.
  if (std::find(kLanguages.begin(), kLanguages.end(), language) == kLanguages.end()) {
    out.language = "system";
  }
  // Also rewrites valid times into the padded form, so "7:5" is stored as "07:05"; text that is no
  // time becomes "07:00".
  out.clock_alarm_at = parse_time_of_day(clock_alarm_at).value_or("07:00");
  return out;
}

// Minutes since midnight, from 0 to 1439: "07:30" gives 7 * 60 + 30 = 450. The stored text is
// parsed on each call, and clock_alarm_on plays no part in the result.
std::optional<std::uint32_t> Preferences::clock_alarm_minute() const {
  const auto time = read_time_of_day(clock_alarm_at);
  if (!time) {
    return std::nullopt;
  }
  return time->hour * 60 + time->minute;
}

MotionSettings motion_settings(const Preferences& preferences, bool system_reduces_motion) {
  // The system's wish counts only under MotionPreference::system; an explicit reduced or full
  // choice overrides it either way.
  const bool reduced = preferences.motion == MotionPreference::reduced ||
                       (preferences.motion == MotionPreference::system && system_reduces_motion);
  // Zeroes the effect in the result only. The stored breeze and mouse_air stay intact, so they
  // apply again once motion is no longer reduced.
  if (reduced) {
    return {.breeze = 0.0f, .mouse_air = false, .reduced = true};
  }
  return {.breeze = preferences.breeze, .mouse_air = preferences.mouse_air, .reduced = false};
}

// Normalizes to two digits each, so equal times compare equal as text. Feeding the result back in
// returns the same string.
std::optional<std::string> parse_time_of_day(std::string_view text) {
  const auto time = read_time_of_day(text);
  if (!time) {
    return std::nullopt;
  }
  return fmt::format("{:02}:{:02}", time->hour, time->minute);
}

// Indexes without a range check, so the value must be one of the three named ones. The view refers
// to string literals and never dangles.
std::string_view to_string(MotionPreference motion) {
  return kMotionNames[static_cast<std::size_t>(motion)];
}

std::expected<Shortcuts, json::Error> read_shortcuts(const json::Value& value) {
  Shortcuts out;
  json::ObjectFields fields("struct Shortcuts",
                            {Shortcuts::keys[0], Shortcuts::keys[1], Shortcuts::keys[2],
                             Shortcuts::keys[3], Shortcuts::keys[4], Shortcuts::keys[5]},
                            json::UnknownKeys::skip);
  // The key's position in Shortcuts::keys picks the field. A key outside that array would give
  // index count, and operator[] would throw.
  auto read = fields.read(value, [&](std::string_view key, const json::Value& v) {
    const auto index = static_cast<std::size_t>(
        std::find(Shortcuts::keys.begin(), Shortcuts::keys.end(), key) - Shortcuts::keys.begin());
    return json::assign(out[index], json::read_string(v));
  });
  // On failure the partly filled shortcuts are discarded and only the error leaves the function.
  if (!read) {
    return std::unexpected(std::move(read.error()));
  }
  return out;
}

// Fills a default Preferences field by field and returns it only if every read succeeded. Adding a
// preference takes three matching edits: its name in this list, a branch in the callback, and a
// member in to_json.
std::expected<Preferences, json::Error> read_preferences(const json::Value& value) {
  Preferences p;
  json::ObjectFields fields("struct Preferences",
                            {"breeze",
                             "mouseAir",
                             "motion",
                             "muted",
                             "volume",
                             "shortcuts",
                             "launchAtLogin",
                             "autoUpdate",
                             "newCharmAlerts",
                             "shareInstallInfo",
                             "language",
                             "sizeScale",
                             "cordScale",
                             "opacity",
                             "alwaysOnTop",
                             "hideInFullScreen",
                             "hideFromCapture",
                             "stepAside",
                             "stepAsideTipShown",
                             "bannerCloses",
                             "newsRead",
                             "newsNotified",
                             "newsNotifiedDay",
                             "luckyDay",
                             "clockChime",
                             "clockAlarmOn",
                             "clockAlarmAt",
                             "clockTipShown"},
                            json::UnknownKeys::skip);
  auto read = fields.read(
      value, [&](std::string_view key, const json::Value& v) -> std::expected<void, json::Error> {
        if (key == "breeze")
          return json::assign(p.breeze, json::read_f32(v));
        if (key == "mouseAir")
          return json::assign(p.mouse_air, json::read_bool(v));
        if (key == "motion") {
          // read_variant yields a position in kMotionNames, which the cast turns into the enum
          // value.
          auto index = json::read_variant(v, kMotionNames);
          if (!index) {
            return std::unexpected(std::move(index.error()));
          }
          p.motion = static_cast<MotionPreference>(*index);
          return {};
        }
        if (key == "muted")
          return json::assign(p.muted, json::read_bool(v));
        if (key == "volume")
          return json::assign(p.volume, json::read_f32(v));
        if (key == "shortcuts")
          return json::assign(p.shortcuts, read_shortcuts(v));
        if (key == "launchAtLogin")
          return json::assign(p.launch_at_login, json::read_bool(v));
        if (key == "autoUpdate")
          return json::assign(p.auto_update, json::read_bool(v));
        if (key == "newCharmAlerts")
          return json::assign(p.new_charm_alerts, json::read_bool(v));
        if (key == "shareInstallInfo")
          return json::assign(p.share_install_info, json::read_bool(v));
        if (key == "language")
          return json::assign(p.language, json::read_string(v));
        if (key == "sizeScale")
          return json::assign(p.size_scale, json::read_f32(v));
        if (key == "cordScale")
          return json::assign(p.cord_scale, json::read_f32(v));
        if (key == "opacity")
          return json::assign(p.opacity, json::read_f32(v));
        if (key == "alwaysOnTop")
          return json::assign(p.always_on_top, json::read_bool(v));
        if (key == "hideInFullScreen")
          return json::assign(p.hide_in_full_screen, json::read_bool(v));
        if (key == "hideFromCapture")
          return json::assign(p.hide_from_capture, json::read_bool(v));
        if (key == "stepAside")
          return json::assign(p.step_aside, json::read_bool(v));
        if (key == "stepAsideTipShown")
          return json::assign(p.step_aside_tip_shown, json::read_bool(v));
        if (key == "bannerCloses")
          return json::assign(p.banner_closes, read_counts(v));
        if (key == "newsRead")
          return json::assign(p.news_read, json::read_string_list(v));
        if (key == "newsNotified")
          return json::assign(p.news_notified, json::read_string_list(v));
        if (key == "newsNotifiedDay")
          return json::assign(p.news_notified_day, json::read_i64(v));
        if (key == "luckyDay")
          return json::assign(p.lucky_day, json::read_i64(v));
        if (key == "clockChime")
          return json::assign(p.clock_chime, json::read_bool(v));
        if (key == "clockAlarmOn")
          return json::assign(p.clock_alarm_on, json::read_bool(v));
        if (key == "clockAlarmAt")
          return json::assign(p.clock_alarm_at, json::read_string(v));
        // Takes whatever key is left without comparing it. A name added to the list above without
        // its own branch would land here and be read as a bool into clock_tip_shown.
        return json::assign(p.clock_tip_shown, json::read_bool(v));  // "clockTipShown"
      });
  if (!read) {
    return std::unexpected(std::move(read.error()));
  }
  return p;
}

// Writes all the shortcuts, blank ones included, in the order of Shortcuts::keys.
json::Value to_json(const Shortcuts& shortcuts) {
  json::Object out;
  for (std::size_t i = 0; i < Shortcuts::count; ++i) {
    out.push_back({std::string(Shortcuts::keys[i]), {}, json::Value(shortcuts[i])});
  }
  return out;
}

json::Value to_json(const Preferences& p) {
  // The source is a std::map, so the ids come out sorted and the saved text doesn't depend on the
  // order in which banners were closed.
  json::Object closes;
  for (const auto& [id, count] : p.banner_closes) {
    // The count is widened because std::uint8_t is in practice a character type, and it should be
    // written as a number.
    closes.push_back({id, {}, json::Value(unsigned{count})});
  }
  auto member = [](std::string_view key, json::Value value) {
    return json::Member{std::string(key), {}, std::move(value)};
  };
  // Names must be spelled exactly as read_preferences lists them, or a saved value would not find
  // its field again. Values go out as they stand; nothing here clamps or trims them.
  return json::Object{
      member("breeze", p.breeze),
      member("mouseAir", p.mouse_air),
      member("motion", to_string(p.motion)),
      member("muted", p.muted),
      member("volume", p.volume),
      member("shortcuts", to_json(p.shortcuts)),
      member("launchAtLogin", p.launch_at_login),
      member("autoUpdate", p.auto_update),
      member("newCharmAlerts", p.new_charm_alerts),
      member("shareInstallInfo", p.share_install_info),
      member("language", p.language),
      member("sizeScale", p.size_scale),
      member("cordScale", p.cord_scale),
      member("opacity", p.opacity),
      member("alwaysOnTop", p.always_on_top),
      member("hideInFullScreen", p.hide_in_full_screen),
      member("hideFromCapture", p.hide_from_capture),
      member("stepAside", p.step_aside),
      member("stepAsideTipShown", p.step_aside_tip_shown),
      member("bannerCloses", std::move(closes)),
      member("newsRead", string_list(p.news_read)),
      member("newsNotified", string_list(p.news_notified)),
      member("newsNotifiedDay", json::Value(static_cast<long long>(p.news_notified_day))),
      member("luckyDay", json::Value(static_cast<long long>(p.lucky_day))),
      member("clockChime", p.clock_chime),
      member("clockAlarmOn", p.clock_alarm_on),
      member("clockAlarmAt", p.clock_alarm_at),
      member("clockTipShown", p.clock_tip_shown),
  };
}

}  // namespace swaylet_core::settings
