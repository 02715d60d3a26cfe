/*
 * Answers the buddy page's requests and stores what it sends, and supplies the character, clock
 * and name helpers that visits use too. Reading works from one snapshot of the state and turns it
 * into JSON without changing what is saved. Writing goes through apply_settings, whether the page
 * saves everything or one reminder is added: the settings are checked first, then installed, saved
 * to disk and shown in the tray. A refused check returns before the state is touched.
 */
#include "buddy/buddy_page.hpp"

#include <vector>

#include "app/data_url.hpp"
#include "buddy/buddy.hpp"
#include "catalogue/gallery.hpp"
#include "controller.hpp"
#include "integration/menu.hpp"
#include "swaylet_core/buddy_file.hpp"
#include "swaylet_core/buddy_settings.hpp"
#include "swaylet_core/greetings.hpp"

namespace swaylet_desktop::buddy {

namespace core = swaylet_core::buddy;
namespace builtin = swaylet_core::builtin;
namespace json = swaylet_core::json;
using json::Member;

namespace {

constexpr std::uint32_t kWaterGoal = 8;
// The most reminders listed under "coming".
constexpr std::size_t kComingToday = 5;

// The user's setting for a catalogue habit's row: the built-in habits' own
// fields for their ids, else the stored entry, else off at the catalogue's
// interval.
core::Every row_setting(const core::BuddySettings& settings, const core::HealthReminder& habit) {
  // These three ids are tested before the map, so a stored `health` entry under one of them would
  // have no effect on the row.
  if (habit.id == "water")
    return settings.water;
  if (habit.id == "break")
    return settings.stretch;
  if (habit.id == "eyes")
    return settings.eyes;
  const auto set = settings.health.find(habit.id);
  // A habit the user never set shows as off but with a usable interval, so switching it on needs
  // no further choice.
  return set != settings.health.end() ? set->second : core::Every{false, habit.every};
}

Json today_counts(const core::BuddyLog& log, std::int64_t today) {
  // The log may still hold an earlier day's counts. With today 100 and a log day of 99, water and
  // done are sent as 0, while the log itself stays unchanged.
  const bool counts_today = log.day == today;
  // Yesterday still counts, since today's part of the streak may be yet to come: with today 100, a
  // streak day of 99 keeps the streak and 98 sends 0.
  const bool streak_holds = log.streak_day >= today - 1;
  return json::Object{Member{"day", {}, today}, Member{"water", {}, counts_today ? log.water : 0u},
                      Member{"done", {}, counts_today ? log.done : 0u},
                      Member{"streak", {}, streak_holds ? log.streak : 0u},
                      Member{"streakDay", {}, log.streak_day}};
}

}  // namespace

Json to_json(const VisitClip& clip) {
  return json::Object{Member{"url", {}, clip.url},         Member{"frames", {}, clip.frames},
                      Member{"columns", {}, clip.columns}, Member{"fps", {}, clip.fps},
                      Member{"width", {}, clip.width},     Member{"height", {}, clip.height},
                      Member{"bottom", {}, clip.bottom}};
}

std::optional<VisitClip> clip_sheet_url(std::span<const builtin::CharmFile> files,
                                        const swaylet_core::manifest::BuddyClip& clip) {
  for (const builtin::CharmFile& file : files) {
    if (file.name != clip.sheet)
      continue;
    // The type comes from the name alone; the bytes are not inspected.
    const std::string_view type = file.name.ends_with(".png") ? "image/png" : "image/webp";
    return VisitClip{data_url(type, file.bytes),
                     clip.frames,
                     clip.columns,
                     clip.fps,
                     clip.width,
                     clip.height,
                     clip.bottom};
  }
  // A missing sheet is no error: as_character then goes without clips, and buddy_character_entry
  // leaves "talk" null.
  return std::nullopt;
}

bool is_character(std::string_view charm_id) {
  const auto charm = builtin::load_charm(charm_id);
  return charm && charm->manifest.buddy.has_value();
}

std::optional<Json> buddy_character_entry(std::string_view charm_id) {
  const auto charm = builtin::load_charm(charm_id);
  if (!charm)
    return std::nullopt;
  // Stays null for a charm without a buddy or without its talk sheet; the entry is returned all
  // the same.
  Json talk;
  if (charm->manifest.buddy) {
    if (const auto clip = clip_sheet_url(charm->files(), charm->manifest.buddy->talk))
      talk = to_json(*clip);
  }
  return json::Object{Member{"id", {}, std::string(charm_id)},
                      Member{"name", {}, charm->manifest.localized("en").name},
                      Member{"image", {}, gallery::artwork_uri(*charm)},
                      Member{"talk", {}, std::move(talk)}};
}

std::int64_t now_minute(controller::App& app) {
  return core::local_minute(app.options.unix_time(), app.options.utc_offset());
}

std::string person(controller::App& app) {
  return swaylet_core::greetings::first_name(app.account_name.get());
}

Json buddy_get(controller::App& app) {
  // Settings, log and coming reminders are all read from this one copy, so the parts of the reply
  // agree with each other.
  const core::Buddy state = app.shared().snapshot().buddy;
  const std::int64_t now = now_minute(app);
  const std::int64_t today = core::day_number(now);

  core::BuddySettings shown = state.settings;
  // A chosen charm that no longer loads as a character is shown as no choice. Only the copy for
  // the page is changed, so the saved choice returns if the charm does.
  if (shown.charm && !is_character(*shown.charm))
    shown.charm.reset();

  json::Array characters;
  for (const builtin::CharmEntry& character : builtin::buddy_characters()) {
    // Characters that fail to load are left out of the list instead of failing the whole reply.
    if (auto entry = buddy_character_entry(character.id))
      characters.push_back(std::move(*entry));
  }

  json::Array health;
  for (const core::HealthReminder& habit : core::health_list()) {
    health.push_back(
        json::Object{Member{"id", {}, habit.id}, Member{"emoji", {}, habit.emoji},
                     Member{"name", {}, *habit.localized(swaylet_core::i18n::Language::en).name},
                     Member{"every", {}, core::to_json(row_setting(state.settings, habit))}});
  }

  json::Array coming;
  for (const core::OwnAt& item : state.coming_today(now, kComingToday)) {
    // The index points into the own reminders of the snapshot that coming_today was asked on, so
    // it must not be used with a list read later.
    const core::OwnReminder& reminder = state.settings.own[item.index];
    coming.push_back(
        json::Object{Member{"text", {}, reminder.text}, Member{"at", {}, item.at},
                     Member{"meeting", {}, reminder.kind == core::ReminderKind::event}});
  }

  return json::Object{Member{"settings", {}, core::to_json(shown)},
                      Member{"today", {}, today_counts(state.log, today)},
                      Member{"goal", {}, kWaterGoal},
                      Member{"paused", {}, state.paused(now, app.options.unix_time())},
                      Member{"person", {}, person(app)},
                      Member{"characters", {}, std::move(characters)},
                      Member{"health", {}, std::move(health)},
                      Member{"coming", {}, std::move(coming)}};
}

std::expected<void, std::string> apply_settings(controller::App& app,
                                                core::BuddySettings settings) {
  const std::int64_t now = now_minute(app);
  // The check gets the ids of the current catalogue to judge the habit entries by.
  std::vector<std::string> habit_ids;
  for (const core::HealthReminder& habit : core::health_list())
    habit_ids.push_back(habit.id);
  // The check runs before the shared state is entered, because is_character loads charms.
  // `settings` is moved away here, so `checked` is what remains to use.
  auto checked =
      core::check_settings(std::move(settings), core::day_number(now), habit_ids, is_character);
  if (!checked)
    return std::unexpected(std::string(core::code(checked.error())));
  // Installs into the existing buddy state instead of replacing it, with the same minute the check
  // used.
  app.shared().with_state(
      [&](controller::AppState& state) { core::install(state.buddy, std::move(*checked), now); });
  // Saving and the tray refresh come after the install, so both see the new settings.
  controller::save_state(app);
  controller::refresh_tray(app);
  return {};
}

std::expected<void, std::string> add_own_reminder(controller::App& app,
                                                  core::OwnReminder reminder) {
  core::BuddySettings settings =
      app.shared().with_state([](controller::AppState& state) { return state.buddy.settings; });
  // The new reminder goes last, and the whole settings are then checked again, so a refusal can
  // also concern something other than this reminder.
  settings.own.push_back(std::move(reminder));
  return apply_settings(app, std::move(settings));
}

std::expected<Json, std::string> buddy_save(controller::App& app, core::BuddySettings settings) {
  if (auto applied = apply_settings(app, std::move(settings)); !applied)
    return std::unexpected(std::move(applied.error()));
  // Must follow a successful apply, because leave_if_off reads the on switch from the shared
  // state; after a refusal the showing visit stays.
  leave_if_off(app);
  return Json();
}

std::optional<std::string> not_water(const std::optional<std::string>& habit_id) {
  // For example "eyes" comes back as "eyes", while "water" and no id both give none.
  if (!habit_id || *habit_id == "water")
    return std::nullopt;
  return habit_id;
}

std::string health_reply(const core::HealthReminder& habit) {
  return *habit.localized(swaylet_core::i18n::Language::en).reply;
}

}  // namespace swaylet_desktop::buddy
