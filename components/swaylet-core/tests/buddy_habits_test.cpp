/*
 * Feeds hand-built JSON entries to the health reminder catalogue and checks what it keeps. The
 * `entry` helper starts from a valid habit and changes one member, so a refusal can be put down to
 * that member. `set_health_from` installs a list that `health_list` then reads back, and each call
 * replaces the list before it, so every test installs its own. The later tests cover defaults, the
 * limit of thirty, duplicate ids, translated texts and the permitted intervals.
 */
#include "swaylet_core/buddy_habits.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace buddy = swaylet_core::buddy;
namespace json = swaylet_core::json;
using swaylet_core::i18n::Language;

// A text that does not parse is reported with its source, and the default value returned instead
// keeps the test from reading an empty result.
json::Value parsed(std::string_view text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value) << text;
  return value ? *value : json::Value();
}

// A valid entry with one member replaced or added (`extra` is "key": value),
// or removed (`extra` is "-key").
json::Value entry(std::string_view id, std::string_view extra = "") {
  json::Value e = parsed(R"({"id": "", "emoji": "🍵", "name": "Tea", "question": "Tea time?",
                             "every": 30})");
  // The id is set by position, so it must stay the first member of the literal above. Setting it
  // as a value means that no id needs escaping.
  e.as_object()[0].value = json::Value(id);
  if (extra.starts_with("-")) {
    // The name after the hyphen is what goes: "-emoji" removes "emoji".
    std::erase_if(e.as_object(), [&](const json::Member& m) { return m.key == extra.substr(1); });
  } else if (!extra.empty()) {
    const json::Value member = parsed("{" + std::string(extra) + "}");
    const json::Member& m = member.as_object()[0];
    // The old member goes first, or the object would hold the key twice and be refused for that,
    // as the "key twice" case shows.
    std::erase_if(e.as_object(), [&](const json::Member& old) { return old.key == m.key; });
    e.as_object().push_back(m);
  }
  return e;
}

// Reads the ids back from the installed list, so they show both which entries were kept and in
// what order.
std::vector<std::string> accepted_ids(json::Array list) {
  buddy::set_health_from(std::move(list));
  std::vector<std::string> ids;
  for (const buddy::HealthReminder& h : buddy::health_list()) {
    ids.push_back(h.id);
  }
  return ids;
}

// A refused entry is left out without an error, so a list of one comes back empty.
bool accepted(const json::Value& value) {
  return accepted_ids({value}).size() == 1;
}

// Works on whole pieces because an emoji takes several bytes, which the fill constructor of
// std::string cannot repeat.
std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) {
    out += piece;
  }
  return out;
}

TEST(BuddyHabits, EachRuleAtAndPastItsBound) {
  struct Case {
    std::string name;
    json::Value value;
    bool accepted;
  };
  // The value is not escaped, so it must hold no quote or backslash.
  const auto text = [](std::string_view key, const std::string& value) {
    return "\"" + std::string(key) + "\": \"" + value + "\"";
  };
  // Ids are limited in bytes, 2 to 31, but names in characters: 40 cups are 160 bytes of UTF-8 and
  // still pass. U+3000, the ideographic space, counts as blank. 60.0 is refused although 60 is an
  // allowed interval, so the number has to be written as an integer. Null is refused for
  // "translations" as a whole but accepted for a text inside one.
  const std::vector<Case> cases = {
      {"id of 1 byte", entry("a"), false},
      {"id of 2 bytes", entry("ab"), true},
      {"id of 31 bytes", entry(std::string(31, 'a')), true},
      {"id of 32 bytes", entry(std::string(32, 'a')), false},
      {"id starting with a digit", entry("1tea"), false},
      {"id starting with a hyphen", entry("-tea"), false},
      {"id with a capital", entry("Tea"), false},
      {"id with an underscore", entry("green_tea"), false},
      {"id with a space", entry("green tea"), false},
      {"id of words and a digit", entry("stand-up-2"), true},
      {"name of 40 emoji", entry("tea", text("name", repeated("🍵", 40))), true},
      {"name of 41 emoji", entry("tea", text("name", repeated("🍵", 41))), false},
      {"name of spaces", entry("tea", text("name", "   ")), false},
      {"question of 140", entry("tea", text("question", std::string(140, 'q'))), true},
      {"question of 141", entry("tea", text("question", std::string(141, 'q'))), false},
      {"blank question", entry("tea", text("question", "\u3000")), false},
      {"reply of 80", entry("tea", text("reply", std::string(80, 'r'))), true},
      {"reply of 81", entry("tea", text("reply", std::string(81, 'r'))), false},
      {"done of 24", entry("tea", text("done", std::string(24, 'd'))), true},
      {"done of 25", entry("tea", text("done", std::string(25, 'd'))), false},
      {"emoji of 8", entry("tea", text("emoji", repeated("⭐", 8))), true},
      {"emoji of 9", entry("tea", text("emoji", repeated("⭐", 9))), false},
      {"empty emoji", entry("tea", text("emoji", "")), true},
      {"every 25", entry("tea", R"("every": 25)"), false},
      {"every 60.0", entry("tea", R"("every": 60.0)"), false},
      {"every -15", entry("tea", R"("every": -15)"), false},
      {"every 120", entry("tea", R"("every": 120)"), true},
      {"every 15", entry("tea", R"("every": 15)"), true},
      {"second later", entry("tea", R"("second": "later")"), false},
      {"second skip", entry("tea", R"("second": "skip")"), true},
      {"translations null", entry("tea", R"("translations": null)"), false},
      {"translation of the wrong type", entry("tea", R"("translations": {"ta": {"name": 5}})"),
       false},
      {"translation texts null", entry("tea", R"("translations": {"ta": {"name": null}})"), true},
      {"without emoji", entry("tea", "-emoji"), false},
      {"without every", entry("tea", "-every"), false},
      {"key twice", parsed(R"({"id": "tea", "id": "tea", "emoji": "", "name": "T",
                               "question": "Q", "every": 30})"),
       false},
      {"not an object", json::Value("tea"), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(accepted(c.value), c.accepted) << c.name;
  }
}

TEST(BuddyHabits, OptionalKeysTakeTheirDefaults) {
  // The unknown key "colour" does not get the entry refused; it is ignored, and the missing texts,
  // second button and translations take their defaults.
  buddy::set_health_from(json::Array{entry("tea", R"("colour": "green")")});
  const auto list = buddy::health_list();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0],
            (buddy::HealthReminder{
                "tea", "🍵", "Tea", "Tea time?", "", "", buddy::SecondButton::snooze, 30, {}}));
}

TEST(BuddyHabits, FirstThirtyAndFirstOfEachId) {
  json::Array many;
  for (int i = 0; i < 35; ++i) {
    many.push_back(entry("habit-" + std::to_string(i)));
  }
  // Of habit-0 to habit-34 the last five fall away. The size is asserted before front and back are
  // read, since both are undefined on an empty vector.
  const auto ids = accepted_ids(many);
  ASSERT_EQ(ids.size(), 30u);
  EXPECT_EQ(ids.front(), "habit-0");
  EXPECT_EQ(ids.back(), "habit-29");

  buddy::set_health_from(
      json::Array{entry("tea", R"("name": "First")"), entry("tea", R"("name": "Second")")});
  ASSERT_EQ(buddy::health_list().size(), 1u);
  EXPECT_EQ(buddy::health_list()[0].name, "First");

  // An invalid first entry does not hold its id.
  buddy::set_health_from(
      json::Array{entry("tea", R"("name": "  ")"), entry("tea", R"("name": "Second")")});
  ASSERT_EQ(buddy::health_list().size(), 1u);
  EXPECT_EQ(buddy::health_list()[0].name, "Second");

  // Rejected entries do not count towards the thirty.
  json::Array mixed = {entry("x")};
  // With the refused "x" in front, the list has 31 entries. Were "x" counted, habit-29 would be
  // lost and the size would be 29.
  for (int i = 0; i < 30; ++i) {
    mixed.push_back(entry("habit-" + std::to_string(i)));
  }
  EXPECT_EQ(accepted_ids(mixed).size(), 30u);

  // No list at all clears the one installed before.
  buddy::set_health_from(std::nullopt);
  EXPECT_TRUE(buddy::health_list().empty());
}

TEST(BuddyHabits, TranslationsAndTheirFallbacks) {
  // A blank or null text falls back to the entry's own, and " Sip " is trimmed. Language keys are
  // case-sensitive: "EN" does not supply the English name, which stays "Tea".
  buddy::set_health_from(json::Array{
      entry("tea", R"("translations": {"en": {"name": "   ", "reply": " Sip ", "done": null},
                                  "ta": {"question": " Theneer? "},
                                  "EN": {"name": "Shouted"}})")});
  const buddy::HealthReminder habit = buddy::health_list().at(0);
  const auto english = habit.localized(Language::en);
  EXPECT_EQ(english, (buddy::HealthText{"Tea", "Tea time?", "Sip", ""}));
  const auto tamil = habit.localized(Language::ta);
  EXPECT_EQ(tamil, (buddy::HealthText{"Tea", "Theneer?", "", ""}));
  // A language without a translation gets the entry's own texts throughout.
  EXPECT_EQ(habit.localized(Language::ms), (buddy::HealthText{"Tea", "Tea time?", "", ""}));
}

TEST(BuddyHabits, AllowedIntervals) {
  // The whole range is swept, so a value let in by mistake, such as 0 or 240, fails as surely as
  // one left out.
  for (std::uint32_t minutes = 0; minutes <= 240; ++minutes) {
    const bool allowed = minutes == 15 || minutes == 20 || minutes == 30 || minutes == 45 ||
                         minutes == 60 || minutes == 90 || minutes == 120;
    EXPECT_EQ(buddy::allowed_every(minutes), allowed) << minutes;
  }
  EXPECT_FALSE(buddy::bad_health_interval({}));
  EXPECT_FALSE(buddy::bad_health_interval({{"tea", {true, 30}}, {"nap", {false, 120}}}));
  // The interval of a habit that is switched off is checked too: nap is off, and its 25 still
  // makes the map bad.
  EXPECT_TRUE(buddy::bad_health_interval({{"tea", {true, 30}}, {"nap", {false, 25}}}));
}

}  // namespace
