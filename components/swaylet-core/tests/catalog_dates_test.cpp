/*
 * Checks, with tables of texts and expected results, how calendar dates become day counts from
 * 1970-01-01 and clock times become minutes after midnight; nullopt means the text is refused.
 */
#include <gtest/gtest.h>

#include "swaylet_core/festivals.hpp"
#include "swaylet_core/rotation.hpp"

namespace {

TEST(CatalogDates, DayOfAcceptsOnlyRealCalendarDates) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> day;
  };
  // Each part has a fixed width, and a plus sign may take a digit's place: "2024-+4-+5" is 5
  // April, 36 days after 19782, so 19818. "2024-4-+05" also has ten characters, but its second
  // dash is out of place.
  const Case cases[] = {
      {"1970-01-01", 0},
      {"1969-12-31", -1},
      {" 2025-01-31\n", 20119},
      {"2024-02-29", 19782},
      {"2025-02-29", std::nullopt},
      {"2100-02-29", std::nullopt},
      {"2000-02-29", 11016},
      {"2025-13-01", std::nullopt},
      {"2025-00-10", std::nullopt},
      {"2025-04-31", std::nullopt},
      {"2025-1-31", std::nullopt},
      {"25-01-31", std::nullopt},
      {"2025/01/31", std::nullopt},
      {"2025-01-3a", std::nullopt},
      {"", std::nullopt},
      {"\t2000-03-01 ", 11017},
      {"2024-+4-+5", 19818},
      {"+970-01-01", -365242},
      {"0000-02-29", -719469},
      {"2024-04-05-1", std::nullopt},
      {"2024-04-05 10:00", std::nullopt},
      {"2024--4-05", std::nullopt},
      {"2024-4-+05", std::nullopt},
      {"2024-+-05", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(swaylet_core::festivals::day_of(c.text), c.day) << c.text;
  }
}

TEST(CatalogDates, TimeOfDayInMinutes) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> minute;
  };
  // 7:30 is 7 * 60 + 30 = 450. The hour may be one digit, but the minute needs two, so "7:5" is
  // refused.
  const Case cases[] = {
      {"7:30", 450},          {" 07:30 ", 450},         {"0:00", 0},
      {"23:59", 1439},        {"24:00", std::nullopt},  {"7:60", std::nullopt},
      {"7:5", std::nullopt},  {"123:00", std::nullopt}, {":30", std::nullopt},
      {"7.30", std::nullopt}, {"+7:30", 450},           {"7:30pm", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(swaylet_core::rotation::parse_time(c.text), c.minute) << c.text;
  }
}

}  // namespace
