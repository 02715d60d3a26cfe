/*
 * Holds the festival calendar and produces the words shown on a festival or in the days before it.
 * JSON entries are read for shape, checked against the calendar's rules, sorted by date and stored
 * as one list in a shared registry. Callers pass a list back in to find which festivals lie ahead
 * for a country and a day, then turn a festival and its day count into a line and a note. Texts
 * come from the translation first, then the festival itself, and last the built-in texts.
 */
#include "swaylet_core/festivals.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <set>
#include <utility>

#include "record_read.hpp"
#include "swaylet_core/json_read.hpp"
#include "swaylet_core/manifest.hpp"
#include "swaylet_core/numeric.hpp"
#include "swaylet_core/regions.hpp"
#include "swaylet_core/registry.hpp"
#include "swaylet_core/text.hpp"

namespace swaylet_core::festivals {

namespace {

constexpr std::size_t kMaxFestivals = 300;
// The text limits count characters, not bytes, so scripts that need several bytes a character get
// the same room.
constexpr std::size_t kMaxNameChars = 40;
constexpr std::size_t kMaxEmojiChars = 8;
constexpr std::size_t kMaxCountries = 60;
constexpr std::size_t kMaxLineChars = 140;
constexpr std::size_t kMaxTranslations = 20;

Registry<std::vector<Festival>>& calendar() {
  static Registry<std::vector<Festival>> list;
  return list;
}

using detail::Done;

std::expected<FestivalText, json::Error> read_text(const json::Value& value) {
  FestivalText out;
  json::ObjectFields fields("struct FestivalText", {"name", "greeting", "wish", "note"},
                            json::UnknownKeys::skip);
  auto read = fields.read(value, [&](std::string_view key, const json::Value& v) -> Done {
    if (key == "name")
      return json::assign(out.name, json::read_string(v));
    if (key == "greeting")
      return json::assign(out.greeting, json::read_string(v));
    if (key == "wish")
      return json::assign(out.wish, json::read_string(v));
    return json::assign(out.note, json::read_string(v));  // "note"
  });
  if (!read) {
    return std::unexpected(std::move(read.error()));
  }
  return out;
}

std::expected<Festival, json::Error> read_festival(const json::Value& value) {
  Festival out;
  // Checks shape and required keys; the limits on content are left to valid.
  json::ObjectFields fields(
      "struct Festival",
      {"id", "name", "emoji", "date", "countries", "greeting", "wish", "note", "translations"},
      json::UnknownKeys::skip);
  auto read = fields.read(value, [&](std::string_view key, const json::Value& v) -> Done {
    if (key == "countries")
      return json::assign(out.countries, json::read_string_list(v));
    if (key == "translations") {
      return json::assign(out.translations, detail::read_map<FestivalText>(v, read_text));
    }
    // The remaining keys hold plain strings, so a pointer to member picks the target and one read
    // serves them. Unknown keys are skipped earlier, which leaves "note" for the last branch.
    std::string Festival::*field = key == "id"         ? &Festival::id
                                   : key == "name"     ? &Festival::name
                                   : key == "emoji"    ? &Festival::emoji
                                   : key == "date"     ? &Festival::date
                                   : key == "greeting" ? &Festival::greeting
                                   : key == "wish"     ? &Festival::wish
                                                       : &Festival::note;
    return json::assign(out.*field, json::read_string(v));
  });
  if (!read) {
    return std::unexpected(std::move(read.error()));
  }
  if (auto required = fields.require({"id", "name", "date"}); !required) {
    return std::unexpected(std::move(required.error()));
  }
  return out;
}

bool within(std::string_view text, std::size_t limit) {
  return text::count_chars(text) <= limit;
}

// The one placeholder a greeting may hold is "{name}", any number of times.
bool greeting_ok(std::string_view greeting) {
  if (!within(greeting, kMaxLineChars)) {
    return false;
  }
  for (std::size_t at = greeting.find('{'); at != std::string_view::npos;
       at = greeting.find('{', at + 1)) {
    // Five characters after the brace must read "name}", so "{Name}" fails, and so does a brace at
    // the very end, where substr gives an empty view. A lone "}" is not looked at.
    if (greeting.substr(at + 1, 5) != "name}") {
      return false;
    }
  }
  return true;
}

bool translation_ok(const FestivalText& t) {
  return within(t.name, kMaxNameChars) && greeting_ok(t.greeting) &&
         within(t.wish, kMaxLineChars) && within(t.note, kMaxLineChars);
}

// The calendar's rules in their order.
bool valid(const Festival& f) {
  // Id, name and date must hold real content, while emoji, greeting, wish and note may be empty.
  // Checking the date here means the sort in set_from has a real day for each entry.
  return manifest::is_valid_id(f.id) && !text::is_blank(f.name) && within(f.name, kMaxNameChars) &&
         within(f.emoji, kMaxEmojiChars) && day_of(f.date).has_value() &&
         f.countries.size() <= kMaxCountries &&
         std::all_of(f.countries.begin(), f.countries.end(), regions::is_country_code) &&
         greeting_ok(f.greeting) && within(f.wish, kMaxLineChars) &&
         within(f.note, kMaxLineChars) && f.translations.size() <= kMaxTranslations &&
         std::all_of(f.translations.begin(), f.translations.end(),
                     [](const auto& entry) { return translation_ok(entry.second); });
}

// A catalogue or translated text as used: trimmed, none when blank.
std::optional<std::string_view> present(std::string_view text) {
  // The view points into the text passed in, so that string must outlive the result.
  const std::string_view t = text::trim(text);
  if (t.empty()) {
    return std::nullopt;
  }
  return t;
}

// The translation's text when present, else the festival's own.
std::optional<std::string_view> chosen(const FestivalText* translation,
                                       std::string FestivalText::*translated,
                                       const std::string& own) {
  // The pointer to member selects which text is wanted. A missing translation and a blank one are
  // treated alike, so a partly filled translation still falls back text by text.
  if (translation) {
    if (auto t = present(translation->*translated)) {
      return t;
    }
  }
  return present(own);
}

void remove_all(std::string& text, std::string_view piece) {
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at)) {
    text.erase(at, piece.size());
  }
}

void replace_all(std::string& text, std::string_view piece, std::string_view with) {
  // The search resumes after the inserted text. A first name that itself contains "{name}" is thus
  // not expanded again, which would keep the loop from ending.
  for (std::size_t at = text.find(piece); at != std::string::npos;
       at = text.find(piece, at + with.size())) {
    text.replace(at, piece.size(), with);
  }
}

}  // namespace

std::optional<std::int64_t> day_of(std::string_view text) {
  const std::string_view t = text::trim(text);
  // Requires the exact YYYY-MM-DD layout after trimming, which makes the fixed substr positions
  // below valid.
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') {
    return std::nullopt;
  }
  const auto year = read_decimal(t.substr(0, 4));
  const auto month = read_decimal(t.substr(5, 2));
  const auto day = read_decimal(t.substr(8, 2));
  if (!year || !month || !day) {
    return std::nullopt;
  }
  const std::chrono::year_month_day date{std::chrono::year{static_cast<int>(*year)},
                                         std::chrono::month{static_cast<unsigned>(*month)},
                                         std::chrono::day{static_cast<unsigned>(*day)}};
  // Rejects dates that do not exist: 2023-02-29 fails, while 2024-02-29 passes.
  if (!date.ok()) {
    return std::nullopt;
  }
  // Counts days from 1970-01-01, so "1970-01-02" gives 1 and earlier dates are negative.
  return std::chrono::sys_days{date}.time_since_epoch().count();
}

std::optional<Festival> Festival::from_value(const json::Value& value) {
  auto festival = read_festival(value);
  // A misshapen entry and one that breaks a rule give the same empty result, and the reason is not
  // passed on.
  if (!festival || !valid(*festival)) {
    return std::nullopt;
  }
  return std::move(*festival);
}

std::int64_t Festival::day() const {
  // An unreadable date sorts before every real one. Festivals made by from_value do not get here
  // with such a date, but the fields can also be filled directly.
  return day_of(date).value_or(std::numeric_limits<std::int64_t>::min());
}

std::string Festival::title(i18n::Language language) const {
  const auto translation = translations.find(std::string(i18n::code(language)));
  if (translation != translations.end()) {
    // A blank translated name does not count, so the title falls back to the festival's own name.
    if (auto name_there = present(translation->second.name)) {
      return std::string(*name_there);
    }
  }
  return std::string(text::trim(name));
}

void set_from(const json::Array& entries) {
  std::vector<Festival> list;
  std::set<std::string, std::less<>> ids;
  for (const json::Value& entry : entries) {
    auto festival = Festival::from_value(entry);
    // The first valid entry with an id wins. The order of the two tests matters: a rejected entry
    // does not claim its id, so a later good one can still use it.
    if (festival && ids.insert(festival->id).second) {
      list.push_back(std::move(*festival));
    }
  }
  // Festivals on the same day keep the order in which they were given.
  std::stable_sort(list.begin(), list.end(),
                   [](const Festival& a, const Festival& b) { return a.day() < b.day(); });
  // Cutting after the sort drops the latest dates. Cutting before it would drop whichever entries
  // came last in the input.
  if (list.size() > kMaxFestivals) {
    list.resize(kMaxFestivals);
  }
  calendar().replace(std::move(list));
}

std::vector<Festival> all() {
  return calendar().copy();
}

std::uint64_t generation() {
  return calendar().generation();
}

std::vector<Upcoming> upcoming(const std::vector<Festival>& list, std::string_view country,
                               std::int64_t today, std::optional<std::uint32_t> limit) {
  std::vector<Upcoming> out;
  for (const Festival& festival : list) {
    // An empty country turns the filter off, and a festival that lists no countries is kept for
    // any country.
    if (!country.empty() && !festival.countries.empty() &&
        std::find(festival.countries.begin(), festival.countries.end(), country) ==
            festival.countries.end()) {
      continue;
    }
    // A date that does not read would count from the smallest day number,
    // which no subtraction may start from: such a festival is no festival.
    const std::optional<std::int64_t> day = day_of(festival.date);
    std::int64_t days = 0;
    if (!day || __builtin_sub_overflow(*day, today, &days)) {
      continue;
    }
    // Past festivals are dropped and the limit is inclusive: with day 20007, today 20000 and a
    // limit of 7, days is 7 and the festival stays. No limit keeps everything from today on.
    if (days < 0 || (limit && days > static_cast<std::int64_t>(*limit))) {
      continue;
    }
    out.push_back({festival, days});
  }
  return out;
}

Words words(const Festival& festival, std::int64_t days, i18n::Language language,
            std::string_view first_name, std::uint32_t pick) {
  // Kept in a named string because the argument pairs below hold views into it.
  const std::string title = festival.title(language);
  const auto found = festival.translations.find(std::string(i18n::code(language)));
  // Points into the festival's own map, so nothing is copied and the festival must stay alive
  // during the call.
  const FestivalText* translation = found == festival.translations.end() ? nullptr : &found->second;
  Words out;
  // A negative count is worded like today; upcoming itself does not return one.
  if (days <= 0) {
    if (auto greeting = chosen(translation, &FestivalText::greeting, festival.greeting)) {
      out.line = std::string(*greeting);
      if (!first_name.empty()) {
        replace_all(out.line, "{name}", first_name);
      } else {
        // The longest form goes first: "Happy day, {name}!" becomes "Happy day!". Removing the
        // bare "{name}" first would leave the comma and space behind.
        remove_all(out.line, ", {name}");
        remove_all(out.line, " {name}");
        remove_all(out.line, "{name}");
      }
    } else if (!first_name.empty()) {
      const std::pair<std::string_view, std::string_view> args[] = {{"festival", title},
                                                                    {"name", first_name}};
      out.line = i18n::format(language, "fest.today", args);
    } else {
      const std::pair<std::string_view, std::string_view> args[] = {{"festival", title}};
      out.line = i18n::format(language, "fest.todayAnon", args);
    }
    const auto wish = chosen(translation, &FestivalText::wish, festival.wish);
    out.note = wish ? std::string(*wish) : i18n::text(language, "fest.wish");
  } else {
    // Must be a named variable: the pair below stores a view, and a temporary string would be gone
    // before format reads it.
    const std::string count = std::to_string(days);
    const std::pair<std::string_view, std::string_view> args[] = {{"festival", title},
                                                                  {"count", count}};
    // One and seven days have their own wording; other counts, such as 6 or 8, share the general
    // line.
    const std::string_view key = days == 1   ? "fest.tomorrow"
                                 : days == 7 ? "fest.week"
                                             : "fest.days";
    out.line = i18n::format(language, key, args);
    const auto note = chosen(translation, &FestivalText::note, festival.note);
    // Maps any pick onto the texts numbered 1 to 4: a pick of 6 gives 6 % 4 + 1 = 3, so
    // "fest.soon.3". The same pick gives the same text.
    out.note = note ? std::string(*note)
                    : i18n::text(language, "fest.soon." + std::to_string(pick % 4 + 1));
  }
  // Added last, so it follows the finished line whichever branch wrote it; a blank emoji adds no
  // trailing space.
  if (auto emoji = present(festival.emoji)) {
    out.line += ' ';
    out.line += *emoji;
  }
  return out;
}

}  // namespace swaylet_core::festivals
