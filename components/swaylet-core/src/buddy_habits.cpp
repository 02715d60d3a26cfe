/*
 * Keeps the list of health reminders on offer and answers questions about it. set_health_from
 * takes a JSON list, reads each entry, drops those that do not parse or break the limits, and puts
 * the result in a registry in one step; health_list hands out copies of it. A bad entry costs only
 * itself, never the whole list. The interval check is shared with the settings code, so habits and
 * settings accept the same intervals.
 */
#include "swaylet_core/buddy_habits.hpp"

#include <algorithm>
#include <array>

#include "record_read.hpp"
#include "swaylet_core/json_read.hpp"
#include "swaylet_core/registry.hpp"
#include "swaylet_core/text.hpp"

namespace swaylet_core::buddy {

namespace {

using detail::Done;

// The only intervals accepted, matched exactly: 30 passes, 25 does not, and neither does 0.
constexpr std::array<std::uint32_t, 7> kIntervals = {15, 20, 30, 45, 60, 90, 120};
// Indexed by the numeric value of SecondButton, so both must keep the same order.
constexpr std::array<std::string_view, 2> kSecondNames = {"snooze", "skip"};

// A static inside the function is built on first use, so the registry exists even when another
// file's static initialisation asks for it.
Registry<std::vector<HealthReminder>>& registry() {
  static Registry<std::vector<HealthReminder>> habits;
  return habits;
}

std::expected<std::optional<std::string>, json::Error> optional_text(const json::Value& v) {
  return json::read_optional<std::string>(v, json::read_string);
}

// No member is required, so a translation may cover just some of the texts; the rest stay unset
// and localized falls back to the habit's own.
std::expected<HealthText, json::Error> read_text(const json::Value& value) {
  HealthText t;
  json::ObjectFields fields("struct HealthText", {"name", "question", "reply", "done"},
                            json::UnknownKeys::skip);
  auto walked = fields.read(value, [&](std::string_view key, const json::Value& v) -> Done {
    if (key == "name")
      return json::assign(t.name, optional_text(v));
    if (key == "question")
      return json::assign(t.question, optional_text(v));
    if (key == "reply")
      return json::assign(t.reply, optional_text(v));
    return json::assign(t.done, optional_text(v));
  });
  if (!walked)
    return std::unexpected(std::move(walked.error()));
  return t;
}

std::expected<HealthReminder, json::Error> read_habit(const json::Value& value) {
  HealthReminder h;
  json::ObjectFields fields(
      "struct HealthReminder",
      {"id", "emoji", "name", "question", "reply", "done", "second", "every", "translations"},
      json::UnknownKeys::skip);
  auto walked = fields.read(value, [&](std::string_view key, const json::Value& v) -> Done {
    if (key == "id")
      return json::assign(h.id, json::read_string(v));
    if (key == "emoji")
      return json::assign(h.emoji, json::read_string(v));
    if (key == "name")
      return json::assign(h.name, json::read_string(v));
    if (key == "question")
      return json::assign(h.question, json::read_string(v));
    if (key == "reply")
      return json::assign(h.reply, json::read_string(v));
    if (key == "done")
      return json::assign(h.done, json::read_string(v));
    if (key == "second") {
      auto index = json::read_variant(v, kSecondNames);
      if (!index)
        return std::unexpected(std::move(index.error()));
      h.second = static_cast<SecondButton>(*index);
      return {};
    }
    if (key == "every")
      return json::assign(h.every, json::read_u32(v));
    return json::assign(h.translations, detail::read_map<HealthText>(v, read_text));
  });
  if (!walked)
    return std::unexpected(std::move(walked.error()));
  // "reply", "done", "second" and "translations" may be absent. Presence is all that is asked
  // here, so an empty "emoji" passes; content is left to acceptable.
  if (auto r = fields.require({"id", "emoji", "name", "question", "every"}); !r)
    return std::unexpected(std::move(r.error()));
  return h;
}

// 2 to 31 bytes of lower-case ASCII letters, digits and "-", starting with a
// letter.
bool valid_id(std::string_view id) {
  const auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
  if (id.size() < 2 || id.size() > 31 || !lower(id.front())) {
    return false;
  }
  return std::all_of(id.begin(), id.end(),
                     [&](char c) { return lower(c) || (c >= '0' && c <= '9') || c == '-'; });
}

// Name and question must hold visible text, while reply, done and emoji may be empty. Lengths are
// measured with text::count_chars, not as byte sizes. Translated texts are not measured here, so a
// long translation does not exclude its habit.
bool acceptable(const HealthReminder& h) {
  return valid_id(h.id) && !text::is_blank(h.name) && !text::is_blank(h.question) &&
         text::count_chars(h.name) <= 40 && text::count_chars(h.question) <= 140 &&
         text::count_chars(h.reply) <= 80 && text::count_chars(h.done) <= 24 &&
         text::count_chars(h.emoji) <= 8 && allowed_every(h.every);
}

// A blank translation counts as none. A translation is trimmed before use, but the habit's own
// text is returned unchanged.
std::string chosen(const std::optional<std::string>& translated, const std::string& own) {
  if (translated && !text::is_blank(*translated)) {
    return std::string(text::trim(*translated));
  }
  return own;
}

}  // namespace

bool allowed_every(std::uint32_t minutes) {
  return std::find(kIntervals.begin(), kIntervals.end(), minutes) != kIntervals.end();
}

// An entry counts even when it is switched off, because only its interval is looked at. An empty
// map gives false.
bool bad_health_interval(const std::map<std::string, Every>& health) {
  return std::any_of(health.begin(), health.end(),
                     [](const auto& entry) { return !allowed_every(entry.second.every); });
}

// Each text falls back by itself, so one result can mix a translated name with an untranslated
// question. All four optionals are set in the result, though reply and done may hold empty
// strings.
HealthText HealthReminder::localized(i18n::Language language) const {
  const auto found = translations.find(std::string(i18n::code(language)));
  const HealthText none;
  const HealthText& t = found == translations.end() ? none : found->second;
  return {chosen(t.name, name), chosen(t.question, question), chosen(t.reply, reply),
          chosen(t.done, done)};
}

// Replaces the whole list; without a list, or with an empty one, no habits remain.
void set_health_from(const std::optional<json::Array>& list) {
  std::vector<HealthReminder> accepted;
  if (list) {
    for (const json::Value& value : *list) {
      auto habit = read_habit(value);
      if (!habit || !acceptable(*habit)) {
        continue;
      }
      // The first accepted habit keeps its id and later ones with the same id are dropped. An
      // entry refused above does not reserve its id, so a valid one further down can still take
      // it.
      const bool repeated = std::any_of(accepted.begin(), accepted.end(),
                                        [&](const HealthReminder& h) { return h.id == habit->id; });
      if (repeated || accepted.size() >= kMaxHabits) {
        continue;
      }
      accepted.push_back(std::move(*habit));
    }
  }
  registry().replace(std::move(accepted));
}

std::vector<HealthReminder> health_list() {
  return registry().copy();
}

}  // namespace swaylet_core::buddy
