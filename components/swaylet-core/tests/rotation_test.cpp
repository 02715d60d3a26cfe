/*
 * Checks the rules that decide when a charm changes and which one is shown, and the JSON record
 * that stores them. Times of day are text in the table and become minutes since midnight through
 * parse_time; next_time and scheduled then look up a given minute. Interval and daily changes go
 * through Rotation::is_due instead, which compares the last change with a current time and a UTC
 * offset passed in by the caller. That keeps the results independent of the machine's clock and
 * time zone.
 */
#include "swaylet_core/rotation.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

namespace json = swaylet_core::json;
namespace rotation = swaylet_core::rotation;
using rotation::PackTime;
using rotation::Rotation;
using rotation::RotationEvery;
using rotation::RotationSource;

constexpr std::int64_t kNow = 1'780'000'000;

// Gives the minute of the day, so 20:00 is 1200, the same unit parse_time returns.
std::uint32_t at(std::uint32_t hour, std::uint32_t minute) {
  return hour * 60 + minute;
}

TEST(RotationParseTime, HoursColonAndTwoMinuteDigitsWithAnOptionalPlus) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> minute;
  };
  // 7:05 is 7 * 60 + 5 = 425. The minute part must be two characters long, and a plus counts as
  // one of them: "07:+5" is accepted as 5 minutes, while "7:5" is refused. A sign still needs a
  // digit after it, and a minus is never taken. White space is dropped at both ends before any of
  // this.
  const Case cases[] = {
      {"7:05", 425},
      {"07:05", 425},
      {" 07:05 ", 425},
      {"\u00a007:05\u2003\n", 425},  // any Unicode white space
      {"0:00", 0},
      {"23:59", 1439},
      {"+7:05", 425},
      {"07:+5", 425},
      {"+0:+0", 0},
      {"24:00", std::nullopt},
      {"7:60", std::nullopt},
      {"7:5", std::nullopt},
      {"007:05", std::nullopt},
      {"07:05:00", std::nullopt},
      {"0705", std::nullopt},
      {":05", std::nullopt},
      {"ab:05", std::nullopt},
      {"+:05", std::nullopt},
      {"-:05", std::nullopt},
      {"-7:05", std::nullopt},
      {"7:-5", std::nullopt},
      {"7:++", std::nullopt},
      {"++7:05", std::nullopt},
      {"7.05", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rotation::parse_time(c.text), c.minute) << '"' << c.text << '"';
  }
}

TEST(RotationCleanTimes, ValidRowsTrimmedPaddedOneAMinuteInDayOrder) {
  // "a" and "c" share 09:00 and the later row wins. "d" has no valid time and the last row has a
  // blank charm, so both go. What remains is sorted, which puts "b" first with its charm trimmed
  // and its hour padded.
  const std::vector<PackTime> rows = {
      {"a", "09:00"}, {" b ", "8:30"}, {"c", "09:00"}, {"d", "25:00"}, {"  ", "10:00"},
  };
  EXPECT_EQ(rotation::clean_times(rows), (std::vector<PackTime>{{"b", "08:30"}, {"c", "09:00"}}));
  EXPECT_EQ(rotation::clean_times({{"a", "+7:05"}}), (std::vector<PackTime>{{"a", "07:05"}}));
  EXPECT_TRUE(rotation::clean_times({}).empty());
}

TEST(RotationCleanTimes, KeepsTheNinetySixEarliestMinutes) {
  std::vector<PackTime> rows;
  // The decrement sits in the condition because i is unsigned: `i >= 0` would always hold. The
  // loop body sees 99 down to 0.
  for (std::uint32_t i = 100; i-- > 0;) {  // latest first, so order is not what keeps them
    // The minute needs its two digits or parse_time would refuse it. The hour is left unpadded, so
    // c95 goes in as 1:35 and comes out as 01:35.
    rows.push_back({fmt::format("c{}", i), fmt::format("{}:{:02}", i / 60, i % 60)});
  }
  const std::vector<PackTime> cleaned = rotation::clean_times(rows);
  ASSERT_EQ(cleaned.size(), 96u);
  EXPECT_EQ(cleaned.front(), (PackTime{"c0", "00:00"}));
  EXPECT_EQ(cleaned.back(), (PackTime{"c95", "01:35"}));
}

TEST(RotationNextTime, TheNextMinuteAfterElseTomorrowsFirst) {
  // Only the times matter to next_time: the row with an empty charm still counts, and the one
  // without a readable time does not.
  const std::vector<PackTime> table = {{"b", "20:00"}, {"", "8:00"}, {"x", "nonsense"}};
  struct Case {
    std::uint32_t minute;
    std::optional<std::uint32_t> next;
  };
  // The current minute itself is excluded, so 8:00 leads to 20:00, and 20:00 wraps round to 8:00
  // the next day.
  for (const Case& c :
       {Case{0, at(8, 0)}, Case{at(7, 59), at(8, 0)}, Case{at(8, 0), at(20, 0)},
        Case{at(19, 59), at(20, 0)}, Case{at(20, 0), at(8, 0)}, Case{at(23, 59), at(8, 0)}}) {
    EXPECT_EQ(rotation::next_time(table, c.minute), c.next) << c.minute;
  }
  EXPECT_EQ(rotation::next_time({}, 0), std::nullopt);
  EXPECT_EQ(rotation::next_time({{"a", "25:00"}, {"b", "8"}}, 0), std::nullopt);
}

TEST(RotationScheduled, TheLatestRowAtOrBeforeTheMinuteElseYesterdaysLast) {
  const std::vector<std::string> members = {"a", "b"};
  const std::vector<PackTime> table = {{"a", "08:00"}, {"b", "20:00"}};
  struct Case {
    std::uint32_t minute;
    const char* charm;
  };
  // Here the current minute is included: 8:00 already shows "a". Before the first row, the last
  // row of the day before is still in force.
  for (const Case& c : {Case{0, "b"}, Case{at(7, 59), "b"}, Case{at(8, 0), "a"},
                        Case{at(19, 59), "a"}, Case{at(20, 0), "b"}, Case{at(23, 59), "b"}}) {
    EXPECT_EQ(rotation::scheduled(table, members, c.minute), c.charm) << c.minute;
  }
}

TEST(RotationScheduled, EqualMinutesGoToTheLaterRowAndOnlyMembersWithTimesCount) {
  const std::vector<std::string> members = {"a", "b"};
  const std::vector<PackTime> same = {{"a", "08:00"}, {"b", "8:00"}};
  EXPECT_EQ(rotation::scheduled(same, members, at(9, 0)), "b");
  // 7:00 comes before both rows, so the lookup wraps to the day before, and the tie at 08:00 goes
  // to the later row there too.
  EXPECT_EQ(rotation::scheduled(same, members, at(7, 0)), "b");

  // Rows naming no member (not even with spaces) or without a time are passed over.
  const std::vector<PackTime> mixed = {
      {"a", "08:00"}, {"x", "09:00"}, {" b", "10:00"}, {"b", "7:5"}};
  // Charms are matched exactly and not trimmed as in clean_times, so " b" is no member. Only the
  // 08:00 row is left, and it holds all day.
  EXPECT_EQ(rotation::scheduled(mixed, members, at(11, 0)), "a");
  EXPECT_EQ(rotation::scheduled(mixed, members, at(6, 0)), "a");

  EXPECT_EQ(rotation::scheduled({{"x", "08:00"}}, members, at(9, 0)), std::nullopt);
  EXPECT_EQ(rotation::scheduled({}, members, 0), std::nullopt);
  EXPECT_EQ(rotation::scheduled(same, {}, 0), std::nullopt);
}

TEST(RotationScheduled, TheResultIsTheChosenRowsOwnText) {
  const std::vector<PackTime> table = {{"a", "08:00"}, {"b", "20:00"}};
  const auto charm = rotation::scheduled(table, {"a", "b"}, at(9, 0));
  ASSERT_TRUE(charm);
  // Comparing addresses shows that the result points into the table, so the table must outlive it.
  // The member list in the call above is a temporary, gone by now, and a result pointing there
  // would dangle.
  EXPECT_EQ(charm->data(), table[0].charm.data());
}

TEST(RotationIsDue, IntervalsAtAndAroundTheirBounds) {
  struct Case {
    RotationEvery every;
    std::int64_t seconds;
  };
  // The bound is inclusive: with 15 minutes, 899 seconds is too early and 900 is due.
  for (const Case& c : {Case{RotationEvery::minutes_15, 900}, Case{RotationEvery::minutes_30, 1800},
                        Case{RotationEvery::hour_1, 3600}, Case{RotationEvery::hours_3, 10'800}}) {
    SCOPED_TRACE(rotation::name(c.every));
    Rotation r;
    r.every = c.every;
    r.last_change = kNow;
    EXPECT_FALSE(r.is_due(kNow, 0));
    EXPECT_FALSE(r.is_due(kNow + c.seconds - 1, 0));
    EXPECT_TRUE(r.is_due(kNow + c.seconds, 0));
    EXPECT_TRUE(r.is_due(kNow - 1, 0)) << "the clock went back";
  }
}

// A stored lastChange can be any 64-bit number: at either end of the range
// an interval timer is due (long past, or the clock went back).
TEST(RotationIsDue, LastChangeAtTheEndsOfTheRange) {
  // Plain arithmetic overflows here: kNow minus the smallest value does not fit in 64 bits, and
  // neither does the largest value plus the offset of 3600.
  for (const std::int64_t last :
       {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}) {
    for (const RotationEvery every :
         {RotationEvery::minutes_15, RotationEvery::hours_3, RotationEvery::daily}) {
      Rotation r;
      r.every = every;
      r.last_change = last;
      EXPECT_TRUE(r.is_due(kNow, 3600)) << last << " " << rotation::name(every);
    }
  }
}

TEST(RotationIsDue, DailyChangesWithTheLocalDay) {
  // 23:59 local time on a day, for offsets east and west of UTC.
  for (const std::int64_t offset :
       {std::int64_t{5 * 3600 + 1800}, std::int64_t{-8 * 3600}, std::int64_t{0}}) {
    SCOPED_TRACE(offset);
    // Builds 23:59 local time and subtracts the offset to get UTC. Adding 60 seconds and the
    // offset again gives exactly 20'001 * 86'400, the next local midnight, so a daily change can
    // be due after one minute.
    const std::int64_t late = 20'000 * 86'400 + 23 * 3600 + 59 * 60 - offset;
    Rotation r;
    r.every = RotationEvery::daily;
    r.last_change = late;
    EXPECT_FALSE(r.is_due(late + 59, offset)) << "23:59:59 the same day";
    EXPECT_TRUE(r.is_due(late + 60, offset)) << "00:00 the next day";
  }
}

TEST(RotationIsDue, PausedNeverWithoutALastChangeAlwaysStartupAndTimesNever) {
  Rotation r;
  EXPECT_TRUE(r.is_due(kNow, 0)) << "no last change yet";
  // Pausing outranks both reasons to change, a missing last change and one that is long past.
  r.paused = true;
  EXPECT_FALSE(r.is_due(kNow, 0));
  r.last_change = kNow - 86'400;
  EXPECT_FALSE(r.is_due(kNow, 0));
  r.paused = false;
  for (RotationEvery every : {RotationEvery::startup, RotationEvery::times}) {
    r.every = every;
    EXPECT_FALSE(r.is_due(kNow + 30 * 86'400, 0)) << rotation::name(every);
    // The last change is still kNow - 86'400, so this is one second before it. A clock that went
    // back makes even these two modes due.
    EXPECT_TRUE(r.is_due(kNow - 86'401, 0)) << "the clock went back";
  }
}

TEST(RotationRecord, AnEmptyObjectReadsAsTheDefaults) {
  const auto r = rotation::read_rotation(*json::parse("{}"));
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(r->source, RotationSource::pack);
  EXPECT_EQ(r->pack, "");
  EXPECT_EQ(r->every, RotationEvery::hour_1);
  EXPECT_FALSE(r->shuffle);
  EXPECT_FALSE(r->paused);
  EXPECT_EQ(r->last_change, std::nullopt);
  EXPECT_TRUE(r->times.empty());
}

TEST(RotationRecord, EveryKeyReadsAndUnknownKeysAreSkipped) {
  // The keys are out of the writer's order, with an unknown one at each level. The time "8:00" is
  // kept as written, since reading does not tidy rows the way clean_times does.
  const auto r = rotation::read_rotation(*json::parse(
      R"({"times": [{"at": "8:00", "charm": "a", "note": 1}], "source": "allMine",
          "pack": "p", "every": "times", "shuffle": true, "paused": true, "lastChange": -5,
          "future": {"x": []}})"));
  ASSERT_TRUE(r) << r.error().to_string();
  Rotation expected;
  expected.source = RotationSource::all_mine;
  expected.pack = "p";
  expected.every = RotationEvery::times;
  expected.shuffle = true;
  expected.paused = true;
  expected.last_change = -5;
  expected.times = {{"a", "8:00"}};
  EXPECT_EQ(*r, expected);
  // A null lastChange means the same as a missing one, while a null pack is refused below.
  const auto null_change = rotation::read_rotation(*json::parse(R"({"lastChange": null})"));
  ASSERT_TRUE(null_change);
  EXPECT_EQ(null_change->last_change, std::nullopt);
}

TEST(RotationRecord, MalformedRecordsAreRefusedNamingTheRecord) {
  // One bad field refuses the whole record. Unknown keys are skipped, but a known key given twice
  // is an error, and a time row needs both its fields. Only part of each message is compared.
  const std::pair<const char*, const char*> cases[] = {
      {R"([])", "invalid type: sequence, expected struct Rotation"},
      {R"({"every": "weekly"})", "unknown variant `weekly`"},
      {R"({"source": "friends"})", "unknown variant `friends`"},
      {R"({"source": 1})", "invalid type: integer `1`"},
      {R"({"pack": null})", "invalid type: null"},
      {R"({"shuffle": "yes"})", "invalid type: string \"yes\""},
      {R"({"paused": 0})", "invalid type: integer `0`"},
      {R"({"lastChange": 1.5})", "invalid type: floating point `1.5`"},
      {R"({"every": "1h", "every": "3h"})", "duplicate field `every`"},
      {R"({"times": {}})", "invalid type: map, expected a sequence"},
      {R"({"times": ["08:00"]})", "expected struct PackTime"},
      {R"({"times": [{"charm": "a"}]})", "missing field `at`"},
      {R"({"times": [{"at": "08:00"}]})", "missing field `charm`"},
      {R"({"times": [{"charm": "a", "at": "1", "at": "2"}]})", "duplicate field `at`"},
  };
  for (const auto& [text, message] : cases) {
    const auto r = rotation::read_rotation(*json::parse(text));
    ASSERT_FALSE(r) << text;
    EXPECT_NE(r.error().message.find(message), std::string::npos)
        << text << " gave " << r.error().to_string();
  }
}

TEST(RotationRecord, WrittenWithItsKeysInOrder) {
  Rotation r;
  r.source = RotationSource::photos;
  r.every = RotationEvery::times;
  r.times = {{"p1", "08:00"}, {"p2", "20:30"}};
  // Every key is written even at its default, with an unset last change as null.
  EXPECT_EQ(json::write_pretty(rotation::to_json(r)), R"({
  "source": "photos",
  "pack": "",
  "every": "times",
  "shuffle": false,
  "paused": false,
  "lastChange": null,
  "times": [
    {
      "charm": "p1",
      "at": "08:00"
    },
    {
      "charm": "p2",
      "at": "20:30"
    }
  ]
})");
  Rotation interval;
  interval.source = RotationSource::pack;
  interval.pack = "spring";
  interval.every = RotationEvery::minutes_15;
  interval.shuffle = true;
  interval.last_change = kNow;
  // Doubled braces are fmt's escape for single ones, and the lone pair takes kNow.
  EXPECT_EQ(json::write_compact(rotation::to_json(interval)),
            fmt::format(R"({{"source":"pack","pack":"spring","every":"15m","shuffle":true,)"
                        R"("paused":false,"lastChange":{},"times":[]}})",
                        kNow));
  // What is written reads back as the same record.
  const auto back = rotation::read_rotation(rotation::to_json(r));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, r);
}

}  // namespace
