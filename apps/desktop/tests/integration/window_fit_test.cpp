/*
 * Checks the window sizes and positions that fit_logical and fit_physical work out from a
 * display's frame, visible frame and scale. Two tests run a table of displays through one function
 * each and compare the whole result at once; the logical table then checks the window's edges
 * against the visible frame separately. The last test feeds coordinates that are not numbers.
 */
#include "integration/window_fit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace {

using swaylet_core::display::DisplayInfo;
using swaylet_core::display::DisplayRect;
using namespace swaylet_desktop::window_fit;

DisplayInfo display(DisplayRect frame, DisplayRect visible, double scale = 1.0) {
  DisplayInfo d;
  d.id = "x11-DP-1";
  d.frame = frame;
  d.visible_frame = visible;
  d.scale = scale;
  return d;
}

TEST(WindowFit, LogicalSizeAndPlacement) {
  struct Case {
    const char* name;
    DisplayInfo display;
    LogicalFit want;
  };
  // A fit leaves 24 on each side plus 28 for the title bar: 1000 x 700 gives 1000 - 48 = 952 by
  // 700 - 28 - 48 = 624. Centring uses the whole frame: on the second display y is (1024 - 760 -
  // 28) / 2 = 118, where the visible frame would give 133.
  const Case cases[] = {
      {"roomy display keeps the default size, centred",
       display({0, 0, 1920, 1080}, {0, 0, 1920, 1080}),
       {1180, 760, 700, 480, 370, 146}},
      {"1000 x 700 visible",
       display({0, 0, 1000, 700}, {0, 0, 1000, 700}),
       {952, 624, 700, 480, 24, 24}},
      {"800 x 500 visible",
       display({0, 0, 800, 500}, {0, 0, 800, 500}),
       {752, 424, 700, 424, 24, 24}},
      {"narrower than the margin: width 1, still inside",
       display({0, 0, 40, 700}, {0, 0, 40, 700}),
       {1, 624, 1, 480, 20, 24}},
      // A top panel of 100 and a bottom dock of 200 at scale 2: centred on the
      // whole frame would put the title bar under the panel, so it is pushed down.
      {"panels push the window into the visible frame, scale 2",
       display({0, 0, 2000, 1700}, {0, 200, 2000, 1000}, 2.0),
       {952, 424, 700, 424, 24, 148}},
      {"second display to the right",
       display({1920, 0, 1280, 1024}, {1920, 30, 1280, 994}),
       {1180, 760, 700, 480, 1970, 118}},
      {"scale below 1 counts as 1",
       display({0, 0, 1000, 700}, {0, 0, 1000, 700}, 0.5),
       {952, 624, 700, 480, 24, 24}},
  };
  for (const auto& c : cases) {
    const auto got = fit_logical(c.display);
    EXPECT_EQ(got, c.want) << c.name << ": " << got.width << "x" << got.height << " min "
                           << got.min_width << "x" << got.min_height << " at " << got.x << ","
                           << got.y;
    // Title bar included, the window stays inside the visible frame when it fits.
    const double s = std::max(c.display.scale, 1.0);
    const auto& v = c.display.visible_frame;
    EXPECT_GE(got.x, v.x / s) << c.name;
    EXPECT_GE(got.y, v.y / s) << c.name;
    EXPECT_LE(got.x + got.width, (v.x + v.width) / s) << c.name;
    // The scale 2 case meets this bound exactly: 148 + 424 + 28 = 600, and (200 + 1000) / 2 = 600.
    EXPECT_LE(got.y + got.height + 28, (v.y + v.height) / s) << c.name;
  }
}

TEST(WindowFit, PhysicalFitUsesTheWindowFrameOrATitleBarGuess) {
  struct Case {
    const char* name;
    DisplayInfo display;
    std::optional<FrameAllowance> frame;
    PhysicalFit want;
  };
  // The allowance comes off the size together with the margin: 1000 - 48 - 10 = 942 and 700 - 48 -
  // 40 = 612. With no allowance at scale 2 the height is 1400 - 96 - 64 = 1240, while the width
  // loses the margin alone: 2000 - 96 = 1904.
  const Case cases[] = {
      {"frame read: 10 x 40",
       display({0, 0, 1000, 700}, {0, 0, 1000, 700}),
       FrameAllowance{10, 40},
       {942, 612, 700, 480, 24, 24}},
      {"frame unknown at scale 2: dy = 64",
       display({0, 0, 2000, 1400}, {0, 0, 2000, 1400}, 2.0),
       std::nullopt,
       {1904, 1240, 1400, 960, 48, 48}},
      {"roomy display caps at the default times the scale",
       display({0, 0, 3840, 2160}, {0, 0, 3840, 2160}, 2.0),
       FrameAllowance{0, 0},
       {2360, 1520, 1400, 960, 740, 320}},
      {"negative allowance counts as 0",
       display({0, 0, 1000, 700}, {0, 0, 1000, 700}),
       FrameAllowance{-5, -5},
       {952, 652, 700, 480, 24, 24}},
      {"tiny visible frame",
       display({0, 0, 30, 30}, {0, 0, 30, 30}),
       FrameAllowance{0, 0},
       {1, 1, 1, 1, 15, 15}},
  };
  for (const auto& c : cases) {
    const auto got = fit_physical(c.display, c.frame);
    EXPECT_EQ(got, c.want) << c.name << ": " << got.width << "x" << got.height << " min "
                           << got.min_width << "x" << got.min_height << " at " << got.x << ","
                           << got.y;
  }
}

// NaN compares false with every number, so clamping alone cannot be relied on to bring such a
// position into range; the result must still be 0.
TEST(WindowFit, NotANumberGivesAZeroPosition) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const auto got =
      fit_physical(display({nan, nan, 1000, 700}, {nan, nan, 1000, 700}), std::nullopt);
  EXPECT_EQ(got.x, 0);
  EXPECT_EQ(got.y, 0);
}

}  // namespace
