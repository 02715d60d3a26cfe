/*
 * Tests the text catalogues and the reading of locale names. The first tests inspect the embedded
 * catalogues of the four languages, so an edit to one of those can fail them. The fallback and
 * formatting rules are tested on small catalogues built here, which keeps them independent of the
 * real wording. The locale tests map names such as ta_IN to a language and to a country, each by
 * its own function.
 */
#include "swaylet_core/i18n.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "swaylet_core/regions.hpp"

namespace {

namespace i18n = swaylet_core::i18n;
using i18n::Language;

// Returns a set, so a translation may reorder or repeat placeholders and still match the English
// text.
std::set<std::string> placeholders(const std::string& text) {
  // Static, so the pattern is compiled once and not for each text.
  static const std::regex pattern(R"(\{[A-Za-z0-9_]+\})");
  std::set<std::string> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
       it != std::sregex_iterator(); ++it) {
    out.insert(it->str());
  }
  return out;
}

TEST(Catalogues, TheFourShareKeysPlaceholdersAndPluralPairs) {
  const auto& english = i18n::catalogues().table(Language::en);
  // An empty English table would leave the loop over its keys with nothing to check, so the test
  // stops here.
  ASSERT_FALSE(english.empty()) << "the English catalogue did not parse";
  for (const Language language : i18n::kLanguages) {
    const auto& table = i18n::catalogues().table(language);
    const std::string code(i18n::code(language));
    EXPECT_EQ(table.size(), english.size()) << code;
    // First direction: each English key must exist in the other table, with a text and the same
    // placeholders.
    for (const auto& [key, text] : english) {
      const auto found = table.find(key);
      // Must stop the test, because the next lines dereference the iterator.
      ASSERT_NE(found, table.end()) << code << " lacks " << key;
      EXPECT_FALSE(found->second.empty()) << code << " " << key;
      EXPECT_EQ(placeholders(found->second), placeholders(text)) << code << " " << key;
    }
    // Second direction: this names the surplus keys, where the size comparison above just tells
    // that the counts differ.
    for (const auto& [key, text] : table) {
      EXPECT_TRUE(english.contains(key)) << code << " has a key English lacks: " << key;
      // Tries both halves of a plural pair, so a missing half is found from whichever one is
      // present.
      for (const auto& [suffix, partner] : {std::pair{"_one", "_other"}, {"_other", "_one"}}) {
        const std::string_view s(suffix);
        if (key.ends_with(s)) {
          // For "tag.days_one" this drops the four characters of the suffix and gives
          // "tag.days_other".
          const std::string other = key.substr(0, key.size() - s.size()) + partner;
          EXPECT_TRUE(table.contains(other)) << code << " " << key << " without " << other;
          EXPECT_TRUE(placeholders(text).contains("{count}")) << code << " " << key;
        }
      }
    }
  }
}

TEST(Catalogues, CarryTheCountedTextsAndTheLanguageNames) {
  for (const char* base :
       {"notify.newCharms", "timer.charms", "create.mineCount", "greet.fest.before",
        "greet.fest.in", "tag.days", "fun.flames.left", "buddy.page.streak"}) {
    EXPECT_TRUE(i18n::lookup(Language::en, std::string(base) + "_one")) << base;
    EXPECT_TRUE(i18n::lookup(Language::en, std::string(base) + "_other")) << base;
  }
  // Each name is written in its own language. A missing entry would fall back to "English" and
  // fail for the other three.
  const std::pair<Language, const char*> names[] = {{Language::en, "English"},
                                                    {Language::ta, "தமிழ்"},
                                                    {Language::hi, "हिन्दी"},
                                                    {Language::ms, "Bahasa Melayu"}};
  for (const auto& [language, name] : names) {
    EXPECT_EQ(i18n::text(language, "language.name"), name);
  }
}

TEST(Catalogues, EmbeddedTextsResolveWithPluralsAndPlaceholders) {
  // A count of 1 picks the _one text, while 0 goes with _other.
  EXPECT_EQ(i18n::plural(Language::en, "tag.days", 1), "1 day");
  EXPECT_EQ(i18n::plural(Language::en, "tag.days", 0), "0 days");
  EXPECT_EQ(i18n::plural(Language::en, "notify.newCharms", 3), "3 new charms");
  // The largest 64-bit unsigned count must print in full, without turning negative.
  EXPECT_EQ(i18n::plural(Language::en, "notify.newCharms", 18446744073709551615u),
            "18446744073709551615 new charms");
  // An unknown key comes back with the plural suffix attached, since that is the key that was
  // looked up.
  EXPECT_EQ(i18n::plural(Language::en, "no.such", 1), "no.such_one");
  const std::pair<std::string_view, std::string_view> version[] = {{"version", "0.2.0"}};
  EXPECT_EQ(i18n::format(Language::en, "notify.updated", version), "Swaylet was updated to 0.2.0");
  // text falls back to the key itself; lookup tells a missing key apart by returning no value.
  EXPECT_EQ(i18n::text(Language::ta, "no.such.key"), "no.such.key");
  EXPECT_EQ(i18n::lookup(Language::ta, "no.such.key"), std::nullopt);
}

// A small set of catalogues that shows each fallback.
i18n::Catalogues fixture() {
  // The order is English, Tamil, Hindi, Malay. The js delimiter is needed because texts such as
  // "both (en)" contain a closing parenthesis and a quote, which would end a plain raw string.
  // Tamil lacks n_one on purpose, for the plural fallback.
  static const std::string_view texts[4] = {
      R"js({"only.en": "English only", "both": "both (en)", "empty.ta": "from English",
          "empty.en": "", "a.b": "{a} and {b}", "n_one": "{count} thing",
          "n_other": "{count} things"})js",
      R"js(  {"both": "both (ta)", "empty.ta": "", "n_other": "{count} பொருட்கள்"})js",
      R"js({"both": "both (hi)", "both": "later wins"})js",
      R"js({"both": 1})js",
  };
  return i18n::Catalogues(std::span<const std::string_view, 4>(texts));
}

TEST(Catalogues, FallBackToEnglishThenToTheKey) {
  const i18n::Catalogues c = fixture();
  struct Case {
    Language language;
    const char* key;
    const char* text;
    bool found;
  };
  // An empty Tamil text counts as missing and gives way to English, but an empty English text is
  // returned and counts as found. Of two equal keys in one catalogue the later wins.
  const Case cases[] = {
      {Language::ta, "only.en", "English only", true},
      {Language::ta, "both", "both (ta)", true},
      {Language::ta, "empty.ta", "from English", true},
      {Language::ta, "empty.en", "", true},
      {Language::en, "empty.en", "", true},
      {Language::ta, "nowhere", "nowhere", false},
      {Language::hi, "both", "later wins", true},
      // A catalogue that is not all texts counts as empty.
      {Language::ms, "both", "both (en)", true},
  };
  for (const Case& x : cases) {
    EXPECT_EQ(c.text(x.language, x.key), x.text) << x.key;
    EXPECT_EQ(c.lookup(x.language, x.key).has_value(), x.found) << x.key;
  }
  // Confirms that "both (en)" above came through the fallback: the number in the Malay catalogue
  // emptied its whole table.
  EXPECT_TRUE(c.table(Language::ms).empty());
}

TEST(Catalogues, CataloguesThatAreNotObjectsOfTextsAreEmpty) {
  for (const std::string_view bad :
       {"", "[1]", R"({"a": "x"} trailing)", R"({"a": null})", "\xEF\xBB\xBF{}", "{\"a\": \"x\""}) {
    // The bad text takes the English place, so no other catalogue can supply "a" and the key
    // itself must come back.
    const std::string_view texts[4] = {bad, "{}", "{}", "{}"};
    const i18n::Catalogues c{std::span<const std::string_view, 4>(texts)};
    EXPECT_TRUE(c.table(Language::en).empty()) << bad;
    EXPECT_EQ(c.text(Language::en, "a"), "a") << bad;
  }
}

TEST(Catalogues, FormatReplacesArgumentByArgument) {
  const i18n::Catalogues c = fixture();
  using Args = std::vector<std::pair<std::string_view, std::string_view>>;
  struct Case {
    Args arguments;
    const char* text;
  };
  // Arguments are applied one after another to the whole text, so their order matters. With a
  // first, "{a} and {b}" becomes "{b} and {b}" and then "x and x"; with b first, the {b} brought
  // in by a is left alone. A value containing its own placeholder is not expanded again, and
  // placeholders without an argument stay.
  const Case cases[] = {
      {{{"a", "{b}"}, {"b", "x"}}, "x and x"},
      {{{"b", "x"}, {"a", "{b}"}}, "{b} and x"},
      {{{"a", "1"}}, "1 and {b}"},
      {{{"a", "{a}{a}"}}, "{a}{a} and {b}"},
      {{}, "{a} and {b}"},
  };
  for (const Case& x : cases) {
    EXPECT_EQ(c.format(Language::en, "a.b", x.arguments), x.text);
  }
  // Tamil has no _one text here, so the English one is used in preference to the Tamil _other.
  EXPECT_EQ(c.plural(Language::ta, "n", 1), "1 thing");
  EXPECT_EQ(c.plural(Language::ta, "n", 0), "0 பொருட்கள்");
  EXPECT_EQ(c.plural(Language::ta, "n", 2), "2 பொருட்கள்");
}

TEST(Locale, LanguageFromLocale) {
  // The language is the part before a hyphen or underscore, in either case, and must match in
  // full: "tam" and "ta.UTF-8" both end at English. The code id is taken as Malay.
  const std::pair<const char*, Language> cases[] = {
      {"HI-in", Language::hi}, {"en", Language::en},       {"pt_BR", Language::en},
      {"ta_IN", Language::ta}, {"id-ID", Language::ms},    {"ID", Language::ms},
      {"ms_MY", Language::ms}, {"fr_FR", Language::en},    {"", Language::en},
      {"tam", Language::en},   {"t", Language::en},        {"-ta", Language::en},
      {"Ta", Language::ta},    {"ta.UTF-8", Language::en},
  };
  for (const auto& [locale, language] : cases) {
    EXPECT_EQ(i18n::from_locale(locale), language) << locale;
  }
}

TEST(Locale, CountryFromLocale) {
  // nullptr marks a locale without a country. A script part as in zh-Hans-CN is passed over,
  // endings such as .UTF-8 and @euro are dropped, and lower case is raised. A lone "IN" is a
  // language position, so it gives no country, and neither does the numeric region in es-419.
  const std::pair<const char*, const char*> cases[] = {
      {"en_gb", "GB"},       {"en_IN", "IN"},      {"en-in", "IN"}, {"zh-Hans-CN", "CN"},
      {"en_US.UTF-8", "US"}, {"de_DE@euro", "DE"}, {"_IN", "IN"},   {"en", nullptr},
      {"IN", nullptr},       {"es-419", nullptr},  {"", nullptr},   {"C.UTF-8", nullptr},
      {"en_I1", nullptr},    {"en__", nullptr},
  };
  for (const auto& [locale, country] : cases) {
    const auto got = swaylet_core::regions::country_from_locale(locale);
    // Handled separately because a null pointer must not reach a string comparison.
    if (country == nullptr) {
      EXPECT_EQ(got, std::nullopt) << locale;
    } else {
      EXPECT_EQ(got, country) << locale;
    }
  }
}

}  // namespace
