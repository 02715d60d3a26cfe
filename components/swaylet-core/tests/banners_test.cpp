/*
 * Checks how banners get from JSON into the list and from there to the screen. banners::set_from
 * filters raw elements and replaces one list shared by the whole process, which banners::all reads
 * back, so the tests that use it set the list before they look. The date, country, strip and
 * wording tests work on Banner values built by hand and leave that list alone. Close counts live
 * in a map the caller owns and passes in.
 */
#include "swaylet_core/banners.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "json_edit.hpp"
#include "swaylet_core/festivals.hpp"

namespace {

namespace banners = swaylet_core::banners;
namespace json = swaylet_core::json;

// A valid element to start from. Each case changes it in one respect, so a refusal can be traced
// to that change; the id varies so that neighbours do not count as duplicates.
json::Value element(std::string id) {
  return json::Object{{"id", {}, std::move(id)},    {"kind", {}, "charms"},
                      {"title", {}, "New charms"},  {"text", {}, "Fresh."},
                      {"button", {}, "Open"},       {"target", {}, "pack"},
                      {"targetId", {}, "diwali"},   {"pictures", {}, json::Array{"star"}},
                      {"starts", {}, "2025-01-01"}, {"ends", {}, "2025-01-31"},
                      {"notify", {}, true}};
}

using json_edit::drop;
using json_edit::put;

// Puts a space after each id, the last one too, so expected strings end in a space.
std::string ids(const std::vector<banners::Banner>& list) {
  std::string out;
  for (const auto& b : list)
    out += b.id + " ";
  return out;
}

// Shows that length limits count characters and not bytes: 60 of these letters take 180 bytes and
// still pass as a title.
std::string n_chars(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i)
    s += "\xE0\xAE\x95";  // one Tamil letter, three bytes
  return s;
}

// Dereferences the result unchecked, so the date must be one that exists.
std::int64_t day(const char* date) {
  return *swaylet_core::festivals::day_of(date);
}

// The changed element stands between two good ones. Finding "before after " proves that a bad
// element is dropped without taking its neighbours along or disturbing their order.
TEST(Banners, ElementChecksDropOnlyTheBadElement) {
  using Change = std::function<void(json::Value&)>;
  struct Case {
    const char* name;
    Change change;
    bool enters;
  };
  // The returned function copies key and value, because it runs in the loop below, long after
  // these parameters are gone.
  const auto set = [](const char* key, json::Value value) {
    return [=](json::Value& v) { put(v, key, value); };
  };
  const auto translation = [](const char* field, std::string text) {
    return [=](json::Value& v) {
      put(v, "translations", json::Object{{"ta", {}, json::Object{{field, {}, text}}}});
    };
  };
  const Case cases[] = {
      {"complete", [](json::Value&) {}, true},
      {"only required keys",
       [](json::Value& v) {
         for (const char* k : {"text", "button", "targetId", "pictures", "notify"})
           drop(v, k);
         // A pack target with an empty targetId is refused, so the target becomes none once
         // targetId is dropped.
         put(v, "target", "none");
       },
       true},
      {"unknown key ignored", set("colour", json::Value(3)), true},
      {"kind unknown", set("kind", "stories"), false},
      {"target unknown", set("target", "page"), false},
      {"notify as text", set("notify", "true"), false},
      {"countries null", set("countries", json::Value()), false},
      {"title missing", [](json::Value& v) { drop(v, "title"); }, false},
      {"ends missing", [](json::Value& v) { drop(v, "ends"); }, false},
      {"id upper case", set("id", "News"), false},
      {"title of spaces", set("title", "   "), false},
      {"title of 60 characters", set("title", n_chars(60)), true},
      {"title of 61 characters", set("title", n_chars(61)), false},
      {"text of 140", set("text", n_chars(140)), true},
      {"text of 141", set("text", n_chars(141)), false},
      {"button of 30", set("button", n_chars(30)), true},
      {"button of 31", set("button", n_chars(31)), false},
      {"target none with empty targetId",
       [](json::Value& v) {
         put(v, "target", "none");
         put(v, "targetId", "");
       },
       true},
      {"target pack with empty targetId", set("targetId", ""), false},
      {"target pack with upper-case targetId", set("targetId", "Diwali"), false},
      {"starts on a day that does not exist", set("starts", "2025-02-29"), false},
      {"one-day banner", set("ends", "2025-01-01"), true},
      {"ends before starts", set("ends", "2024-12-31"), false},
      {"three pictures", set("pictures", json::Array{"a", "b", "c"}), true},
      {"four pictures", set("pictures", json::Array{"a", "b", "c", "d"}), false},
      {"bad picture id", set("pictures", json::Array{"-a"}), false},
      {"countries IN and MY", set("countries", json::Array{"IN", "MY"}), true},
      {"country lower case", set("countries", json::Array{"in"}), false},
      {"60 countries", set("countries", json::Array(60, json::Value("IN"))), true},
      {"61 countries", set("countries", json::Array(61, json::Value("IN"))), false},
      {"translated title of 60", translation("title", n_chars(60)), true},
      {"translated title of 61", translation("title", n_chars(61)), false},
      {"translated text of 141", translation("text", n_chars(141)), false},
      {"translated button of 31", translation("button", n_chars(31)), false},
      {"translation with unknown keys", translation("colour", "x"), true},
      {"translation title not a text",
       [](json::Value& v) {
         put(v, "translations", json::Object{{"ta", {}, json::Object{{"title", {}, 1}}}});
       },
       false},
      {"21 translations",
       [](json::Value& v) {
         json::Object t;
         // The keys l0 to l20 all differ, so a repeated key cannot be the cause of the refusal.
         for (int i = 0; i < 21; ++i)
           t.push_back({"l" + std::to_string(i), {}, json::Object{}});
         put(v, "translations", std::move(t));
       },
       false},
      {"title given twice",
       [](json::Value& v) {
         // Appends to the member list directly, because put() serves to change a key that exists
         // and this case needs the title twice.
         v.as_object().push_back({"title", {}, "Again"});
       },
       false},
      {"not an object", [](json::Value& v) { v = json::Value("banner"); }, false},
  };
  for (const Case& c : cases) {
    json::Value candidate = element("middle");
    c.change(candidate);
    banners::set_from({element("before"), candidate, element("after")});
    EXPECT_EQ(ids(banners::all()), c.enters ? "before middle after " : "before after ") << c.name;
  }
}

TEST(Banners, FirstValidOfEachIdUpToFifty) {
  // An element that fails the checks does not claim its id, so the second "dup" is the first valid
  // one and wins over the third.
  json::Value invalid_first = element("dup");
  put(invalid_first, "kind", "other");
  json::Value second = element("dup");
  put(second, "title", "Second");
  json::Value third = element("dup");
  put(third, "title", "Third");
  banners::set_from({invalid_first, second, third});
  ASSERT_EQ(banners::all().size(), 1u);
  EXPECT_EQ(banners::all()[0].title, "Second");

  json::Array sixty;
  // i / 2 * 2 rounds down to an even number and gives b0, b0, b2, b2 up to b58, b58: 30 ids from
  // 60 elements. With b100 to b129 there are 60 different ids, and the limit of 50 leaves the
  // first 20 of those, up to b119. Counting the repeats towards the limit would end the list much
  // earlier.
  for (int i = 0; i < 60; ++i)
    sixty.push_back(element("b" + std::to_string(i / 2 * 2)));
  for (int i = 100; i < 130; ++i)
    sixty.push_back(element("b" + std::to_string(i)));
  banners::set_from(sixty);
  const auto all = banners::all();
  ASSERT_EQ(all.size(), 50u);
  EXPECT_EQ(all[29].id, "b58");
  EXPECT_EQ(all[30].id, "b100");
  EXPECT_EQ(all[49].id, "b119");

  banners::set_from({});
  EXPECT_TRUE(banners::all().empty());
}

// Skips the checks of set_from. An empty country list means the banner is shown everywhere.
banners::Banner made(std::string id, const char* starts, const char* ends,
                     std::vector<std::string> countries = {}) {
  banners::Banner b;
  b.id = std::move(id);
  b.title = "T";
  b.starts = starts;
  b.ends = ends;
  b.countries = std::move(countries);
  return b;
}

TEST(Banners, OnTodayByDateAndCountryNewestStartFirst) {
  const std::vector<banners::Banner> list = {
      made("d10", "2025-01-10", "2025-01-20"),
      made("d12a", "2025-01-12", "2025-01-20", {"IN"}),
      made("d12b", "2025-01-12", "2025-01-15"),
      made("d11", "2025-01-11", "2025-01-20", {"MY", "SG"}),
      made("later", "2025-01-16", "2025-01-20"),
      made("over", "2025-01-01", "2025-01-13"),
  };
  struct Case {
    const char* day;
    const char* country;
    const char* shown;
  };
  // For 14 January and IN, d11 is left out because it names MY and SG, "later" has not begun and
  // "over" has ended. An empty country switches the country filter off, so d11 returns. d12a and
  // d12b start on the same day and keep their order in the list.
  const Case cases[] = {
      {"2025-01-14", "", "d12a d12b d11 d10 "},      {"2025-01-14", "IN", "d12a d12b d10 "},
      {"2025-01-14", "MY", "d12b d11 d10 "},         {"2025-01-14", "US", "d12b d10 "},
      {"2025-01-13", "", "d12a d12b d11 d10 over "},  // both ends inclusive
      {"2025-01-20", "", "later d12a d11 d10 "},     {"2024-12-31", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ids(banners::on_today(list, day(c.day), c.country)), c.shown)
        << c.day << " " << c.country;
  }
}

TEST(Banners, StripTakesThreeInGivenOrderSkippingHidden) {
  const std::vector<banners::Banner> list = {
      made("old", "2025-01-01", "2025-01-31"),    made("newer", "2025-01-09", "2025-01-31"),
      made("hidden", "2025-01-05", "2025-01-31"), made("gone", "2025-01-01", "2025-01-02"),
      made("fourth", "2025-01-03", "2025-01-31"), made("fifth", "2025-01-04", "2025-01-31"),
  };
  // The given order stands although "newer" starts later than "old". "hidden" and the ended "gone"
  // take no place, so "fourth" is the third banner and "fifth" is cut off.
  EXPECT_EQ(ids(banners::current(list, day("2025-01-10"), "IN", {"hidden"})), "old newer fourth ");
  EXPECT_EQ(ids(banners::current(list, day("2025-01-10"), "", {})), "old newer hidden ");
}

TEST(Banners, ClosingThreeTimesHidesForGood) {
  banners::CloseCounts closes;
  banners::count_close(closes, "news");
  banners::count_close(closes, "news");
  EXPECT_TRUE(banners::hidden_for_good(closes).empty());
  banners::count_close(closes, "news");
  EXPECT_EQ(banners::hidden_for_good(closes), std::vector<std::string>{"news"});
  // A further close leaves the count at three, so it does not grow without end.
  banners::count_close(closes, "news");
  EXPECT_EQ(closes.at("news"), 3);
}

TEST(Banners, CloseCountsKeepAHundredIds) {
  banners::CloseCounts closes;
  // Adding 100 keeps the numbers at three digits, so the text order of m100 to m199 is also their
  // numeric order. When a new id makes 101, the smallest id goes, which is m100 once "z" is added.
  for (int i = 0; i < 100; ++i)
    closes["m" + std::to_string(100 + i)] = 1;

  banners::CloseCounts after_all = closes;
  banners::count_close(after_all, "z");
  EXPECT_EQ(after_all.size(), 100u);
  EXPECT_FALSE(after_all.contains("m100"));
  EXPECT_EQ(after_all.at("z"), 1);

  banners::CloseCounts before_all = closes;
  banners::count_close(before_all, "a");
  EXPECT_EQ(before_all, closes);  // the new entry was the smallest and went again
}

TEST(Banners, WordsFallBackFieldByField) {
  banners::Banner b = made("b", "2025-01-01", "2025-01-02");
  b.title = " Title ";
  b.text = " Text ";
  b.button = "Button";
  // Blank counts as missing: the empty title and the button of two spaces fall back to the
  // banner's own words, while the text is used after trimming. A language without an entry, such
  // as hi, takes the banner's own three.
  b.translations["en"] = {"", " English text ", "  "};
  b.translations["ta"] = {"Thalaippu", "", "Open"};
  EXPECT_EQ(b.words("en"), (banners::Words{"Title", "English text", "Button"}));
  EXPECT_EQ(b.words("ta"), (banners::Words{"Thalaippu", "Text", "Open"}));
  EXPECT_EQ(b.words("hi"), (banners::Words{"Title", "Text", "Button"}));
}

}  // namespace
