#pragma once

// The festival calendar: the catalogue's festivals as one process-wide list,
// the date reader that other catalogue dates share, the festivals still to
// come for a country, and the wording of a festival's bubble. Nothing here
// reads a clock: callers pass today as a local day number.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "swaylet_core/i18n.hpp"
#include "swaylet_core/json.hpp"

namespace swaylet_core::festivals {

// A festival's texts in one interface language; an empty (or blank) text
// stands for the festival's own.
struct FestivalText {
  std::string name;
  std::string greeting;
  std::string wish;
  std::string note;

  friend bool operator==(const FestivalText&, const FestivalText&) = default;
};

struct Festival {
  std::string id;
  std::string name;
  std::string emoji;
  std::string date;  // YYYY-MM-DD
  // Two-letter codes of the countries that celebrate it; empty: every country.
  std::vector<std::string> countries;
  // The line on the day; "{name}" stands for the user's first name.
  std::string greeting;
  std::string wish;  // the second line on the day
  std::string note;  // the second line on the days before
  // By language code ("en", "ta", "hi", "ms"); other keys are kept unused.
  std::map<std::string, FestivalText> translations;

  // One catalogue entry: an object with "id", "name" and "date" and the
  // other keys optional, every value of its own JSON type, every rule of the
  // calendar kept. None for anything else; nothing records why.
  static std::optional<Festival> from_value(const json::Value& value);

  // day_of(date), or the smallest 64-bit number when the date does not read
  // (never for a festival of the list).
  std::int64_t day() const;
  // The translation's name for the language when not blank, else the
  // festival's name; trimmed either way.
  std::string title(i18n::Language language) const;

  friend bool operator==(const Festival&, const Festival&) = default;
};

// The days since 1970-01-01 of a "YYYY-MM-DD" text that names a real calendar
// date in the proleptic Gregorian calendar (surrounding white space ignored;
// each piece may begin with one '+', "2024-+4-+5"); none for anything else.
std::optional<std::int64_t> day_of(std::string_view text);

// Replaces the calendar by the valid festivals of the catalogue's list: the
// first of each id, in date order (same dates in catalogue order), the 300
// earliest.
void set_from(const json::Array& entries);
// A copy of the calendar; empty before the first catalogue.
std::vector<Festival> all();
// Changes with every set_from: what was worked out from all() holds while
// this stays the same.
std::uint64_t generation();

struct Upcoming {
  Festival festival;
  std::int64_t days = 0;  // 0 today, 1 tomorrow

  friend bool operator==(const Upcoming&, const Upcoming&) = default;
};

// The festivals of `list`, in its order, that the country celebrates (an
// empty country or an empty `countries` lets one through; codes compare
// exactly) and that fall on `today` or later, at most `limit` days ahead when
// a limit is given.
std::vector<Upcoming> upcoming(const std::vector<Festival>& list, std::string_view country,
                               std::int64_t today, std::optional<std::uint32_t> limit);

// The festival bubble's two texts.
struct Words {
  std::string line;
  std::string note;

  friend bool operator==(const Words&, const Words&) = default;
};

// The wish on the day (days 0 or less), by name when `first_name` is not
// empty, or the countdown before it; the catalogue's texts win over the
// built-in ones and the language's translation over the festival's own.
// `pick` chooses among the built-in countdown notes.
Words words(const Festival& festival, std::int64_t days, i18n::Language language,
            std::string_view first_name, std::uint32_t pick);

}  // namespace swaylet_core::festivals
