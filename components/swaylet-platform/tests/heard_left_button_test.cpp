#include "swaylet_platform/heard_left_button.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using swaylet_platform::HeardLeftButton;

// A script of what the panel hears and the frames that read it: 'p' a press,
// 'r' a release (each 10 ms after the last event, 3 px further right), 'd' a
// frame while the server says the button is down, 'u' one while it says it
// is up. Each frame's reading is written as 'D' (down), 'U' (up) or 'R' (up,
// with the release's timing).
std::string readings_of(const std::string& script) {
  HeardLeftButton left;
  std::uint32_t time_ms = 1000;
  double x = 100.0;
  std::string readings;
  for (const char step : script) {
    switch (step) {
      case 'p':
        left.pressed(time_ms += 10, x += 3.0, 50.0);
        break;
      case 'r':
        left.released(time_ms += 10, x += 3.0, 50.0, 1.0);
        break;
      default: {
        const auto reading = left.read(step == 'd');
        readings += reading.release ? 'R' : (reading.down ? 'D' : 'U');
      }
    }
  }
  return readings;
}

struct Case {
  const char* what;
  const char* script;
  const char* readings;
};

class HeardLeftButtonOrder : public ::testing::TestWithParam<Case> {};

TEST_P(HeardLeftButtonOrder, EachChangeOfTheButtonIsReadInTurn) {
  EXPECT_EQ(readings_of(GetParam().script), GetParam().readings) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Frames, HeardLeftButtonOrder,
    ::testing::Values(
        Case{"a press, held, let go", "upddru", "UDDR"},
        Case{"a whole click between two frames: its press, then its release", "upruu", "UDR"},
        Case{"a click and the next press between two frames", "uprpddd", "UDRD"},
        Case{"the next press while the first is read down", "updrpdd", "UDRD"},
        Case{"the server says up before the release is heard: no press again", "upduruu", "UDURU"},
        Case{"a release without a heard press carries no timing", "uruu", "UUU"},
        Case{"a second click behind an unread one is read, untimed", "uprprpuuuuu", "UDRDUU"}));

TEST(HeardLeftButton, TheReleaseTellsHowLongAndHowFarFromItsPress) {
  HeardLeftButton left;
  left.pressed(4294967000u, 10.0, 20.0);  // the server's clock wraps meanwhile
  ASSERT_TRUE(left.read(true).down);
  left.released(200u, 13.0, 24.0, 2.0);
  const auto reading = left.read(false);
  EXPECT_FALSE(reading.down);
  ASSERT_TRUE(reading.release.has_value());
  EXPECT_DOUBLE_EQ(reading.release->held_seconds, 0.496);
  EXPECT_DOUBLE_EQ(reading.release->moved, 10.0);
}

TEST(HeardLeftButton, ForgottenPressesAndReleasesAreNotRead) {
  HeardLeftButton left;
  left.pressed(10, 0.0, 0.0);
  left.released(20, 0.0, 0.0, 1.0);
  left.pressed(30, 0.0, 0.0);
  EXPECT_TRUE(left.unread());
  left.forget();
  EXPECT_FALSE(left.unread());
  const auto reading = left.read(false);
  EXPECT_FALSE(reading.down);
  EXPECT_FALSE(reading.release.has_value());
}

}  // namespace
