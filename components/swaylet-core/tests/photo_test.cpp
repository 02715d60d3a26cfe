/*
 * Exercises two halves of the photo code: prompt styles and shelves read from JSON into
 * registries, and photo options turned into a charm manifest and back. Most tests are tables: a
 * helper makes one good sample, a row's change alters it, and the result is compared, so a row
 * fails for its own change alone. Styles pass through reading, then the validity rule, then the
 * registry, which sorts and caps them. The registries sit behind free functions and keep their
 * contents between calls, so a test that looks at one fills it first. The manifest tests go from
 * options to ritual steps to a manifest, then recover the options from those steps.
 */
#include "swaylet_core/photo.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "json_edit.hpp"
#include "swaylet_core/builtin.hpp"

namespace {

namespace photo = swaylet_core::photo;
namespace json = swaylet_core::json;
namespace ritual = swaylet_core::ritual;
using swaylet_core::manifest::CharmManifest;

// Sixty-four lower-case hex digits, the form the digest rule accepts; the table below shows that
// 63 digits or upper case are refused.
const std::string kDigest(64, 'a');

using json_edit::drop;
using json_edit::put;

// `n` characters of three bytes each, so a byte count would be three times off.
std::string n_chars(std::size_t n) {
  // With n = 60 the string is 180 bytes long but counts as 60 characters, so a limit of 60
  // measured in bytes would wrongly refuse it.
  std::string s;
  for (std::size_t i = 0; i < n; ++i)
    s += "\xE0\xAE\x95";
  return s;
}

// A picture that passes as it stands: the path is directly under uploads/ with a permitted
// extension, and 2048 lies within the accepted size range of 1 to 1,048,576.
json::Value picture(std::string path = "uploads/cat-before.png") {
  return json::Object{{"path", {}, std::move(path)}, {"sha256", {}, kDigest}, {"size", {}, 2048}};
}

// A complete, usable style. Without an order the sortOrder key is left out altogether rather than
// written as null, because null makes a style unreadable while a missing key gives the default of
// 100.
json::Value style(std::string id, std::optional<int> sort_order = std::nullopt) {
  json::Value v = json::Object{{"id", {}, std::move(id)},
                               {"title", {}, "Soft clay"},
                               {"prompt", {}, "Make my photo look like soft clay."},
                               {"before", {}, picture()},
                               {"after", {}, picture("uploads/cat-after.webp")},
                               {"effect", {}, "sparkle"},
                               {"sound", {}, "chime.wav"},
                               {"category", {}, "cute"},
                               {"addedAt", {}, 1'750'000'000}};
  if (sort_order)
    put(v, "sortOrder", *sort_order);
  return v;
}

// The shelf counterpart of style(), holding the two required keys and, on request, an order.
json::Value shelf(std::string id, std::optional<int> sort_order = std::nullopt) {
  json::Value v = json::Object{{"id", {}, std::move(id)}, {"name", {}, "Cute"}};
  if (sort_order)
    put(v, "sortOrder", *sort_order);
  return v;
}

// The stages at which an entry can stop. Unreadable means from_value gave no object, refused means
// it was read but broke a rule, and usable means it passed both. Keeping the first two apart shows
// which stage rejected a row.
enum class Outcome { unreadable, refused, usable };

// is_valid() can be asked only once reading has succeeded, so the empty result has to be handled
// first.
Outcome style_outcome(const json::Value& v) {
  auto read = photo::CharmPrompt::from_value(v);
  if (!read)
    return Outcome::unreadable;
  return read->is_valid() ? Outcome::usable : Outcome::refused;
}

using Change = std::function<void(json::Value&)>;

// The lambda holds its own copy of the value but only the pointer for the key, so the key must
// outlive the table; string literals do.
Change set(const char* key, json::Value value) {
  return [=](json::Value& v) { put(v, key, value); };
}

// Starts from a fresh good picture and swaps in one value, then replaces the whole "before" entry.
// The "after" picture stays good, so the outcome rests on that one value.
Change set_picture(const char* key, json::Value value) {
  return [=](json::Value& v) {
    json::Value before = picture();
    put(before, key, value);
    put(v, "before", before);
  };
}

// Walks both sides of each limit. Title and prompt lengths count characters after trimming: a
// title of 60 with a space and a tab around it passes, while nine letters with spaces around are
// still too short for a prompt. Ids are not trimmed, so " clay " is refused.
TEST(PromptStyles, ReadingAndTheStyleRuleAtEachBound) {
  struct Case {
    const char* name;
    Change change;
    Outcome outcome;
  };
  using enum Outcome;
  // Null is not treated alike for every key. Effect, sound, category, addedAt and the pictures
  // accept it as absent, but title, sortOrder and translations become unreadable. Whole numbers
  // must also be written as such: 2.0 is unreadable for sortOrder, and 2,147,483,648 is one more
  // than a signed 32-bit integer holds.
  const Case cases[] = {
      {"complete", [](json::Value&) {}, usable},
      {"required keys only",
       [](json::Value& v) {
         // Leaves id, title and prompt, the keys whose absence makes a style unreadable in the
         // rows further down.
         for (const char* k : {"before", "after", "effect", "sound", "category", "addedAt"})
           drop(v, k);
       },
       usable},
      {"unknown key ignored", set("colour", 3), usable},
      {"not an object", [](json::Value& v) { v = json::Value("style"); }, unreadable},
      {"a number", [](json::Value& v) { v = json::Value(5); }, unreadable},
      {"null", [](json::Value& v) { v = json::Value(); }, unreadable},
      {"id missing", [](json::Value& v) { drop(v, "id"); }, unreadable},
      {"title missing", [](json::Value& v) { drop(v, "title"); }, unreadable},
      {"prompt missing", [](json::Value& v) { drop(v, "prompt"); }, unreadable},
      {"title null", set("title", json::Value()), unreadable},
      // ids
      {"id beginning with -", set("id", "-clay"), refused},
      {"id ending with -", set("id", "clay-"), refused},
      {"id with two - in a row", set("id", "soft--clay"), usable},
      {"id with an upper-case letter", set("id", "Clay"), refused},
      {"id of 48", set("id", std::string(48, 'c')), usable},
      {"id of 49", set("id", std::string(49, 'c')), refused},
      {"id with spaces around", set("id", " clay "), refused},
      // title and prompt
      {"title of spaces", set("title", "   "), refused},
      {"title of 60 with spaces around", set("title", " " + n_chars(60) + "\t"), usable},
      {"title of 61", set("title", n_chars(61)), refused},
      {"prompt of 9", set("prompt", std::string(9, 'p')), refused},
      {"prompt of 10", set("prompt", std::string(10, 'p')), usable},
      {"prompt of 4000 multi-byte characters", set("prompt", n_chars(4000)), usable},
      {"prompt of 4001", set("prompt", std::string(4001, 'p')), refused},
      {"prompt of 9 with spaces around", set("prompt", "  " + std::string(9, 'p') + "  "),
       refused},
      // effect and sound
      {"effect Hop", set("effect", "Hop"), refused},
      {"effect celebrate", set("effect", "celebrate"), usable},
      {"effect null", set("effect", json::Value()), usable},
      {"sound none", set("sound", "none"), usable},
      {"sound without .wav", set("sound", "chime"), refused},
      {"sound temple-bell", set("sound", "temple-bell.wav"), usable},
      {"sound null", set("sound", json::Value()), usable},
      // shelf id
      {"category upper case", set("category", "Cute"), refused},
      {"category -cute-", set("category", "-cute-"), usable},
      {"category of 24", set("category", std::string(24, 'c')), usable},
      {"category of 25", set("category", std::string(25, 'c')), refused},
      {"category no shelf has", set("category", "nowhere"), usable},
      {"category null", set("category", json::Value()), usable},
      // numbers
      {"sortOrder with a fraction", set("sortOrder", 1.5), unreadable},
      {"sortOrder 2.0", set("sortOrder", 2.0), unreadable},
      {"sortOrder null", set("sortOrder", json::Value()), unreadable},
      {"sortOrder beyond 32 bits", set("sortOrder", 2'147'483'648LL), unreadable},
      {"sortOrder negative", set("sortOrder", -5), usable},
      {"addedAt null", set("addedAt", json::Value()), usable},
      {"addedAt negative", set("addedAt", -100), usable},
      {"addedAt with a fraction", set("addedAt", 1.5), unreadable},
      // translations
      {"translations null", set("translations", json::Value()), unreadable},
      {"translations empty", set("translations", json::Object{}), usable},
      {"translation null", set("translations", json::Object{{"ta", {}, json::Value()}}),
       unreadable},
      {"translation title null",
       set("translations", json::Object{{"ta", {}, json::Object{{"title", {}, json::Value()}}}}),
       usable},
      {"translation without title",
       set("translations", json::Object{{"ta", {}, json::Object{{"note", {}, 1}}}}), usable},
      {"translation title too long (not judged)",
       set("translations", json::Object{{"ta", {}, json::Object{{"title", {}, n_chars(99)}}}}),
       usable},
      // pictures
      {"before null", set("before", json::Value()), usable},
      {"before with a fourth key",
       [](json::Value& v) {
         // Pictures are stricter than the style around them: an extra key here makes the whole
         // style unreadable, while the unknown "colour" key on the style itself is ignored.
         json::Value p = picture();
         put(p, "width", 10);
         put(v, "before", p);
       },
       unreadable},
      {"before without size",
       [](json::Value& v) {
         // A missing size stops the reading, as a negative one does; a size of 0 is read and then
         // refused by the rule.
         json::Value p = picture();
         drop(p, "size");
         put(v, "before", p);
       },
       unreadable},
      {"size negative", set_picture("size", -1), unreadable},
      {"size 0", set_picture("size", 0), refused},
      {"size 1", set_picture("size", 1), usable},
      {"size 1 MiB", set_picture("size", 1'048'576), usable},
      {"size 1 MiB and one", set_picture("size", 1'048'577), refused},
      {"further /", set_picture("path", "uploads/a/b.png"), refused},
      {"two dots", set_picture("path", "uploads/a..png"), refused},
      {"upper-case extension", set_picture("path", "uploads/a.PNG"), refused},
      {"jpeg extension", set_picture("path", "uploads/a.jpeg"), refused},
      {"gif extension", set_picture("path", "uploads/a.gif"), refused},
      {"jpg extension", set_picture("path", "uploads/a.jpg"), usable},
      {"not under uploads", set_picture("path", "pictures/a.png"), refused},
      {"Uploads", set_picture("path", "Uploads/a.png"), refused},
      {"file name of 120", set_picture("path", "uploads/" + std::string(116, 'n') + ".png"),
       usable},
      {"file name of 121", set_picture("path", "uploads/" + std::string(117, 'n') + ".png"),
       refused},
      {"file name with a space", set_picture("path", "uploads/a b.png"), refused},
      {"file name non-ASCII", set_picture("path", "uploads/\xC3\xA9.png"), refused},
      {"file name _ and -", set_picture("path", "uploads/A_b-1.c.png"), usable},
      {"digest upper case", set_picture("sha256", std::string(64, 'A')), refused},
      {"digest of 63", set_picture("sha256", std::string(63, 'a')), refused},
      {"after broken too",
       [](json::Value& v) {
         // set_picture() changes "before" only, so this row is built by hand to show that the
         // second picture is judged as well.
         json::Value p = picture();
         put(p, "size", 0);
         put(v, "after", p);
       },
       refused},
  };
  for (const Case& c : cases) {
    // A new sample for each row keeps one row's change from leaking into the next.
    json::Value v = style("soft-clay");
    c.change(v);
    EXPECT_EQ(style_outcome(v), c.outcome) << c.name;
  }
}

// Trimming serves only to measure a text. The stored title keeps its spaces, and code that shows
// it has to trim, as title_in() does further down.
TEST(PromptStyles, TextsAreKeptExactlyAsRead) {
  json::Value v = style("clay");
  put(v, "title", "  Clay  ");
  auto read = photo::CharmPrompt::from_value(v);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->title, "  Clay  ");
  // No sortOrder was given, so this is the default. A change to it would also move entries in the
  // registry order test.
  EXPECT_EQ(read->sort_order, 100);
  EXPECT_EQ(read->added_at, 1'750'000'000);
  EXPECT_EQ(read->before, (photo::PromptImage{"uploads/cat-before.png", kDigest, 2048}));
}

// Shelves are checked both by direct reading and through the registry. Shelf ids may begin and end
// with a hyphen, unlike style ids, and names are limited to 40 characters after trimming.
TEST(PromptShelves, ReadingAndTheShelfRule) {
  struct Case {
    const char* name;
    Change change;
    Outcome outcome;
  };
  using enum Outcome;
  const Case cases[] = {
      {"complete", [](json::Value&) {}, usable},
      {"id with an underscore", set("id", "cute_one"), refused},
      {"id -cute-", set("id", "-cute-"), usable},
      {"id of 25", set("id", std::string(25, 'c')), refused},
      {"name of 40 with spaces around", set("name", " " + n_chars(40) + " "), usable},
      {"name of 41", set("name", n_chars(41)), refused},
      {"name of spaces", set("name", " "), refused},
      {"name missing", [](json::Value& v) { drop(v, "name"); }, unreadable},
      {"name translation null", set("translations", json::Object{{"ta", {}, json::Value()}}),
       unreadable},
      {"name translation of 99 (not judged)",
       set("translations", json::Object{{"ta", {}, n_chars(99)}}), usable},
      {"sortOrder 1.0", set("sortOrder", 1.0), unreadable},
      {"a string", [](json::Value& v) { v = json::Value("shelf"); }, unreadable},
  };
  for (const Case& c : cases) {
    json::Value v = shelf("cute");
    c.change(v);
    // Replaces the registry contents with this one entry, so the size below is 1 or 0 for this row
    // alone and owes nothing to the row before.
    photo::set_categories_from({v});
    auto read = photo::PromptCategory::from_value(v);
    // A refused shelf still reads successfully; only its absence from the registry tells it from a
    // usable one. "cute_one" therefore has a value here but gives a registry size of 0.
    EXPECT_EQ(read.has_value(), c.outcome != unreadable) << c.name;
    EXPECT_EQ(photo::categories().size(), c.outcome == usable ? 1u : 0u) << c.name;
  }
}

// Puts a space after each id, the last included, so expected strings must end with a space too.
std::string ids(const std::vector<photo::CharmPrompt>& styles) {
  std::string out;
  for (const auto& s : styles)
    out += s.id + " ";
  return out;
}

// Invalid entries are dropped first, then the earliest valid entry of each id is kept, and only
// then does sorting happen. Sorting before removing duplicates would let the "first" entry with
// order 1 beat the one with order 5.
TEST(PromptRegistries, FirstOfEachIdSortedStablyByOrder) {
  // The unknown effect set below makes this entry invalid. Its order of 0 would put "twin" ahead
  // of its valid namesake if validity were checked after duplicates were removed.
  json::Value broken_dup = style("twin", 0);
  put(broken_dup, "effect", "wobble");
  json::Value second_twin = style("twin", 1);
  put(second_twin, "title", "Second");
  photo::set_from({
      style("first", 5),
      style("first", 1),  // a later duplicate with a smaller order does not win
      broken_dup,         // an invalid entry holds no id
      second_twin,
      style("plain"),       // no sortOrder: 100
      style("after", 101),  // after the default
      style("before", 99),  // before it
      style("also-plain"),  // array order among equal orders
      style("negative", -3),
      json::Value("not even an object"),
  });
  // The orders behind this are -3, 1, 5, 99, 100, 100 and 101. The two entries at 100 keep their
  // array order, which needs a stable sort.
  EXPECT_EQ(ids(photo::all()), "negative twin first before plain also-plain after ");
  EXPECT_EQ(photo::find("twin")->title, "Second");
  EXPECT_EQ(photo::find("first")->sort_order, 5);
}

// The cap must be applied after sorting. Cutting the array at 500 first would keep s0 to s499,
// which include the largest orders, and lose s598 and s599, which have the smallest.
TEST(PromptRegistries, SixHundredStylesKeepTheFiveHundredSmallestOrders) {
  json::Array entries;
  for (int i = 0; i < 600; ++i)
    entries.push_back(style("s" + std::to_string(i), 600 - i / 2));  // pairs share an order
  photo::set_from(entries);
  // Orders run from 301 to 600 with two styles each, so the 500 kept are the 250 orders from 301
  // to 550. s99 has order 600 - 49 = 551 and is the nearest one left out.
  const auto all = photo::all();
  ASSERT_EQ(all.size(), 500u);
  EXPECT_EQ(all.front().id, "s598");  // order 301, earlier of its pair first
  EXPECT_EQ(all[1].id, "s599");
  EXPECT_EQ(all.back().id, "s101");  // order 550: s100 and s101 share it; both stay
  EXPECT_EQ(all[498].id, "s100");
  EXPECT_FALSE(photo::find("s99"));

  json::Array shelves;
  // Orders fall from 150 to 1 as i rises, so the last shelf added, c149 with order 1, must come
  // first. The shelf cap is 100, separate from the 500 for styles.
  for (int i = 0; i < 150; ++i)
    shelves.push_back(shelf("c" + std::to_string(i), 150 - i));
  photo::set_categories_from(shelves);
  ASSERT_EQ(photo::categories().size(), 100u);
  EXPECT_EQ(photo::categories().front().id, "c149");
}

TEST(PromptRegistries, EmptyArraysEmptyEachRegistryOnItsOwn) {
  photo::set_from({style("a")});
  photo::set_categories_from({shelf("cute")});
  // An empty array is a real replacement, not a request to leave things as they are. It clears the
  // styles and must not touch the shelves, which still hold one entry at the end.
  photo::set_from({});
  EXPECT_TRUE(photo::all().empty());
  EXPECT_FALSE(photo::find("a"));
  EXPECT_EQ(photo::categories().size(), 1u);
}

// Lookup neither folds case nor trims, so callers must pass the id exactly as stored.
TEST(PromptRegistries, FindComparesExactly) {
  photo::set_from({style("clay")});
  EXPECT_TRUE(photo::find("clay"));
  EXPECT_FALSE(photo::find("Clay"));
  EXPECT_FALSE(photo::find(" clay"));
  // The result is the caller's own copy; editing its title must leave the registry unchanged, as
  // the second lookup confirms.
  auto copy = photo::find("clay");
  copy->title = "Changed";
  EXPECT_EQ(photo::find("clay")->title, "Soft clay");
}

// A translation is used only if its language key matches exactly and its trimmed text is neither
// empty nor over the limit. Otherwise the trimmed base text is returned. Since reading does not
// judge translation lengths, this is where an overlong one is passed over.
TEST(PromptRegistries, TitleAndNameFallBackToTheTrimmedBase) {
  photo::CharmPrompt p;
  p.title = "  Base title ";
  p.translations = {{"TA", {"Upper key"}},   {"hi", {"   "}},        {"ms", {n_chars(61)}},
                    {"en-GB", {" Spaced "}}, {"xx", {std::nullopt}}, {"yy", {n_chars(60)}}};
  struct Case {
    const char* language;
    std::string title;
  };
  // "ta" does not find "TA", and "en" does not find "en-GB". The 61-character "ms" title falls
  // back to the base, while the 60-character "yy" one is used.
  const Case cases[] = {{"ta", "Base title"}, {"TA", "Upper key"},  {"hi", "Base title"},
                        {"ms", "Base title"}, {"en", "Base title"}, {"en-GB", "Spaced"},
                        {"xx", "Base title"}, {"yy", n_chars(60)}};
  for (const Case& c : cases)
    EXPECT_EQ(p.title_in(c.language), c.title) << c.language;

  photo::PromptCategory shelf;
  shelf.name = " Cute ";
  // The shelf limit is 40 characters: "ta" is one over and falls back, while "hi" has exactly 40
  // once its outer spaces are trimmed.
  shelf.translations = {{"ta", n_chars(41)}, {"hi", " " + n_chars(40) + " "}};
  EXPECT_EQ(shelf.name_in("ta"), "Cute");
  EXPECT_EQ(shelf.name_in("hi"), n_chars(40));
  EXPECT_EQ(shelf.name_in("en"), "Cute");
}

// ---------------------------------------------------------------- photo charms

std::vector<ritual::Step> steps_of(const json::Value& value) {
  // A failed reading is recorded but cannot end the test from here, since the fatal assertions
  // work only in functions returning void. The empty list then makes the caller's comparison fail
  // without touching a missing ritual.
  auto read = ritual::Ritual::read(value);
  EXPECT_TRUE(read);
  return read ? read->steps : std::vector<ritual::Step>{};
}

// Pins the exact steps of each preset. These values also matter for reading back, because
// options_of() recognises an effect by its steps.
TEST(PhotoPresets, EachEffectWithAndWithoutSound) {
  using ritual::Glow;
  using ritual::Impulse;
  using ritual::Sound;
  using ritual::Sparkle;
  using ritual::Spin;
  using Steps = std::vector<ritual::Step>;
  // Also the fallback: an unknown effect, here "Hop" or an empty string, gives these steps rather
  // than an error. Rejecting such names is left to manifest().
  const Steps hop = {Impulse{0, 0, -260}, Glow{0, 0.8f, 0.12f, 0.85f}};
  struct Case {
    const char* effect;
    Steps steps;
  };
  const Case cases[] = {
      {"hop", hop},
      {"Hop", hop},
      {"", hop},
      {"spin", {Spin{0, 10}, Glow{0, 0.5f, 0.1f, 0.7f}}},
      {"shake",
       {Impulse{0, 520, 0}, Impulse{0.12f, -640, 0}, Impulse{0.24f, 600, 0},
        Impulse{0.36f, -420, 0}}},
      {"sparkle", {Impulse{0, 0, -180}, Glow{0, 0.75f, 0.1f, 0.9f}, Sparkle{0.05f, 22, 30, 1.2f}}},
      {"celebrate",
       {Impulse{0, 0, -320}, Glow{0, 0.9f, 0.1f, 1.1f}, Sparkle{0.05f, 40, 40, 1.4f},
        Spin{0.1f, 5}}},
  };
  // "none" adds nothing to the preset. Another sound name adds one step at the end, at time 0 and
  // volume 0.5, so spin grows from two steps to three.
  for (const Case& c : cases) {
    EXPECT_EQ(steps_of(photo::ritual_for(c.effect, "none")), c.steps) << c.effect;
    Steps with_sound = c.steps;
    with_sound.push_back(Sound{0, "wood.wav", 0.5f});
    const json::Value sounding = photo::ritual_for(c.effect, "wood.wav");
    EXPECT_EQ(steps_of(sounding), with_sound) << c.effect;
    EXPECT_TRUE(ritual::Ritual{with_sound}.validate()) << c.effect;
  }
  // The sound is not judged here.
  EXPECT_EQ(std::get<Sound>(steps_of(photo::ritual_for("hop", "Chime")).back()).file, "Chime");
}

// Options that build without error. Tests alter one or two fields of a copy, so changing a value
// here also changes what several tables below expect.
photo::PhotoOptions options() {
  return {"My cat", "sparkle", "chime.wav", "medium", "#8C6A3F", std::nullopt};
}

// Covers the fixed values as well as those taken from the options: "medium" becomes a size of 88,
// while the rope length, mass and description do not come from a field of the options.
TEST(PhotoManifest, BuildsTheWholePhotoCharm) {
  auto m = photo::manifest("own-0123456789", options());
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->id, "own-0123456789");
  EXPECT_EQ(m->name, "My cat");
  EXPECT_EQ(m->description, "Made by you with Create with AI.");
  EXPECT_EQ(m->origin, "Your own charm");
  EXPECT_EQ(std::get<swaylet_core::manifest::PngArtwork>(m->artwork).path, "artwork.png");
  EXPECT_EQ(m->size, 88.0f);
  EXPECT_EQ(m->rope.length, 110.0f);
  EXPECT_EQ(m->rope.color, "#8C6A3F");
  EXPECT_EQ(m->physics.mass, 5.0f);
  EXPECT_EQ(m->idle.breeze_multiplier, 1.0f);
  // A tap plays the ritual, and the chosen sound travels inside it as a step. That is why the
  // manifest's own sound field is expected to be empty below.
  EXPECT_EQ(m->click, swaylet_core::manifest::ClickAction::ritual);
  EXPECT_EQ(m->category, "photo");
  EXPECT_FALSE(m->attach);
  EXPECT_FALSE(m->sound);
  EXPECT_TRUE(m->messages.empty());
  ASSERT_TRUE(m->ritual);
  EXPECT_EQ(m->ritual->steps, steps_of(photo::ritual_for("sparkle", "chime.wav")));
}

// Only the first problem is reported: name comes before effect, and effect before sound. The rows
// with two bad fields fix that order, so moving a check changes which message is shown.
TEST(PhotoManifest, ChecksInOrderAndWhatPasses) {
  using Change = std::function<void(photo::PhotoOptions&)>;
  struct Case {
    const char* name;
    Change change;
    std::string error;  // empty: builds
  };
  // Each emoji takes four bytes, so this name is 160 bytes long and still within the limit of 40
  // characters.
  std::string forty_emoji;
  for (int i = 0; i < 40; ++i)
    forty_emoji += "\xF0\x9F\x90\xB1";
  // "8C6A3F0" has the right length of seven, so it fails only for lack of the leading #. An attach
  // point out of range or not finite is no error: the charm is still built.
  const Case cases[] = {
      {"40 emoji", [&](auto& o) { o.name = forty_emoji; }, ""},
      {"41 characters", [](auto& o) { o.name = std::string(41, 'n'); },
       "The name can be at most 40 characters."},
      {"spaces only", [](auto& o) { o.name = " \t\xE3\x80\x80"; }, "Give your charm a name."},
      {"empty name before a bad effect",
       [](auto& o) {
         o.name = "";
         o.effect = "Hop";
       },
       "Give your charm a name."},
      {"Hop", [](auto& o) { o.effect = "Hop"; }, "Choose what it does when tapped."},
      {"bad effect before a bad sound",
       [](auto& o) {
         o.effect = "wobble";
         o.sound = "x";
       },
       "Choose what it does when tapped."},
      {"Chime.wav", [](auto& o) { o.sound = "Chime.wav"; }, "Choose a sound."},
      {"sound none", [](auto& o) { o.sound = "none"; }, ""},
      {"size huge", [](auto& o) { o.size = "huge"; }, "Choose a size."},
      {"size Large", [](auto& o) { o.size = "Large"; }, "Choose a size."},
      {"lower-case colour", [](auto& o) { o.color = "#8c6a3f"; }, ""},
      {"five digits", [](auto& o) { o.color = "#8C6A3"; }, "Choose the cord's colour."},
      {"no #", [](auto& o) { o.color = "8C6A3F0"; }, "Choose the cord's colour."},
      {"G", [](auto& o) { o.color = "#8C6A3G"; }, "Choose the cord's colour."},
      {"attach [1, 0]",
       [](auto& o) {
         o.attach = {{1.0f, 0.0f}};
       },
       ""},
      {"attach [1.01, 0.5]",
       [](auto& o) {
         o.attach = {{1.01f, 0.5f}};
       },
       ""},
      {"attach [-0.1, 0.5]",
       [](auto& o) {
         o.attach = {{-0.1f, 0.5f}};
       },
       ""},
      {"attach not finite",
       [](auto& o) {
         o.attach = {{NAN, 0.5f}};
       },
       ""},
  };
  for (const Case& c : cases) {
    photo::PhotoOptions o = options();
    c.change(o);
    auto m = photo::manifest("own-0123456789", o);
    // An empty expected message marks a row that must build. For the others the failure is
    // asserted before the error text is read, and a charm that builds unexpectedly ends the test
    // there.
    if (c.error.empty()) {
      EXPECT_TRUE(m) << c.name << ": " << m.error();
    } else {
      ASSERT_FALSE(m) << c.name;
      EXPECT_EQ(m.error(), c.error) << c.name;
    }
  }
  photo::PhotoOptions o = options();
  o.name = "  Trimmed  ";
  o.color = "#8c6a3f";
  // Both ends of the range from 0 to 1 are allowed, so this corner is kept exactly.
  o.attach = {{1.0f, 0.0f}};
  auto m = photo::manifest("own-0123456789", o);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->name, "Trimmed");
  EXPECT_EQ(m->rope.color, "#8c6a3f");
  EXPECT_EQ(m->attach, (std::array<float, 2>{1.0f, 0.0f}));
  // Just outside the range, the point is dropped and the charm is built without one.
  o.attach = {{1.01f, 0.5f}};
  EXPECT_FALSE(photo::manifest("own-0123456789", o)->attach);

  o.sound = "none";
  m = photo::manifest("own-0123456789", o);
  ASSERT_TRUE(m);
  // An impulse, a glow and a sparkle; with a sound there would be four steps.
  EXPECT_EQ(m->ritual->steps.size(), 3u);  // the sparkle preset without a sound step
}

// The id is not among the options and is caught by the manifest's own rules, whose message is
// passed on behind a prefix. Searching backwards from position 0 finds a match only at the very
// start, so the rest of the message is free to change.
TEST(PhotoManifest, ManifestRulesStillApply) {
  auto m = photo::manifest("Own-Bad", options());
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error().rfind("The charm couldn't be made: invalid charm id", 0), 0u) << m.error();
}

// Round trip over each effect with each shared sound, plus "none", in three sizes. It relies on
// every combination giving steps that can be told apart; a new preset equal to an existing one
// would read back under the wrong name.
TEST(PhotoManifest, OptionsReadBackFromWhatTheBuilderMade) {
  const char* effects[] = {"hop", "spin", "shake", "sparkle", "celebrate"};
  std::vector<std::string> sounds = {"none"};
  for (const auto& sound : swaylet_core::builtin::shared_sounds())
    sounds.push_back(sound.name);
  for (const char* effect : effects) {
    for (const std::string& sound : sounds) {
      for (const char* size : {"small", "medium", "large"}) {
        photo::PhotoOptions o{" Cat ", effect, sound, size, "#00ff7F", std::nullopt};
        // Only the large size gets a point, so the loop covers manifests both with and without
        // one.
        if (std::string_view(size) == "large")
          o.attach = {{0.25f, 0.0f}};
        auto m = photo::manifest("own-0123456789", o);
        ASSERT_TRUE(m) << m.error();
        // Building trims the name, the one field that does not come back as given. The mixed-case
        // colour must return unchanged.
        o.name = "Cat";
        EXPECT_EQ(photo::options_of(*m), o) << effect << " " << sound << " " << size;
        // Through the written file too.
        auto stored = CharmManifest::from_json(m->to_json());
        ASSERT_TRUE(stored);
        EXPECT_EQ(photo::options_of(*stored), o);
      }
    }
  }
}

// Reading back never fails on a manifest changed by hand: whatever can't be matched gets a
// default, namely hop, no sound or the standard cord colour. Name and attach are returned as
// stored, without trimming.
TEST(PhotoManifest, OptionsOfHandChangedManifests) {
  const auto built = *photo::manifest("own-0123456789", options());
  using Change = std::function<void(CharmManifest&)>;
  struct Case {
    const char* name;
    Change change;
    photo::PhotoOptions expected;
  };
  // Describes an expected result as its difference from options(), so a row names only the fields
  // that should come back changed.
  auto with = [](std::function<void(photo::PhotoOptions&)> f) {
    photo::PhotoOptions o = options();
    f(o);
    return o;
  };
  // Sizes between the presets are still given a name: 76 reads as small and 104 as medium, though
  // a medium charm is built at 88. Effects need an exact match: raising the glow peak from 0.75 to
  // 0.76 is enough to read as hop, while the sound is still recognised.
  const Case cases[] = {
      {"size 76", [](auto& m) { m.size = 76; }, with([](auto& o) { o.size = "small"; })},
      {"size 104", [](auto& m) { m.size = 104; }, with([](auto& o) { o.size = "medium"; })},
      {"size 200", [](auto& m) { m.size = 200; }, with([](auto& o) { o.size = "large"; })},
      {"size 1", [](auto& m) { m.size = 1; }, with([](auto& o) { o.size = "small"; })},
      {"one value changed",
       [](auto& m) { std::get<ritual::Glow>(m.ritual->steps[1]).peak = 0.76f; },
       with([](auto& o) { o.effect = "hop"; })},
      {"an unlisted sound",
       [](auto& m) { std::get<ritual::Sound>(m.ritual->steps.back()).file = "meow.wav"; },
       with([](auto& o) {
         // The effect is lost along with the sound, since the steps no longer equal the sparkle
         // preset followed by a listed sound.
         o.effect = "hop";
         o.sound = "none";
       })},
      {"a second sound step is not looked at",
       [](auto& m) {
         // Added after the chime, so the chime is still the sound read back. The extra step only
         // spoils the match for the effect.
         m.ritual->steps.push_back(ritual::Sound{0.1f, "meow.wav", 1});
       },
       with([](auto& o) { o.effect = "hop"; })},
      {"sound first of two is looked at",
       [](auto& m) {
         // Put in front, this step is now the first sound found, so wood.wav is returned although
         // the original chime is still at the end.
         m.ritual->steps.insert(m.ritual->steps.begin(), ritual::Sound{0, "wood.wav", 0.5f});
       },
       with([](auto& o) {
         o.effect = "hop";
         o.sound = "wood.wav";
       })},
      {"no ritual", [](auto& m) { m.ritual.reset(); }, with([](auto& o) {
         o.effect = "hop";
         o.sound = "none";
       })},
      {"no rope colour", [](auto& m) { m.rope.color.reset(); },
       with([](auto& o) { o.color = "#8C6A3F"; })},
      {"a bad rope colour", [](auto& m) { m.rope.color = "red"; },
       with([](auto& o) { o.color = "#8C6A3F"; })},
      {"a lower-case rope colour", [](auto& m) { m.rope.color = "#abcdef"; },
       with([](auto& o) { o.color = "#abcdef"; })},
      {"a name as stored", [](auto& m) { m.name = " Spaced "; },
       with([](auto& o) { o.name = " Spaced "; })},
      {"attach as stored",
       [](auto& m) {
         m.attach = {{0.5f, 0.25f}};
       },
       with([](auto& o) {
         o.attach = {{0.5f, 0.25f}};
       })},
  };
  for (const Case& c : cases) {
    // Each row changes its own copy of the built manifest, which stays as it was for the rows that
    // follow.
    CharmManifest m = built;
    c.change(m);
    EXPECT_EQ(photo::options_of(m), c.expected) << c.name;
  }
}

// The reader checks only that fields are present and have the right type. "Hop", "huge" and "red"
// are read without complaint here and refused later by manifest().
TEST(PhotoOptionsReader, ShapeOnlyWithTheReadersMessages) {
  // The parse result is used without a check, so the texts below must be well-formed JSON even
  // where the reader is expected to reject them.
  auto read = [](std::string_view text) { return photo::PhotoOptions::read(*json::parse(text)); };
  auto o = read(R"({"name":" Cat ","effect":"Hop","sound":"x","size":"huge","color":"red",
                    "attach":[0.5,1],"extra":true})");
  ASSERT_TRUE(o) << o.error().to_string();
  EXPECT_EQ(*o, (photo::PhotoOptions{" Cat ", "Hop", "x", "huge", "red", {{0.5f, 1.0f}}}));
  EXPECT_FALSE(read(R"({"name":"a","effect":"hop","sound":"none","size":"small",
                        "color":"#000000","attach":null})")
                   ->attach);
  EXPECT_EQ(read(R"({"name":"a","effect":"hop","sound":"none","size":"small"})").error().message,
            "missing field `color`");
  EXPECT_EQ(
      read(R"({"effect":"hop","sound":"none","size":"small","color":"#000000"})").error().message,
      "missing field `name`");
  // One wrong shape per line: a number for the name, an attach list of one or three numbers
  // instead of two, attach as a string, and an array in place of the object.
  const char* bad[] = {
      R"({"name":1,"effect":"hop","sound":"none","size":"small","color":"#000000"})",
      R"({"name":"a","effect":"hop","sound":"none","size":"small","color":"#000000","attach":[1]})",
      R"({"name":"a","effect":"hop","sound":"none","size":"small","color":"#000000","attach":[1,2,3]})",
      R"({"name":"a","effect":"hop","sound":"none","size":"small","color":"#000000","attach":"1,2"})",
      R"(["a"])",
  };
  for (const char* text : bad)
    EXPECT_FALSE(read(text)) << text;

  // Fixes the key order and shows that a missing attach is written as null rather than left out.
  // The reader above accepts that null as no point.
  EXPECT_EQ(json::write_compact(options().to_value()),
            R"({"name":"My cat","effect":"sparkle","sound":"chime.wav","size":"medium",)"
            R"("color":"#8C6A3F","attach":null})");
}

// The form is a # and exactly six hex digits in either case. "abc1234" is seven characters long,
// so it shows that the # itself is checked and not just the length.
TEST(PhotoManifest, HexColourTest) {
  EXPECT_TRUE(photo::is_hex_colour("#aBc123"));
  EXPECT_FALSE(photo::is_hex_colour("#abc12"));
  EXPECT_FALSE(photo::is_hex_colour("#abc1234"));
  EXPECT_FALSE(photo::is_hex_colour("abc1234"));
  EXPECT_FALSE(photo::is_hex_colour("#abcdeg"));
}

}  // namespace
