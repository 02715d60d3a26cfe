#pragma once

// The desk buddy's records as JSON: the state file's "buddy" object (read and
// written by app_state, its one reader) and the settings and reminders that
// the buddy's commands receive.
//
// The readers check JSON types and number ranges only, never times, dates,
// intervals or list lengths (buddy_settings.hpp checks what the user saves).
// A record key given twice, a wrong type, a number that does not fit, a
// "days" or "kind" outside its names and a missing required field fail the
// read; messages name the records "struct Buddy", "struct BuddySettings",
// "struct OwnReminder", "struct Every" and "struct BuddyLog". In the maps
// ("last", "snoozed", "unanswered", "health") a repeated key keeps its later
// value. Keys no record knows are ignored.

#include <expected>

#include "swaylet_core/buddy.hpp"
#include "swaylet_core/json.hpp"

namespace swaylet_core::buddy {

// Objects only (the state file), or also arrays of the values in field order
// (command arguments; a shorter array takes the defaults of the tail).
enum class Forms { objects, objects_and_arrays };

// The state file's "buddy" object: absent keys take the defaults (an empty
// object reads as a default `Buddy`). Inside a reminder "at" and "text" are
// required, inside "water", "stretch", "eyes" and each "health" value both
// "on" and "every".
std::expected<Buddy, json::Error> read_buddy(const json::Value& value);

// The argument "settings" of the buddy's save command: an object or an array
// in field order, every key optional; records inside may be arrays too.
std::expected<BuddySettings, json::Error> read_settings(const json::Value& value);

std::expected<OwnReminder, json::Error> read_own_reminder(const json::Value& value, Forms forms);

// The "buddy" object as the state file keeps it: settings keys first, then
// the bookkeeping; "health" and "unanswered" only when not empty; map keys in
// byte order.
json::Value to_json(const Buddy& buddy);
// The settings part alone, in the same form and order.
json::Value to_json(const BuddySettings& settings);
// {"on", "at", "text", "days"}, then "weekdays", "date", "early", "repeat",
// "until" only when set, and "kind" only for an event.
json::Value to_json(const OwnReminder& reminder);
// {"on": bool, "every": number}.
json::Value to_json(const Every& every);
// {"day", "water", "done", "streak", "streakDay"}.
json::Value to_json(const BuddyLog& log);

}  // namespace swaylet_core::buddy
