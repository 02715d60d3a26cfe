/*
 * Checks how the JSON inside a signed catalogue is turned into typed values. Each payload is
 * signed with the test key first, so the signature cannot be the reason for a refusal and the
 * reading step is what shows. One table separates readable shapes from unreadable ones; the other
 * tests look at defaults, at the lenient Linux version and at the values themselves. Validation
 * runs in the same call, so a payload can be read properly and still be refused afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog_signing.hpp"
#include "swaylet_core/catalog.hpp"

namespace {

namespace catalog = swaylet_core::catalog;
using catalog_signing::signed_envelope;

// Goes through the whole verification rather than the parser alone, so the error may come from a
// later step. Callers that care must look at the error's kind.
std::expected<catalog::Catalog, catalog::CatalogError> read(std::string_view payload) {
  return catalog::verify(signed_envelope(payload), catalog_signing::test_key().public_base64());
}

// Has the required file name and a fingerprint of 64 lower-case hex digits, so that validation
// accepts it too. The charm below is built from this text while globals are initialised, so this
// definition has to come first.
const std::string kFile =
    R"({"path":"manifest.json","sha256":")" + std::string(64, 'a') + R"(","size":10})";
const std::string kCharm = R"({"id":"star","version":1,"files":[)" + kFile + "]}";

// A catalogue with `members` added after the required keys.
std::string with(std::string_view members) {
  std::string out = R"({"kind":"catalog","issuedAt":1,"charms":[)" + kCharm + "]";
  // The comma is added only when something follows, as a trailing comma would make the JSON
  // malformed.
  if (!members.empty()) {
    out += ",";
    out += members;
  }
  return out + "}";
}

// Depth 3 gives "[[[]]]". In the table the catalogue object and the features object count as two
// levels more, so 125 arrays reach 127 and are read, while 126 reach 128 and are refused.
std::string nested_arrays(int depth) {
  return std::string(static_cast<std::size_t>(depth), '[') +
         std::string(static_cast<std::size_t>(depth), ']');
}

TEST(CatalogPayload, ReadsOnlyTheDefinedShape) {
  struct Case {
    std::string name;
    std::string payload;
    // False means refused as unreadable; true says nothing about whether validation accepts the
    // catalogue.
    bool reads;
  };
  // Extra keys are tolerated at the top level and in latestVersions, packs and pack time rows, but
  // refused in charms, files, categories and pack translations. Null is accepted for
  // buddyReminders, latestVersions, minAppVersion and startsAt, yet not for charms, banners or
  // festivals. Numbers are tried around their type's limit: 4294967295 is the largest u32,
  // 2147483648 is one past the largest i32, and issuedAt refuses 1.0 although its value is whole.
  const std::vector<Case> cases = {
      {"smallest", R"({"kind":"catalog","issuedAt":-5,"charms":[]})", true},
      {"issuedAt as text", R"({"kind":"catalog","issuedAt":"1","charms":[]})", false},
      {"issuedAt fractional", R"({"kind":"catalog","issuedAt":1.0,"charms":[]})", false},
      {"charms null", R"({"kind":"catalog","issuedAt":1,"charms":null})", false},
      {"charms missing", R"({"kind":"catalog","issuedAt":1})", false},
      {"kind twice", R"({"kind":"catalog","kind":"catalog","issuedAt":1,"charms":[]})", false},
      {"extra top-level key", with(R"("comment":{"x":[null]})"), true},
      {"buddyReminders null", with(R"("buddyReminders":null)"), true},
      {"banners null", with(R"("banners":null)"), false},
      {"festivals null", with(R"("festivals":null)"), false},
      {"features not an object", with(R"("features":[])"), false},
      {"charm with an extra key",
       R"({"kind":"catalog","issuedAt":1,"charms":[{"id":"a","version":1,"files":[],"x":1}]})",
       false},
      {"charm without files",
       R"({"kind":"catalog","issuedAt":1,"charms":[{"id":"a","version":1}]})", false},
      {"version at the u32 bound",
       R"({"kind":"catalog","issuedAt":1,"charms":[{"id":"a","version":4294967295,"files":[]}]})",
       true},
      {"version past the u32 bound",
       R"({"kind":"catalog","issuedAt":1,"charms":[{"id":"a","version":4294967296,"files":[]}]})",
       false},
      {"minAppVersion null",
       R"({"kind":"catalog","issuedAt":1,"charms":[{"id":"a","version":1,"minAppVersion":null,"files":[]}]})",
       true},
      {"file with an extra key",
       R"({"kind":"catalog","issuedAt":1,"charms":[{"id":"a","version":1,"files":[{"path":"p","sha256":"s","size":1,"mode":1}]}]})",
       false},
      {"file size negative",
       R"({"kind":"catalog","issuedAt":1,"charms":[{"id":"a","version":1,"files":[{"path":"p","sha256":"s","size":-1}]}]})",
       false},
      {"file size fractional",
       R"({"kind":"catalog","issuedAt":1,"charms":[{"id":"a","version":1,"files":[{"path":"p","sha256":"s","size":1.5}]}]})",
       false},
      {"file size 2^64",
       R"({"kind":"catalog","issuedAt":1,"charms":[{"id":"a","version":1,"files":[{"path":"p","sha256":"s","size":18446744073709551616}]}]})",
       false},
      {"latestVersions null", with(R"("latestVersions":null)"), true},
      {"latestVersions with an extra key", with(R"("latestVersions":{"mac":"1.0.0","linux":1})"),
       true},
      {"latestVersions mac as a number", with(R"("latestVersions":{"mac":1})"), false},
      {"category with id and name only", with(R"("categories":[{"id":"luck","name":"Luck"}])"),
       true},
      {"category with an extra key",
       with(R"("categories":[{"id":"luck","name":"Luck","icon":"x"}])"), false},
      {"category sortOrder past i32",
       with(R"("categories":[{"id":"luck","name":"Luck","sortOrder":2147483648}])"), false},
      {"pack with an extra key",
       with(R"("packs":[{"id":"p","kind":"pack","name":"P","status":"on_sale","x":1}])"), true},
      {"pack without status", with(R"("packs":[{"id":"p","kind":"pack","name":"P"}])"), false},
      {"pack status capitalised",
       with(R"("packs":[{"id":"p","kind":"pack","name":"P","status":"Retired"}])"), false},
      {"pack kind unknown",
       with(R"("packs":[{"id":"p","kind":"bundle","name":"P","status":"retired"}])"), false},
      {"pack translation with only a name",
       with(R"("packs":[{"id":"p","kind":"everything","name":"P","status":"retired",)"
            R"("translations":{"ta":{"name":"x"}}}])"),
       true},
      {"pack translation with an extra key",
       with(R"("packs":[{"id":"p","kind":"pack","name":"P","status":"on_sale",)"
            R"("translations":{"ta":{"name":"x","title":"y"}}}])"),
       false},
      {"pack startsAt null",
       with(R"("packs":[{"id":"p","kind":"pack","name":"P","status":"on_sale","startsAt":null}])"),
       true},
      {"pack startsAt as a date",
       with(
           R"("packs":[{"id":"p","kind":"pack","name":"P","status":"on_sale","startsAt":"2025-01-01"}])"),
       false},
      {"pack time row without at",
       with(R"("packs":[{"id":"p","kind":"pack","name":"P","status":"on_sale",)"
            R"("times":[{"charm":"star"}]}])"),
       false},
      {"packTimes row without at", with(R"("packTimes":{"p":[{"charm":"star"}]})"), false},
      {"packTimes row with an extra key",
       with(R"("packTimes":{"p":[{"charm":"star","at":"7:30","note":1}]})"), true},
      {"charmCountries value a number", with(R"("charmCountries":{"star":1})"), false},
      {"arrays nested 127 levels in all", with(R"("features":{"x":)" + nested_arrays(125) + "}"),
       true},
      {"arrays nested 128 levels in all", with(R"("features":{"x":)" + nested_arrays(126) + "}"),
       false},
      {"invalid UTF-8 in a text", with("\"charmPrompts\":[\"\xC3\x28\"]"), false},
      {"not an object", "[]", false},
  };
  for (const Case& c : cases) {
    // Some readable rows do fail later. The charm with version 4294967295 has an empty file list,
    // which validation refuses, but its version was read, and that is all the row asks.
    const auto r = read(c.payload);
    if (c.reads) {
      // Reading passed when anything but the reading refuses it.
      EXPECT_TRUE(r || r.error().kind != catalog::CatalogError::Kind::unreadable) << c.name;
    } else {
      // Must stop here on success, since the next line takes the error out of the result.
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().to_string(), "catalogue is not readable") << c.name;
    }
  }
}

TEST(CatalogPayload, AbsentKeysTakeTheirDefaults) {
  // Holds just the three required keys. Lists and maps then come out empty, and the optional
  // members stay unset instead of holding an empty value.
  const auto c = read(R"({"kind":"catalog","issuedAt":7,"charms":[]})");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->issued_at, 7);
  EXPECT_TRUE(c->categories.empty());
  EXPECT_TRUE(c->packs.empty());
  EXPECT_TRUE(c->free_packs.empty());
  EXPECT_TRUE(c->pack_times.empty());
  EXPECT_TRUE(c->charm_countries.empty());
  EXPECT_FALSE(c->latest_versions);
  EXPECT_FALSE(c->buddy_reminders);
  EXPECT_TRUE(c->banners.empty());
  EXPECT_TRUE(c->features.empty());
  EXPECT_TRUE(c->charm_stories.empty());
}

TEST(CatalogPayload, LinuxVersionIsReadWhenTextAndOtherwiseLeftOut) {
  // A Linux version that is a number or null is dropped and the rest of the catalogue survives.
  // The mac version is stricter: the table above refuses the whole payload when it is a number.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {R"("latestVersions":{"mac":"1.0.0","linux":"0.2.0"})", "0.2.0"},
      {R"("latestVersions":{"mac":"1.0.0","linux":1})", std::nullopt},
      {R"("latestVersions":{"linux":null})", std::nullopt},
      {R"("latestVersions":{"mac":"1.0.0"})", std::nullopt},
  };
  for (const auto& [fragment, want] : cases) {
    const auto c = read(with(fragment));
    // Tests the result before looking inside it, so a failed read is reported with its fragment
    // and never dereferenced.
    ASSERT_TRUE(c && c->latest_versions) << fragment;
    EXPECT_EQ(c->latest_versions->linux_version, want) << fragment;
  }
}

TEST(CatalogPayload, ReadsValuesAsWritten) {
  const auto c = read(
      with(R"("charmCountries":{"star":"IN","star":"MY"},)"
           R"("latestVersions":{"mac":"0.2.0"},)"
           R"("buddyReminders":[1,"two"],)"
           R"("features":{"fun":true,"fun":false},)"
           R"("categories":[{"id":"luck","name":"Luck","translations":{"ta":"x"},"sortOrder":-3}],)"
           R"("packs":[{"id":"p","kind":"everything","name":"P","status":"retired","startsAt":5,)"
           R"("charms":["star"],"free":true,"times":[{"charm":"star","at":"7:30"}]}])"));
  ASSERT_TRUE(c) << c.error().to_string();
  // When a map key is repeated the last value wins, so "MY" replaces "IN", and the repeated
  // feature below ends as false. That differs from a repeated top-level field such as kind, which
  // makes the payload unreadable.
  EXPECT_EQ(c->charm_countries.at("star"), "MY");
  // The members are filled by position: the mac text lands in the second one and the others must
  // stay unset.
  EXPECT_EQ(c->latest_versions, (catalog::LatestVersions{std::nullopt, "0.2.0", std::nullopt,
                                                         std::nullopt, std::nullopt}));
  ASSERT_TRUE(c->buddy_reminders);
  // A number next to a text is fine, because the entries are not held to one type when read.
  EXPECT_EQ(c->buddy_reminders->size(), 2u);
  EXPECT_EQ(c->features.at("fun"), swaylet_core::json::Value(false));
  ASSERT_EQ(c->charms.size(), 1u);
  EXPECT_EQ(c->charms[0].files[0].size, 10u);
  ASSERT_EQ(c->categories.size(), 1u);
  EXPECT_EQ(c->categories[0].sort_order, -3);
  EXPECT_EQ(c->categories[0].translations.at("ta"), "x");
  ASSERT_EQ(c->packs.size(), 1u);
  const auto& pack = c->packs[0];
  EXPECT_EQ(pack.kind, swaylet_core::packs::PackKind::everything);
  EXPECT_EQ(pack.status, swaylet_core::packs::PackStatus::retired);
  EXPECT_EQ(pack.starts_at, 5);
  // Only startsAt was given, so the other end of the season must stay open.
  EXPECT_FALSE(pack.ends_at);
  EXPECT_TRUE(pack.free);
  // The time is kept as the text "7:30"; reading does not turn it into minutes.
  EXPECT_EQ(pack.times, (std::vector<swaylet_core::rotation::PackTime>{{"star", "7:30"}}));
}

}  // namespace
