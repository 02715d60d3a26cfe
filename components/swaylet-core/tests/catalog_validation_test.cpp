/*
 * Checks the rules that a catalogue must meet after it has been read, with no JSON or signatures
 * involved. A small valid catalogue is built afresh for each row, changed in one respect and
 * validated, and the outcome is compared with the exact reason. Where a row breaks two rules at
 * once, the expected text fixes which is reported first. The remaining tests cover version texts:
 * how they are parsed, and when one counts as newer than the running version.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "swaylet_core/catalog.hpp"

namespace {

namespace catalog = swaylet_core::catalog;
using swaylet_core::categories::CatalogCategory;
using swaylet_core::packs::CatalogPack;

// A fingerprint must be 64 lower-case hex digits; the rows with 63 digits or upper-case letters
// are refused.
const std::string kHash(64, 'a');

// The rows below rely on this order: index 0 is the required manifest.json and index 1 is the file
// they damage. Removing or swapping either would change what those rows test.
catalog::CatalogCharm charm(std::string id) {
  return {std::move(id), 1, std::nullopt, {{"manifest.json", kHash, 100}, {"art.png", kHash, 100}}};
}

// Lists "star", the charm that the base catalogue has, and leaves the season, the times and the
// translations at their defaults for single rows to fill.
CatalogPack pack(std::string id) {
  CatalogPack p;
  p.id = std::move(id);
  p.name = "Pack";
  p.charms = {"star"};
  return p;
}

// Has to be valid as it stands, which the first row confirms. Otherwise a refusal could come from
// here instead of from the change under test.
catalog::Catalog base() {
  catalog::Catalog c;
  c.kind = "catalog";
  c.charms = {charm("star")};
  c.packs = {pack("lucky")};
  c.categories = {{"luck", "Luck", {}, 0}};
  return c;
}

std::string outcome(const catalog::Catalog& c) {
  const auto r = c.validate();
  return r ? "ok" : r.error().to_string();
}

std::string invalid(std::string_view reason) {
  return "catalogue is invalid: " + std::string(reason);
}

// Two bytes per character tell a limit on characters from one on bytes: 60 of them take 120 bytes
// and are still accepted as a pack name limited to 60.
std::string n_chars(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i)
    s += "\xC3\xA9";  // two bytes, one character
  return s;
}

TEST(CatalogValidation, LimitsAtAndPastTheirBounds) {
  using Change = std::function<void(catalog::Catalog&)>;
  struct Case {
    const char* name;
    // Alters one fresh base catalogue in place, just before it is validated.
    Change change;
    std::string expected;
  };
  // Returns a change that leaves exactly n charms. The list is cleared first, or the base charm
  // would make it n + 1, and the ids are numbered because a repeated id is refused for another
  // reason. The count is captured by value since the returned function runs after this call has
  // ended.
  const auto charms = [](std::size_t n) {
    return [n](catalog::Catalog& c) {
      c.charms.clear();
      for (std::size_t i = 0; i < n; ++i)
        c.charms.push_back(charm("c" + std::to_string(i)));
    };
  };
  // The limit of 100 covers both lists together: 60 + 40 passes and 60 + 41 does not. The prefixes
  // "p" and "f" keep ids distinct across the lists, as an id found in both is refused.
  const auto packs = [](std::size_t in_packs, std::size_t in_free) {
    return [=](catalog::Catalog& c) {
      c.packs.clear();
      for (std::size_t i = 0; i < in_packs; ++i)
        c.packs.push_back(pack("p" + std::to_string(i)));
      for (std::size_t i = 0; i < in_free; ++i) {
        c.free_packs.push_back(pack("f" + std::to_string(i)));
      }
    };
  };
  const auto pack_times = [](std::size_t n) {
    return [n](catalog::Catalog& c) {
      for (std::size_t i = 0; i < n; ++i)
        c.pack_times["p" + std::to_string(i)] = {};
    };
  };
  // The keys name charms that the base catalogue lacks, and 500 of them still pass, so a country
  // entry needs no matching charm. Going past the limit gives the same text as a malformed
  // country.
  const auto countries = [](std::size_t n) {
    return [n](catalog::Catalog& c) {
      for (std::size_t i = 0; i < n; ++i)
        c.charm_countries["c" + std::to_string(i)] = "IN";
    };
  };
  // All entries share one id on purpose: unlike charms and packs, categories may repeat an id, so
  // only the count can refuse them.
  const auto categories = [](std::size_t n) {
    return [n](catalog::Catalog& c) {
      c.categories.assign(n, CatalogCategory{"misc", "Misc", {}, 0});
    };
  };
  // Narrows a change to the first charm, so that a row can state just the field it alters. The two
  // helpers below do the same for packs and categories.
  const auto first_charm = [](std::function<void(catalog::CatalogCharm&)> f) {
    return [f](catalog::Catalog& c) { f(c.charms[0]); };
  };
  const auto first_pack = [](std::function<void(CatalogPack&)> f) {
    return [f](catalog::Catalog& c) { f(c.packs[0]); };
  };
  const auto first_category = [](std::function<void(CatalogCategory&)> f) {
    return [f](catalog::Catalog& c) { f(c.categories[0]); };
  };
  // Takes the size before the fingerprint so that rows can leave the fingerprint out; the struct
  // itself has them the other way round.
  const auto file = [](std::string path, std::uint64_t size, std::string hash = kHash) {
    return catalog::CatalogFile{std::move(path), std::move(hash), size};
  };

  const std::vector<Case> cases = {
      {"base", [](catalog::Catalog&) {}, "ok"},
      {"500 charms", charms(500), "ok"},
      {"501 charms", charms(501), invalid("too many charms")},
      {"100 packs across both lists", packs(60, 40), "ok"},
      {"101 packs across both lists", packs(60, 41), invalid("too many packs")},
      {"100 pack times", pack_times(100), "ok"},
      {"101 pack times", pack_times(101), invalid("too many pack times")},
      {"500 charm countries", countries(500), "ok"},
      {"501 charm countries", countries(501), invalid("bad country")},
      {"100 categories, same id", categories(100), "ok"},
      {"101 categories", categories(101), invalid("too many categories")},
      // charms
      {"charm id -star", first_charm([](auto& ch) { ch.id = "-star"; }),
       invalid("bad charm id \"-star\"")},
      {"charm id with a quote", first_charm([](auto& ch) { ch.id = "a\"b\n"; }),
       invalid(R"(bad charm id "a\"b\n")")},
      {"charm id of 48", first_charm([](auto& ch) { ch.id = std::string(48, 'a'); }), "ok"},
      {"charm id of 49", first_charm([](auto& ch) { ch.id = std::string(49, 'a'); }),
       invalid("bad charm id \"" + std::string(49, 'a') + "\"")},
      {"charm listed twice", [](catalog::Catalog& c) { c.charms.push_back(charm("star")); },
       invalid("star listed twice")},
      {"minAppVersion 1.4.0", first_charm([](auto& ch) { ch.min_app_version = "1.4.0"; }), "ok"},
      {"minAppVersion 1.4", first_charm([](auto& ch) { ch.min_app_version = "1.4"; }),
       invalid("star: bad minAppVersion")},
      {"minAppVersion 1.4.0.1", first_charm([](auto& ch) { ch.min_app_version = "1.4.0.1"; }),
       invalid("star: bad minAppVersion")},
      {"minAppVersion 1.4.0-beta", first_charm([](auto& ch) { ch.min_app_version = "1.4.0-beta"; }),
       invalid("star: bad minAppVersion")},
      {"no files", first_charm([](auto& ch) { ch.files.clear(); }),
       invalid("star: wrong number of files")},
      {"8 files", first_charm([&](auto& ch) {
         // The charm already has two files, so six more reach the limit of eight.
         for (int i = 0; i < 6; ++i)
           ch.files.push_back(file("f" + std::to_string(i), 1));
       }),
       "ok"},
      {"9 files without a manifest is still the count", first_charm([&](auto& ch) {
         // Breaks two rules, nine files and no manifest.json, and expects the count to be
         // reported, so the count is checked before the names.
         ch.files.clear();
         for (int i = 0; i < 9; ++i)
           ch.files.push_back(file("f" + std::to_string(i), 1));
       }),
       invalid("star: wrong number of files")},
      {"no manifest.json", first_charm([](auto& ch) { ch.files[0].path = "Manifest.json"; }),
       invalid("star: no manifest.json")},
      {"path in a folder", first_charm([](auto& ch) { ch.files[1].path = "art/charm.png"; }),
       invalid("star: unsafe file path \"art/charm.png\"")},
      {"path ..", first_charm([](auto& ch) { ch.files[1].path = ".."; }),
       invalid("star: unsafe file path \"..\"")},
      {"path with a backslash", first_charm([](auto& ch) { ch.files[1].path = "a\\b"; }),
       invalid(R"(star: unsafe file path "a\\b")")},
      {"path with a colon", first_charm([](auto& ch) { ch.files[1].path = "c:x"; }),
       invalid("star: unsafe file path \"c:x\"")},
      {"empty path", first_charm([](auto& ch) { ch.files[1].path = ""; }),
       invalid("star: unsafe file path \"\"")},
      {"upper-case fingerprint",
       first_charm([](auto& ch) { ch.files[1].sha256 = std::string(64, 'A'); }),
       invalid("star: bad fingerprint for art.png")},
      {"short fingerprint",
       first_charm([](auto& ch) { ch.files[1].sha256 = std::string(63, 'a'); }),
       invalid("star: bad fingerprint for art.png")},
      {"file of 2 MiB", first_charm([](auto& ch) { ch.files[1].size = 2'097'152; }), "ok"},
      {"file past 2 MiB", first_charm([](auto& ch) { ch.files[1].size = 2'097'153; }),
       invalid("star: art.png is too large")},
      {"4 MiB together", first_charm([&](auto& ch) {
         // 2'097'152 is 2 * 1024 * 1024, so each file is exactly at its own limit and the two
         // together exactly at 4 MiB.
         ch.files = {file("manifest.json", 2'097'152), file("art.png", 2'097'152)};
       }),
       "ok"},
      {"past 4 MiB together", first_charm([&](auto& ch) {
         // The third file adds a single byte. Every file is still within its own limit, so only
         // the total can be the reason.
         ch.files = {file("manifest.json", 2'097'152), file("art.png", 2'097'152),
                     file("x.png", 1)};
       }),
       invalid("star: too large in total")},
      // packs
      {"pack id upper case", first_pack([](auto& p) { p.id = "Lucky"; }),
       invalid("\"Lucky\" is not a valid pack id")},
      {"pack name blank", first_pack([](auto& p) { p.name = " \t "; }),
       invalid("lucky: bad name or description")},
      {"pack name of 60", first_pack([](auto& p) { p.name = n_chars(60); }), "ok"},
      {"pack name of 61", first_pack([](auto& p) { p.name = n_chars(61); }),
       invalid("lucky: bad name or description")},
      {"pack description empty", first_pack([](auto& p) { p.description = ""; }), "ok"},
      {"pack description of 400", first_pack([](auto& p) { p.description = n_chars(400); }), "ok"},
      {"pack description of 401", first_pack([](auto& p) { p.description = n_chars(401); }),
       invalid("lucky: bad name or description")},
      {"pack translations 50", first_pack([](auto& p) {
         // The codes run from "l0" to "l49", two or three bytes long, which is an accepted length.
         // That leaves the number of entries as the only thing under test here and in the next
         // row.
         for (int i = 0; i < 50; ++i)
           p.translations["l" + std::to_string(i)] = {};
       }),
       "ok"},
      {"pack translations 51", first_pack([](auto& p) {
         for (int i = 0; i < 51; ++i)
           p.translations["l" + std::to_string(i)] = {};
       }),
       invalid("lucky: bad translations")},
      {"pack translation code of 1 byte", first_pack([](auto& p) { p.translations["t"] = {}; }),
       invalid("lucky: bad translations")},
      {"pack translation code of 6 bytes",
       first_pack([](auto& p) { p.translations["ta-IN-"] = {}; }),
       invalid("lucky: bad translations")},
      {"pack translated name of 61",
       first_pack([](auto& p) { p.translations["ta"].name = n_chars(61); }),
       invalid("lucky: bad translations")},
      {"pack translated description of 401",
       first_pack([](auto& p) { p.translations["ta"].description = n_chars(401); }),
       invalid("lucky: bad translations")},
      {"pack with 500 charms", first_pack([](auto& p) { p.charms.assign(500, "star"); }), "ok"},
      {"pack with 501 charms", first_pack([](auto& p) { p.charms.assign(501, "star"); }),
       invalid("lucky: bad charm list")},
      {"pack charm id bad", first_pack([](auto& p) { p.charms.push_back("Star"); }),
       invalid("lucky: bad charm list")},
      {"pack charm need not exist", first_pack([](auto& p) { p.charms.push_back("moon"); }), "ok"},
      {"pack with 96 rows", first_pack([](auto& p) {
         // The same row 96 times is accepted, so repeated times are no error and only their number
         // is limited.
         p.times.assign(96, {"star", "7:30"});
       }),
       "ok"},
      {"pack with 97 rows", first_pack([](auto& p) {
         p.times.assign(97, {"star", "7:30"});
       }),
       invalid("lucky: bad times of day")},
      {"pack row with a plus sign", first_pack([](auto& p) {
         // A plus sign may stand before the hour and in the first place of the minute, just as the
         // time parser allows.
         p.times = {{"star", "+7:+5"}};
       }),
       "ok"},
      {"pack row at 24:00", first_pack([](auto& p) {
         p.times = {{"star", "24:00"}};
       }),
       invalid("lucky: bad times of day")},
      {"pack row for a charm elsewhere in the catalogue",
       [](catalog::Catalog& c) {
         // "moon" is now in the catalogue but not in this pack's own charm list, and that list is
         // what a time row is checked against. The list itself may name charms that the catalogue
         // lacks, as an earlier row shows.
         c.charms.push_back(charm("moon"));
         c.packs[0].times = {{"moon", "7:30"}};
       },
       invalid("lucky: bad times of day")},
      {"pack season equal ends", first_pack([](auto& p) {
         // A season has to end strictly after it starts, so equal ends are refused. With one end
         // left open there is nothing to compare, and the next row passes.
         p.starts_at = 10;
         p.ends_at = 10;
       }),
       invalid("lucky: season ends before it starts")},
      {"pack season open at one end", first_pack([](auto& p) { p.ends_at = 10; }), "ok"},
      {"pack listed in packs and freePacks",
       [](catalog::Catalog& c) { c.free_packs.push_back(pack("lucky")); },
       invalid("pack lucky listed twice")},
      {"pack reason comes before a charm reason",
       [](catalog::Catalog& c) {
         // Both the charm and the pack are wrong, and the pack's reason must win. Checking charms
         // first would change the message that callers see.
         c.charms[0].id = "-star";
         c.packs[0].name = "";
       },
       invalid("lucky: bad name or description")},
      // countries and categories
      {"country lower case", [](catalog::Catalog& c) { c.charm_countries["star"] = "in"; },
       invalid("bad country")},
      {"country key bad", [](catalog::Catalog& c) { c.charm_countries["Star"] = "IN"; },
       invalid("bad country")},
      {"country IN", [](catalog::Catalog& c) { c.charm_countries["star"] = "IN"; }, "ok"},
      {"category id -misc-", first_category([](auto& k) { k.id = "-misc-"; }), "ok"},
      {"category id of 24", first_category([](auto& k) { k.id = std::string(24, 'a'); }), "ok"},
      {"category id of 25", first_category([](auto& k) { k.id = std::string(25, 'a'); }),
       invalid("bad category \"" + std::string(25, 'a') + "\"")},
      {"category id empty", first_category([](auto& k) { k.id = ""; }),
       invalid("bad category \"\"")},
      {"category name empty", first_category([](auto& k) { k.name = ""; }), "ok"},
      {"category name of 41", first_category([](auto& k) { k.name = n_chars(41); }),
       invalid("bad category \"luck\"")},
      {"category translation of 40",
       first_category([](auto& k) { k.translations["ta"] = n_chars(40); }), "ok"},
      {"category translation of 41",
       first_category([](auto& k) { k.translations["ta"] = n_chars(41); }),
       invalid("bad category \"luck\"")},
      {"category translation code of 6 bytes",
       first_category([](auto& k) { k.translations["abcdef"] = "x"; }),
       invalid("bad category \"luck\"")},
      {"category translations 51", first_category([](auto& k) {
         // One past the limit of 50, with names and codes that are acceptable by themselves.
         for (int i = 0; i < 51; ++i)
           k.translations["l" + std::to_string(i)] = "x";
       }),
       invalid("bad category \"luck\"")},
      // owned by other registries: never examined here
      {"malformed lists of other owners",
       [](catalog::Catalog& c) {
         // Each value here is malformed, yet the catalogue passes, since validation does not look
         // into these lists. A check added here would let one bad banner or story turn down the
         // whole catalogue.
         c.banners = {swaylet_core::json::Value(5)};
         c.festivals = {swaylet_core::json::Value("x")};
         c.features["fun"] = swaylet_core::json::Value("yes");
         c.charm_stories["-bad-"] = swaylet_core::json::Value(1);
         c.latest_versions = catalog::LatestVersions{"x", "y", "z", "n", "w"};
         // Pack times are limited in number but their rows are not examined, so "99:99" passes
         // here, although a time row inside a pack would be refused for it.
         c.pack_times["lucky"] = {{"moon", "99:99"}};
       },
       "ok"},
  };
  for (const Case& c : cases) {
    // A new copy for each row keeps one row's change from leaking into the next.
    catalog::Catalog candidate = base();
    c.change(candidate);
    EXPECT_EQ(outcome(candidate), c.expected) << c.name;
  }
}

TEST(CatalogVersion, ParsesExactlyThreeUnsignedNumbers) {
  struct Case {
    const char* text;
    std::optional<catalog::Version> version;
  };
  // White space is dropped around the whole text but not inside it, and each number may carry one
  // plus sign. 4294967295 is the largest value a part can hold; one more is refused instead of
  // wrapping round to 0.
  const Case cases[] = {
      {"1.4.0", catalog::Version{1, 4, 0}},
      {" 0.1.11\n", catalog::Version{0, 1, 11}},
      {"+1.+2.+3", catalog::Version{1, 2, 3}},
      {"4294967295.0.0", catalog::Version{4294967295u, 0, 0}},
      {"4294967296.0.0", std::nullopt},
      {"1.4", std::nullopt},
      {"1.4.0.1", std::nullopt},
      {"1.4.0-beta", std::nullopt},
      {"1..0", std::nullopt},
      {"1.4.", std::nullopt},
      {"+.1.2", std::nullopt},
      {"-1.2.3", std::nullopt},
      {"++1.2.3", std::nullopt},
      {"1. 2.3", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(catalog::parse_version(c.text), c.version) << c.text;
  }
}

TEST(CatalogVersion, NewerVersionComparesTriplesInOrder) {
  struct Case {
    // Unset stands for a catalogue that names no version, and the answer is then no update.
    std::optional<std::string_view> newest;
    const char* running;
    std::optional<std::string> expected;
  };
  // The result is the newer text without its surrounding white space, or nullopt when it is equal,
  // older or absent. A malformed version on either side also gives nullopt: "0.2" has only two
  // parts and is not taken as 0.2.0.
  const Case cases[] = {
      {"0.2.0", "0.1.11", "0.2.0"},           {" 0.1.12 ", "0.1.11", "0.1.12"},
      {"1.0.0", "0.99.99", "1.0.0"},          {"0.1.11", "0.1.11", std::nullopt},
      {"0.1.9", "0.1.11", std::nullopt},  // 9 < 11: numbers, not texts
      {"0.2", "0.1.11", std::nullopt},        {"0.2.0", "0.1", std::nullopt},
      {std::nullopt, "0.1.11", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(catalog::newer_version(c.newest, c.running), c.expected)
        << c.newest.value_or("(none)");
  }
}

}  // namespace
