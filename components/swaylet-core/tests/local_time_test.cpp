#include "swaylet_core/local_time.hpp"

#include <gtest/gtest.h>

namespace {

using namespace swaylet_core::local_time;

struct Case {
  std::int64_t unix_seconds;
  std::int64_t offset;
  std::int64_t day;
  int minute;
};

TEST(LocalTime, DayAndMinuteAroundMidnightAndOffsets) {
  const Case cases[] = {
      {0, 0, 0, 0},
      {86'399, 0, 0, 1439},
      {86'400, 0, 1, 0},
      {86'399, 1, 1, 0},
      {0, -1, -1, 1439},
      // India: UTC 18:29:59 is 23:59:59 local, 18:30 is the next day's midnight.
      {86'400 + 66'599, 19'800, 1, 1439},
      {86'400 + 66'600, 19'800, 2, 0},
      // West of UTC the local day starts later than UTC's.
      {86'400 + 3'599, -3'600, 0, 1439},
      {86'400 + 3'600, -3'600, 1, 0},
      // A clock before 1970 counts as 1970's first second, before the offset.
      {-500, 0, 0, 0},
      {-500, -3'600, -1, 1380},
      {-500, 19'800, 0, 330},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.unix_seconds << " at " << c.offset);
    EXPECT_EQ(local_day(c.unix_seconds, c.offset), c.day);
    EXPECT_EQ(minute_of_day(c.unix_seconds, c.offset), c.minute);
  }
}

TEST(LocalTime, DayStartIsTheFirstSecondOfThatLocalDay) {
  for (std::int64_t offset : {std::int64_t{-36'000}, std::int64_t{0}, std::int64_t{19'800}}) {
    std::int64_t start = day_start(20'000, offset);
    EXPECT_EQ(local_day(start, offset), 20'000);
    EXPECT_EQ(minute_of_day(start, offset), 0);
    EXPECT_EQ(local_day(start - 1, offset), 19'999);
  }
}

}  // namespace
