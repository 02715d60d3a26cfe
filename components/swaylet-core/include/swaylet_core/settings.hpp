#pragma once

// The user's settings: preferences with their defaults, the sanitising step
// every writer relies on, the six global shortcut accelerators, the alarm
// time reader and the motion values the overlay keeps. Plain values: nothing
// here reads a file, a clock or a system setting.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "swaylet_core/json.hpp"

namespace swaylet_core::settings {

// The preference "motion".
enum class MotionPreference { system, reduced, full };

// One accelerator per global shortcut action; the field's position is the
// action's number. A default-constructed record holds the default accelerators.
struct Shortcuts {
  static constexpr std::size_t count = 6;
  // JSON keys, in action-number order.
  static constexpr std::array<std::string_view, count> keys = {
      "toggleCharm", "performRitual", "nextCharm", "previousCharm", "addReminder", "clockAlarm"};

  std::string toggle_charm = "CommandOrControl+Alt+H";
  std::string perform_ritual = "CommandOrControl+Alt+R";
  std::string next_charm = "CommandOrControl+Alt+Right";
  std::string previous_charm = "CommandOrControl+Alt+Left";
  std::string add_reminder = "CommandOrControl+Alt+B";
  std::string clock_alarm = "CommandOrControl+Alt+T";

  // The accelerator of action number `action` (0 .. 5).
  std::string& operator[](std::size_t action);
  const std::string& operator[](std::size_t action) const;

  // Ascending action numbers whose accelerator (trimmed, ASCII letters folded)
  // equals another action's; empty accelerators never collide.
  std::vector<std::size_t> duplicates() const;

  friend bool operator==(const Shortcuts&, const Shortcuts&) = default;
};

// What the news commands keep: the ids read (the latest, each at most so
// many bytes) and the banner ids announced (the latest).
inline constexpr std::size_t kMaxNewsRead = 200;
inline constexpr std::size_t kMaxNewsReadIdBytes = 64;
inline constexpr std::size_t kMaxNewsNotified = 100;

// A default-constructed record holds the defaults.
struct Preferences {
  float breeze = 1.0f;
  bool mouse_air = true;
  MotionPreference motion = MotionPreference::system;
  bool muted = false;
  float volume = 0.8f;
  Shortcuts shortcuts;
  bool launch_at_login = true;
  bool auto_update = true;
  bool new_charm_alerts = true;
  bool share_install_info = true;
  std::string language = "system";
  float size_scale = 1.4f;
  float cord_scale = 0.5f;
  float opacity = 1.0f;
  bool always_on_top = true;
  bool hide_in_full_screen = true;
  bool hide_from_capture = true;
  bool step_aside = true;
  bool step_aside_tip_shown = false;
  std::map<std::string, std::uint8_t> banner_closes;  // ordered by bytes, as written
  std::vector<std::string> news_read;
  std::vector<std::string> news_notified;
  std::int64_t news_notified_day = 0;
  std::int64_t lucky_day = 0;
  bool clock_chime = true;
  bool clock_alarm_on = false;
  std::string clock_alarm_at = "07:00";
  bool clock_tip_shown = false;

  // A copy that every feature can apply: numbers not finite take their
  // default and are clamped into range, accelerators are trimmed, an unknown
  // language becomes "system", an alarm time that does not parse "07:00".
  Preferences sanitized() const;

  // hour × 60 + minute of `clock_alarm_at`, or none when it does not parse.
  std::optional<std::uint32_t> clock_alarm_minute() const;

  friend bool operator==(const Preferences&, const Preferences&) = default;
};

// The motion values in force in the overlay. Default-constructed: the values
// the default preferences give when the system does not ask to reduce motion.
struct MotionSettings {
  float breeze = 1.0f;
  bool mouse_air = true;
  bool reduced = false;

  friend bool operator==(const MotionSettings&, const MotionSettings&) = default;
};

// What `preferences` mean for the overlay, given whether the system asks to
// reduce motion: reduced motion stills the breeze and the cursor's air.
MotionSettings motion_settings(const Preferences& preferences, bool system_reduces_motion);

// "H:M" with blanks allowed around the text and each half, an optional "+"
// before the digits, hour ≤ 23, minute ≤ 59; written back as "HH:MM".
std::optional<std::string> parse_time_of_day(std::string_view text);

// The JSON forms, shared by the state file and the settings commands.
// Missing keys take their defaults, unknown keys are skipped, a repeated key
// or a value of the wrong type fails the whole read.
std::expected<Preferences, json::Error> read_preferences(const json::Value& value);
std::expected<Shortcuts, json::Error> read_shortcuts(const json::Value& value);
json::Value to_json(const Preferences& preferences);
json::Value to_json(const Shortcuts& shortcuts);

std::string_view to_string(MotionPreference motion);

}  // namespace swaylet_core::settings
