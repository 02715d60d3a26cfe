/*
 * Checks the two steps from rope points to evenly placed samples: catmull_rom smooths a polyline
 * into a denser one, and along walks a polyline and returns positions paired with a turn angle.
 * The expected numbers are small enough to work out by hand.
 */
#include "swaylet_render/spline.hpp"

#include <gtest/gtest.h>

#include <numbers>
#include <vector>

namespace {

using swaylet_render::spline::along;
using swaylet_render::spline::catmull_rom;
using swaylet_render::spline::Vec2;

TEST(CatmullRom, ShortInputsAreCopied) {
  const std::vector<Vec2> two{{0, 0}, {3, 4}};
  EXPECT_EQ(catmull_rom(two, 4), two);
  const std::vector<Vec2> three{{0, 0}, {10, 0}, {10, 10}};
  EXPECT_EQ(catmull_rom(three, 1), three);
  EXPECT_TRUE(catmull_rom({}, 4).empty());
}

TEST(CatmullRom, PassesThroughEveryPointWithExtrapolatedEnds) {
  const std::vector<Vec2> rope{{0, 0}, {10, 0}, {10, 10}};
  const std::vector<Vec2> curve = catmull_rom(rope, 4);
  // Two segments of 4 steps each plus the final point: 2 * 4 + 1 = 9, with the input points at
  // multiples of 4.
  ASSERT_EQ(curve.size(), 9U);
  EXPECT_EQ(curve[0], rope[0]);
  EXPECT_EQ(curve[4], rope[1]);
  EXPECT_EQ(curve[8], rope[2]);
  // Halfway along the first segment, with P(-1) = 2 P(0) - P(1) = (-10, 0).
  EXPECT_FLOAT_EQ(curve[2].x, 5.625F);
  // At the halfway point the outer neighbours weigh -1/16 each, so the third point's y of 10 pulls
  // the curve to -0.625.
  EXPECT_FLOAT_EQ(curve[2].y, -0.625F);
}

TEST(CatmullRom, EvenlySpacedStraightRopeStaysStraightAndEven) {
  // The extrapolated ends are (0, -10) and (0, 40), which keep the spacing of 10, so each of the 4
  // steps per segment is 2.5 long.
  const std::vector<Vec2> rope{{0, 0}, {0, 10}, {0, 20}, {0, 30}};
  const std::vector<Vec2> curve = catmull_rom(rope, 4);
  ASSERT_EQ(curve.size(), 13U);
  for (std::size_t i = 0; i < curve.size(); ++i) {
    EXPECT_FLOAT_EQ(curve[i].x, 0.0F);
    EXPECT_FLOAT_EQ(curve[i].y, 2.5F * static_cast<float>(i));
  }
}

TEST(Along, SamplesAtEqualStepsWithTheirTurn) {
  // The first sample lies half a spacing in: 2, 6 and 10 on a length of 10, with the end itself
  // included. The turn is 0 for a line running down and -pi / 2 for one running right.
  const auto down = along(std::vector<Vec2>{{0, 0}, {0, 10}}, 4.0F, 0.0F);
  ASSERT_EQ(down.size(), 3U);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(down[i].first.y, 2.0F + 4.0F * static_cast<float>(i));
    EXPECT_FLOAT_EQ(down[i].second, 0.0F);
  }
  const auto right = along(std::vector<Vec2>{{0, 0}, {10, 0}}, 4.0F, 0.0F);
  ASSERT_EQ(right.size(), 3U);
  EXPECT_FLOAT_EQ(right[2].first.x, 10.0F);
  EXPECT_FLOAT_EQ(right[0].second, -std::numbers::pi_v<float> / 2.0F);
}

TEST(Along, MarginsDegenerateSegmentsAndBadSpacing) {
  const std::vector<Vec2> line{{0, 0}, {0, 5}, {0, 5}, {0, 10}};
  // The margin is taken off the far end only; the first sample stays at 2 although that is less
  // than 3.
  const auto with_margin = along(line, 4.0F, 3.0F);  // limit 7: samples at 2 and 6
  ASSERT_EQ(with_margin.size(), 2U);
  EXPECT_FLOAT_EQ(with_margin[1].first.y, 6.0F);
  EXPECT_EQ(along(line, 4.0F, 0.0F).size(), 3U);  // the zero-length segment is skipped
  EXPECT_TRUE(along(line, 0.0F, 0.0F).empty());
  EXPECT_TRUE(along(line, -1.0F, 0.0F).empty());
  EXPECT_TRUE(along(std::vector<Vec2>{{0, 0}}, 1.0F, 0.0F).empty());
  // A spacing too small to advance a float ends instead of looping for ever.
  EXPECT_FALSE(along(std::vector<Vec2>{{0, 0}, {0, 1e6F}}, 1e-30F, 0.0F).empty());
}

}  // namespace
