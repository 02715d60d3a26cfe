/*
 * Tests the vector helpers and the random generator that the simulation relies on. The vector
 * tests fix the direction of rotation and the exact limit of clamping; the generator tests fix its
 * output, because seeded motion can be repeated only while the sequence stays the same.
 */
#include "swaylet_physics/math.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <numbers>

namespace swaylet_physics {
namespace {

TEST(Vec2Test, PositiveAngleTurnsClockwiseOnScreen) {
  // With y pointing down, a quarter turn takes "right" to "down".
  const Vec2 down = rotate({1.0f, 0.0f}, std::numbers::pi_v<float> / 2.0f);
  EXPECT_NEAR(down.x, 0.0f, 1e-6f);
  EXPECT_NEAR(down.y, 1.0f, 1e-6f);

  // Turning by an angle and back must restore the vector, as World does when it converts a grip to
  // the charm's frame and out again.
  const Vec2 v{3.0f, -7.5f};
  const Vec2 back = rotate(rotate(v, 0.8f), -0.8f);
  EXPECT_NEAR(back.x, v.x, 1e-5f);
  EXPECT_NEAR(back.y, v.y, 1e-5f);
}

TEST(Vec2Test, ClampLengthShortensOnlyLongerVectors) {
  struct Case {
    Vec2 v;
    float max_length;
    Vec2 expected;
  };
  // The second row has length 5, exactly the limit, and stays as it is. The third has length 50,
  // so it shrinks by 5/50 to (3, -4).
  const Case cases[] = {
      {{3.0f, 4.0f}, 10.0f, {3.0f, 4.0f}},
      {{3.0f, 4.0f}, 5.0f, {3.0f, 4.0f}},
      {{30.0f, -40.0f}, 5.0f, {3.0f, -4.0f}},
      {{10000.0f, 0.0f}, 2500.0f, {2500.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    const Vec2 got = clamp_length(c.v, c.max_length);
    EXPECT_NEAR(got.x, c.expected.x, 1e-3f) << c.v.x << "," << c.v.y;
    EXPECT_NEAR(got.y, c.expected.y, 1e-3f) << c.v.x << "," << c.v.y;
  }
}

TEST(SplitMix64Test, MatchesTheReferenceSequence) {
  SplitMix64 rng(0);
  EXPECT_EQ(rng.next_u64(), 0xE220A8397B1DCDAFull);
  EXPECT_EQ(rng.next_u64(), 0x6E789E6AA1B965F4ull);
  EXPECT_EQ(rng.next_u64(), 0x06C45D188009454Full);
  // The state is a plain counter that grows by kIncrement per draw, with unsigned wraparound.
  EXPECT_EQ(rng.state(), 3 * SplitMix64::kIncrement);
}

TEST(SplitMix64Test, UnitIsTheTop24BitsScaledIntoZeroToOne) {
  EXPECT_EQ(SplitMix64::unit_from_bits(0), 0.0f);
  // All 24 bits set give (2^24 - 1) / 2^24, the largest result, so 1.0 is not reached.
  EXPECT_EQ(SplitMix64::unit_from_bits(~std::uint64_t{0}), 1.0f - 0x1.0p-24f);
  EXPECT_EQ(SplitMix64::unit_from_bits(std::uint64_t{1} << 63), 0.5f);
  // The low 40 bits do not count.
  EXPECT_EQ(SplitMix64::unit_from_bits((std::uint64_t{1} << 40) - 1), 0.0f);

  // Two generators with one seed stay level only if next_unit() uses exactly one 64-bit draw.
  SplitMix64 a(42);
  SplitMix64 b(42);
  for (int i = 0; i < 1000; ++i) {
    const float u = a.next_unit();
    EXPECT_EQ(u, SplitMix64::unit_from_bits(b.next_u64()));
    EXPECT_GE(u, 0.0f);
    EXPECT_LT(u, 1.0f);
  }
}

}  // namespace
}  // namespace swaylet_physics
