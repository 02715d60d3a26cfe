#pragma once

// The limits the save commands put on what the state keeps, applied to a
// state read from its file: a file written by hand or by another program
// must not hand the application a field that no save would have stored (a
// reminder text of megabytes, a charm id no charm can have), nor make every
// later save write it again.
//
// Field by field, the rest of the state kept as read:
// - texts shown to the user (reminder texts, greeting messages, the buddy's
//   name) longer than a save keeps are cut to that many characters, trimmed;
// - any other text longer than a save could write (ids, times, dates,
//   versions, names of choices) takes its default: absent, empty, or the
//   record's default value;
// - lists and maps longer than a save keeps are cut: the first entries of
//   ordered lists, the latest of those a save appends to, and entries whose
//   key is over-long are dropped;
// - the buddy's and the greetings' bookkeeping keeps only the entries that
//   name a reminder or a time that is left.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "swaylet_core/app_state.hpp"
#include "swaylet_core/buddy_settings.hpp"

namespace swaylet_core::state_limits {

// "HH:MM" and "YYYY-MM-DD", as the saves write times and dates; a country
// is two capital letters.
inline constexpr std::size_t kTimeBytes = 5;
inline constexpr std::size_t kDateBytes = 10;
inline constexpr std::size_t kCountryBytes = 2;
// Three 32-bit numbers and two dots.
inline constexpr std::size_t kMaxVersionBytes = 32;
// Holds `state` to the limits above, in place. Own reminders: at most the
// number a save takes that are still to come on `today` (a day number), and
// as many that are past (once-reminders of an earlier day, which the buddy
// keeps a day longer), the first of each in list order; without a day every
// reminder counts as still to come.
void apply(app_state::AppState& state, std::optional<std::int64_t> today = std::nullopt);

}  // namespace swaylet_core::state_limits
