#pragma once

// The desk buddy's page in the main window: what "buddy_get" answers (the
// settings, today's counts, the characters, the habits and the reminders
// still to come) and what "buddy_save" stores, with the pieces the buddy's
// visits share: character entries, clip sheets as data URLs and the habit
// texts of the answers.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "swaylet_core/buddy.hpp"
#include "swaylet_core/buddy_habits.hpp"
#include "swaylet_core/builtin.hpp"
#include "swaylet_core/json.hpp"
#include "swaylet_core/manifest.hpp"

namespace swaylet_desktop::controller {
class App;
}

namespace swaylet_desktop::buddy {

using Json = swaylet_core::json::Value;

// One sprite sheet as a web view shows it without file access.
struct VisitClip {
  std::string url;  // "data:image/png;base64,…" or "data:image/webp;base64,…"
  std::uint32_t frames = 0;
  std::uint32_t columns = 0;
  float fps = 0.0f;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t bottom = 0;

  friend bool operator==(const VisitClip&, const VisitClip&) = default;
};

// {"url", "frames", "columns", "fps", "width", "height", "bottom"}.
Json to_json(const VisitClip& clip);

// The clip's sheet from the charm's files (the first of that exact name),
// typed "png" for a name ending ".png" and "webp" otherwise; none when the
// charm has no such file.
std::optional<VisitClip> clip_sheet_url(std::span<const swaylet_core::builtin::CharmFile> files,
                                        const swaylet_core::manifest::BuddyClip& clip);

// Whether the charm loads and carries a buddy character.
bool is_character(std::string_view charm_id);

// {"id", "name" (English), "image" (the charm's picture), "talk" (its talk
// clip, or null)}; none when the charm does not load.
std::optional<Json> buddy_character_entry(std::string_view charm_id);

// The local minute now by the application's clock.
std::int64_t now_minute(controller::App& app);

// The first word of the user's name, at most 24 characters; empty without one.
std::string person(controller::App& app);

// The reply of "buddy_get" at this moment.
Json buddy_get(controller::App& app);

// Checks the settings, installs them with the bookkeeping carried over,
// saves and refreshes the menus; the refusal's code when a check fails, and
// then nothing is changed.
std::expected<void, std::string> apply_settings(controller::App& app,
                                                swaylet_core::buddy::BuddySettings settings);

// The saved settings with `reminder` added to the own ones, through
// apply_settings: the refusal's code, and then nothing is changed.
std::expected<void, std::string> add_own_reminder(controller::App& app,
                                                  swaylet_core::buddy::OwnReminder reminder);

// "buddy_save": apply_settings, then the visit goes if the buddy was
// switched off; null or the code.
std::expected<Json, std::string> buddy_save(controller::App& app,
                                            swaylet_core::buddy::BuddySettings settings);

// The habit id to look a catalogue habit up by for an answer's reply: none
// for none and for "water", whose reply is always the built-in one.
std::optional<std::string> not_water(const std::optional<std::string>& habit_id);

// The habit's reply in English; empty when it has none.
std::string health_reply(const swaylet_core::buddy::HealthReminder& habit);

}  // namespace swaylet_desktop::buddy
