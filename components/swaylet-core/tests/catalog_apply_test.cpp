/*
 * Builds catalogues by hand or from a signed payload, applies them, and reads the outcome back
 * through the registries for packs, categories, banners, stories, festivals, photo styles, buddy
 * habits and versions. Those registries are shared by the process and an application replaces
 * their contents, so a test first applies or sets the data it needs and does not count on what an
 * earlier one left. The last tests leave out apply(): they set categories directly or use a pack
 * alone, to check how names fall back from one source to the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog_signing.hpp"
#include "swaylet_core/banners.hpp"
#include "swaylet_core/buddy_habits.hpp"
#include "swaylet_core/catalog.hpp"
#include "swaylet_core/features.hpp"
#include "swaylet_core/festivals.hpp"
#include "swaylet_core/photo.hpp"
#include "swaylet_core/regions.hpp"

namespace {

namespace catalog = swaylet_core::catalog;
namespace json = swaylet_core::json;
using swaylet_core::packs::CatalogPack;
using swaylet_core::rotation::PackTime;

json::Value banner(std::string id) {
  return json::Object{{"id", {}, std::move(id)},    {"kind", {}, "charms"},
                      {"title", {}, "New"},         {"target", {}, "none"},
                      {"starts", {}, "2025-01-01"}, {"ends", {}, "2025-12-31"}};
}

// Has no translations, so a lookup in any language ends at this text.
json::Value story(std::string text) {
  return json::Object{{"story", {}, std::move(text)}};
}

// The default charm "star" matters to the time tables, which accept rows only for charms the pack
// contains.
CatalogPack pack(std::string id, std::vector<std::string> charms = {"star"}) {
  CatalogPack p;
  p.id = std::move(id);
  p.name = "Pack";
  p.charms = std::move(charms);
  return p;
}

// Two catalogues that differ in every registry, named by a letter.
catalog::Catalog lettered(char letter) {
  // Parentheses are needed: braces would build a two-character string from 1 and the letter.
  const std::string l(1, letter);
  catalog::Catalog c;
  c.kind = "catalog";
  c.categories = {{"cat-" + l, "C", {}, 0}};
  c.packs = {pack("pack-" + l)};
  c.charm_countries = {{"star", letter == 'a' ? "IN" : "MY"}};
  // Filled by position: the second value is the mac version, the fourth the note and the fifth the
  // linux version.
  c.latest_versions = catalog::LatestVersions{std::nullopt, l == "a" ? "1.0.0" : "2.0.0",
                                              std::nullopt, std::nullopt, std::nullopt};
  // A bare string is not a usable style or reminder. It only gives the receivers something to be
  // called with, and snapshot() does not look at it.
  c.charm_prompts = {json::Value(l)};
  c.banners = {banner("banner-" + l)};
  c.charm_stories = {{"star", story(l)}};
  c.features = {{"fun", json::Value(letter == 'b')}};
  c.buddy_reminders = json::Array{json::Value(l)};
  return c;
}

// 'a' really means "not b": a registry holding anything but the second catalogue's value also
// reads as 'a'.
char letter_of(bool is_b) {
  return is_b ? 'b' : 'a';
}

// Which catalogue each registry shows, in application order.
std::string snapshot() {
  // Needs a lettered catalogue applied beforehand, since at(0) throws on an empty list and the
  // versions are dereferenced unchecked. The result has seven letters, so "bbbbaaa" means that
  // categories, packs, countries and versions are new while banners, stories and features are
  // still old.
  std::string s;
  s += letter_of(swaylet_core::categories::all().at(0).id == "cat-b");
  s += letter_of(swaylet_core::packs::all().at(0).id == "pack-b");
  s += letter_of(swaylet_core::regions::charm_country("star") == "MY");
  s += letter_of(catalog::latest_versions()->mac == "2.0.0");
  s += letter_of(swaylet_core::banners::all().at(0).id == "banner-b");
  s += letter_of(catalog::charm_story("star", "en") == "b");
  s += letter_of(swaylet_core::features::usable("fun"));
  return s;
}

// Applies 'a' as a known background, then 'b' with receivers that take a snapshot at the moment
// they are called. Registries already updated show b and those still waiting show a, which reveals
// the order from inside apply().
TEST(CatalogApply, StepsRunInTheFixedOrder) {
  lettered('a').apply();
  ASSERT_EQ(snapshot(), "aaaaaaa");

  std::vector<std::string> seen;
  const catalog::Receivers recording{
      .charm_prompts =
          [&](const json::Array& l) {
            seen.push_back("prompts " + snapshot());
            (void)l;
          },
      .prompt_categories =
          [&](const json::Array&) { seen.push_back("prompt categories " + snapshot()); },
      .festivals = [&](const json::Array&) { seen.push_back("festivals " + snapshot()); },
      .buddy_reminders =
          [&](const std::optional<json::Array>&) { seen.push_back("reminders " + snapshot()); },
  };
  // This catalogue has no prompt categories or festivals, yet their receivers are still called,
  // with empty lists. A receiver can therefore clear what it held before.
  lettered('b').apply(recording);
  // Categories, packs, countries, versions | prompts, festivals | banners,
  // stories, features | reminders.
  EXPECT_EQ(seen, (std::vector<std::string>{"prompts bbbbaaa", "prompt categories bbbbaaa",
                                            "festivals bbbbaaa", "reminders bbbbbbb"}));
}

TEST(CatalogApply, DefaultReceiversKeepTheListsAsGiven) {
  catalog::Catalog c = lettered('a');
  // Neither this number nor the string among the prompts is a valid entry; apply() must get past
  // them and still deliver the festivals.
  c.prompt_categories = {json::Value(1)};
  c.festivals = {
      json::Value(2),
      json::Object{{"id", {}, "diwali"}, {"name", {}, "Diwali"}, {"date", {}, "2025-10-20"}}};
  c.apply();
  ASSERT_EQ(swaylet_core::festivals::all().size(), 1u);  // the calendar takes the valid one
  EXPECT_EQ(swaylet_core::festivals::all()[0].id, "diwali");
}

// A verified catalogue with `members` after the required keys.
catalog::Catalog verified(std::string_view members) {
  // `members` is pasted directly after the charms array, so it must be empty or begin with a
  // comma.
  const std::string payload =
      std::string(R"({"kind":"catalog","issuedAt":1,"charms":[])") + std::string(members) + "}";
  // The envelope is signed with the test key and checked against that key's public half, so the
  // members pass through the real parsing and not through hand-filled fields.
  auto c = catalog::verify(catalog_signing::signed_envelope(payload),
                           catalog_signing::test_key().public_base64());
  EXPECT_TRUE(c) << payload;
  // A failed check is already recorded above. Returning an empty catalogue avoids dereferencing a
  // missing result and lets the test go on.
  return c ? *c : catalog::Catalog{};
}

TEST(CatalogApply, DefaultReceiversFillTheBuddysHabits) {
  constexpr std::string_view kHabits =
      R"(,"buddyReminders":[{"id":"tea","emoji":"","name":"Tea","question":"Tea?","every":30},
                            "not a habit",
                            {"id":"walk","emoji":"","name":"Walk","question":"Walk?","every":60}])";
  // A missing key and an explicit null must both clear the habits. The list is refilled at the
  // start of each round, so the emptiness is caused by the second application and not left from
  // the round before.
  const std::string_view without_habits[] = {"", R"(,"buddyReminders":null)"};
  for (const std::string_view without : without_habits) {
    verified(kHabits).apply();
    const auto habits = swaylet_core::buddy::health_list();
    // The string between the two habits is skipped without losing the one after it, and the order
    // is kept.
    ASSERT_EQ(habits.size(), 2u);
    EXPECT_EQ(habits[0].id, "tea");
    EXPECT_EQ(habits[1].id, "walk");
    verified(without).apply();
    EXPECT_TRUE(swaylet_core::buddy::health_list().empty()) << without;
  }
}

// Packs from free_packs are appended after the ordinary ones and marked free by apply(), even
// though "three" does not carry the flag itself. A flag already set on an ordinary pack, as on
// "two", is kept.
TEST(CatalogApply, FreePacksAreMarkedFreeAndFollowThePacks) {
  catalog::Catalog c;
  c.packs = {pack("one"), pack("two")};
  c.packs[1].free = true;
  c.free_packs = {pack("three")};
  c.apply();
  const auto all = swaylet_core::packs::all();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].id, "one");
  EXPECT_FALSE(all[0].free);
  EXPECT_TRUE(all[1].free);
  EXPECT_EQ(all[2].id, "three");
  EXPECT_TRUE(all[2].free);
  EXPECT_EQ(swaylet_core::packs::find("three")->id, "three");
  EXPECT_FALSE(swaylet_core::packs::find("four"));
}

TEST(CatalogApply, TimeTablesComeOnlyFromPackTimes) {
  catalog::Catalog c;
  c.packs = {pack("rows", {"star", "moon"}), pack("many"), pack("own-times")};
  // Times written on the pack itself are discarded; only pack_times, keyed by pack id, counts.
  c.packs[2].times = {{"star", "7:30"}};
  // One row of four survives: 25:00 is not an hour of the day, "sun" is not in the pack, and "x"
  // is not a time. The valid row keeps its spaces, since the text is checked but not rewritten.
  c.pack_times["rows"] = {{"star", " 7:30 "}, {"star", "25:00"}, {"sun", "8:00"}, {"moon", "x"}};
  // A table longer than 96 rows is cut to 96 and not refused.
  c.pack_times["many"].assign(100, PackTime{"star", "09:15"});
  c.apply();
  EXPECT_EQ(swaylet_core::packs::find("rows")->times, (std::vector<PackTime>{{"star", " 7:30 "}}));
  EXPECT_EQ(swaylet_core::packs::find("many")->times.size(), 96u);
  EXPECT_TRUE(swaylet_core::packs::find("own-times")->times.empty());
}

TEST(CatalogApply, NewestVersionOfOneSystemAndNote) {
  struct Case {
    std::optional<std::string> linux_version;
    std::optional<std::string> note;
    std::optional<catalog::NewVersion> expected;
  };
  // The note is cut after 120 characters, not bytes: 119 letters plus one two-byte letter make 120
  // characters in 121 bytes. A cut at 120 bytes would split that last letter and leave broken
  // UTF-8.
  const std::string long_note = std::string(119, 'n') + "\xC3\xA9" + std::string(80, 'x');
  // The installed version is 0.1.11, so an equal or older release gives nothing. 0.1.9 shows that
  // parts are compared as numbers, since as text it would sort after 0.1.11. "0.2" has only two
  // parts and is not accepted, and a note without a version announces nothing.
  const Case cases[] = {
      {"0.2.0", std::nullopt, catalog::NewVersion{"0.2.0", std::nullopt}},
      {" 0.2.0 ", "  Faster charms. ", catalog::NewVersion{"0.2.0", "Faster charms."}},
      {"0.2.0", long_note, catalog::NewVersion{"0.2.0", std::string(119, 'n') + "\xC3\xA9"}},
      {"0.2.0", "   ", catalog::NewVersion{"0.2.0", std::nullopt}},
      {"0.1.11", "note", std::nullopt},
      {"0.1.9", std::nullopt, std::nullopt},
      {"0.2", std::nullopt, std::nullopt},
      {std::nullopt, "note", std::nullopt},
  };
  for (const Case& k : cases) {
    catalog::Catalog c;
    // Another system's newer release stands beside it and must not count.
    c.latest_versions =
        catalog::LatestVersions{"9.0.0", "9.0.0", std::nullopt, k.note, k.linux_version};
    c.apply();
    // The member pointer selects whose version is compared.
    EXPECT_EQ(catalog::new_version_for(catalog::latest_versions(),
                                       &catalog::LatestVersions::linux_version, "0.1.11"),
              k.expected)
        << k.linux_version.value_or("(none)");
  }
  // Uses the catalogue left by the last round, which has no linux version but still holds the mac
  // version and the note. The note is shared, so it comes with whichever system is asked about.
  EXPECT_EQ(
      catalog::new_version_for(catalog::latest_versions(), &catalog::LatestVersions::mac, "0.1.11"),
      (catalog::NewVersion{"9.0.0", "note"}));
  // Applying a catalogue without versions removes the earlier ones, so even a very old
  // installation is told of nothing new.
  catalog::Catalog without;
  without.apply();
  EXPECT_FALSE(catalog::latest_versions());
  EXPECT_FALSE(catalog::new_version_for(catalog::latest_versions(),
                                        &catalog::LatestVersions::linux_version, "0.0.1"));
}

TEST(CatalogApply, StoriesAreFilteredAndLookedUpByLanguage) {
  catalog::Catalog c;
  // A story may be an object or an array of the text and, optionally, its translations; three
  // elements are refused. Texts are trimmed, and blank ones or those over 600 characters are
  // dropped. A bad translation costs only that language, while a bad main text or a malformed id
  // such as "Lucky_Star" loses the whole entry.
  c.charm_stories = {
      {"star", json::Object{{"story", {}, " Once. "},
                            {"translations",
                             {},
                             json::Object{{"ta", {}, " Oru. "},
                                          {"hi", {}, "  "},
                                          {"ms", {}, std::string(601, 'm')}}},
                            {"extra", {}, 1}}},
      {"moon", json::Array{json::Value("Tuple form"), json::Object{{"ms", {}, "Bulan"}}}},
      {"sun", json::Array{json::Value("Only the story")}},
      {"Lucky_Star", story("Bad key")},
      {"long", story(std::string(601, 'x'))},
      {"blank", story(" \n ")},
      {"no-story", json::Object{{"translations", {}, json::Object{}}}},
      {"wrong-type", json::Value(5)},
      {"three", json::Array{json::Value("a"), json::Object{}, json::Value("c")}},
      {"at-limit", story(std::string(600, 'y'))},
  };
  c.apply();
  EXPECT_EQ(catalog::charm_story("star", "en"), "Once.");
  EXPECT_EQ(catalog::charm_story("star", "ta"), "Oru.");
  EXPECT_EQ(catalog::charm_story("star", "hi"), "Once.");  // blank translation dropped
  EXPECT_EQ(catalog::charm_story("star", "ms"), "Once.");  // over-long translation dropped
  EXPECT_EQ(catalog::charm_story("moon", "ms"), "Bulan");
  EXPECT_EQ(catalog::charm_story("sun", "en"), "Only the story");
  EXPECT_EQ(catalog::charm_story("at-limit", "en"), std::string(600, 'y'));
  for (const char* dropped : {"Lucky_Star", "long", "blank", "no-story", "wrong-type", "three"}) {
    EXPECT_FALSE(catalog::charm_story(dropped, "en")) << dropped;
  }
}

TEST(CatalogApply, StoryMapExaminesOnlyTheFirst2000Ids) {
  catalog::Catalog c;
  // The numbers all have five digits, so sorting the ids as text matches counting: s10000 is first
  // and s11999 is the 2000th.
  for (int i = 0; i < 2500; ++i) {
    c.charm_stories.emplace("s" + std::to_string(10000 + i), story("x"));
  }
  c.apply();
  EXPECT_TRUE(catalog::charm_story("s11999", "en"));
  EXPECT_FALSE(catalog::charm_story("s12000", "en"));

  // Invalid entries count towards the 2000 examined.
  c.charm_stories.emplace("a-first", json::Value(1));
  c.apply();
  // "a-first" sorts before every "s" id and uses up one of the 2000 places although it is invalid,
  // which pushes s11999 out.
  EXPECT_TRUE(catalog::charm_story("s11998", "en"));
  EXPECT_FALSE(catalog::charm_story("s11999", "en"));
}

// An empty catalogue must clear what the previous one set: a missing section means "nothing", not
// "leave as it was".
TEST(CatalogApply, EachApplicationReplacesEverything) {
  lettered('a').apply();
  catalog::Catalog empty;
  empty.apply();
  EXPECT_TRUE(swaylet_core::categories::all().empty());
  EXPECT_TRUE(swaylet_core::packs::all().empty());
  EXPECT_FALSE(swaylet_core::regions::charm_country("star"));
  EXPECT_TRUE(swaylet_core::banners::all().empty());
  EXPECT_FALSE(catalog::charm_story("star", "en"));
  EXPECT_FALSE(swaylet_core::features::usable("fun"));
}

TEST(CatalogApply, DefaultReceiversFillThePromptRegistries) {
  catalog::Catalog c;
  // Only the complete object becomes a style; the plain string beside it is dropped without
  // spoiling the list.
  c.charm_prompts = {json::Object{{"id", {}, "soft-clay"},
                                  {"title", {}, "Soft clay"},
                                  {"prompt", {}, "Make it look like soft clay."},
                                  {"category", {}, "cute"}},
                     json::Value("not a style")};
  c.prompt_categories = {json::Object{{"id", {}, "cute"}, {"name", {}, "Cute"}}};
  c.apply();
  ASSERT_EQ(swaylet_core::photo::all().size(), 1u);
  EXPECT_EQ(swaylet_core::photo::all()[0].id, "soft-clay");
  ASSERT_EQ(swaylet_core::photo::categories().size(), 1u);
  EXPECT_EQ(swaylet_core::photo::categories()[0].id, "cute");

  // The default receivers also run for empty lists, so old styles and categories do not linger.
  catalog::Catalog().apply();
  EXPECT_TRUE(swaylet_core::photo::all().empty());
  EXPECT_TRUE(swaylet_core::photo::categories().empty());
}

}  // namespace

namespace {

using swaylet_core::categories::CatalogCategory;
using swaylet_core::categories::Label;

// A language catalogue that knows only "category.photo".
std::optional<std::string> known_keys(std::string_view key) {
  // Passed to label() in place of the embedded catalogues, so the fallback order can be tested
  // without depending on their texts.
  if (key == "category.photo")
    return "My photo charms";
  return std::nullopt;
}

TEST(CategoryLabel, FallsBackFromTranslationToCatalogueToNameToId) {
  // "luck" is listed twice and the first entry wins, giving order 3 and not 9. The blank name of
  // "food-and-drink" counts as missing, so its text comes from the id while its order 2 is kept.
  swaylet_core::categories::set({
      {"luck", " Luck ", {{"ta", " Adhirshtam "}, {"hi", "   "}}, 3},
      {"photo", "Photos", {}, 1},
      {"food-and-drink", "  ", {}, 2},
      {"luck", "Second luck", {}, 9},
  });
  struct Case {
    const char* id;
    const char* language;
    Label expected;
  };
  // Ids that were not set get the largest 32-bit int as their order. Their text is made from the
  // id: split at hyphens, empty pieces dropped, first letters raised, so "--a--b-" gives "A B" and
  // "---" gives an empty text. The last case shows that letters outside ASCII are raised too. For
  // "photo" the language catalogue wins over the given name "Photos".
  const Case cases[] = {
      {"luck", "ta", {"Adhirshtam", 3}},
      {"luck", "hi", {"Luck", 3}},  // a translation of spaces is ignored
      {"luck", "en", {"Luck", 3}},
      {"photo", "en", {"My photo charms", 1}},
      {"food-and-drink", "en", {"Food And Drink", 2}},
      {"street-food", "en", {"Street Food", 2147483647}},
      {"--a--b-", "en", {"A B", 2147483647}},
      {"---", "en", {"", 2147483647}},
      {"\xC3\xA9t\xC3\xA9-x", "en", {"\xC3\x89t\xC3\xA9 X", 2147483647}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(swaylet_core::categories::label(c.id, c.language, known_keys), c.expected) << c.id;
  }
}

// Name and description fall back separately, so a language may translate just one of them. A blank
// translation counts as missing, but a usable one is returned with its spaces untouched.
TEST(PackTexts, LocalizedFallsBackPerText) {
  CatalogPack p = pack("p");
  p.description = "Own description";
  p.translations["ta"] = {"Ta name", std::nullopt, std::nullopt};
  p.translations["hi"] = {" ", " Hi description ", std::nullopt};
  EXPECT_EQ(p.localized("ta").name, "Ta name");
  EXPECT_EQ(p.localized("ta").description, "Own description");
  EXPECT_EQ(p.localized("hi").name, "Pack");
  EXPECT_EQ(p.localized("hi").description, " Hi description ");
  EXPECT_EQ(p.localized("ms").name, "Pack");
}

}  // namespace

namespace {

TEST(CategoryLabel, UsesTheEmbeddedLanguageCatalogues) {
  using swaylet_core::i18n::Language;
  // Replaces the categories set by earlier tests, so "photo" below is no longer registered and its
  // text can come only from the embedded catalogue. For "own" that catalogue overrides the given
  // name, while the order 4 still comes from here.
  swaylet_core::categories::set({{"own", "Own", {}, 4}});
  EXPECT_EQ(swaylet_core::categories::label("own", Language::en),
            (swaylet_core::categories::Label{"My sayings", 4}));
  EXPECT_EQ(swaylet_core::categories::label("photo", Language::en).text, "My photo charms");
  EXPECT_EQ(swaylet_core::categories::label("street-food", Language::ta).text, "Street Food");
}

}  // namespace
