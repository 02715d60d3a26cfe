/*
 * Checks how bursts add particles and how update moves, ages and removes them. Randomness is
 * tested through the generator's state, which starts at the seed and moves on by a fixed increment
 * per draw, so the number of draws can be read from it. Random values are checked only against
 * their ranges.
 */
#include "swaylet_render/sparkle.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "swaylet_physics/math.hpp"

namespace {

using swaylet_render::sparkle::Particle;
using swaylet_render::sparkle::Sparkles;

// Fills the list directly instead of through burst, so it can exceed the limit of 240 and leaves
// the generator at its seed.
Sparkles with_particles(std::size_t alive) {
  Sparkles sparkles(7);
  for (std::size_t i = 0; i < alive; ++i) {
    sparkles.particles.push_back(Particle{0, 0, 0, 0, 1, 1, 1});
  }
  return sparkles;
}

TEST(SparkleBurst, NeverMoreThan240Alive) {
  const struct {
    std::size_t alive;
    std::uint32_t count;
    std::size_t expected;
  } cases[] = {{0, 300, 240}, {240, 20, 240}, {230, 20, 240}, {0, 5, 5}, {250, 1, 250}};
  for (const auto& c : cases) {
    Sparkles sparkles = with_particles(c.alive);
    const std::uint64_t before = sparkles.rng;
    sparkles.burst(c.count, 10.0F, 20.0F, 5.0F, 1.0F);
    EXPECT_EQ(sparkles.particles.size(), c.expected) << c.alive << " + " << c.count;
    // Six draws per particle made, none for refused ones.
    const std::uint64_t made = c.expected - std::min(c.expected, c.alive);
    // With 230 alive and 20 asked for, 10 are made, so the state moves by 60 increments. The
    // unsigned sum wraps around as the generator's own state does.
    EXPECT_EQ(sparkles.rng, before + made * 6 * swaylet_physics::SplitMix64::kIncrement);
  }
}

TEST(SparkleBurst, RefusedArgumentsAddNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    std::uint32_t count;
    float x, y, duration;
  } cases[] = {{5, nan, 0, 1}, {5, 0, inf, 1}, {5, 0, 0, 0},
               {5, 0, 0, -1},  {5, 0, 0, nan}, {0, 0, 0, 1}};
  for (const auto& c : cases) {
    Sparkles sparkles(1);
    sparkles.burst(c.count, c.x, c.y, 5.0F, c.duration);
    EXPECT_TRUE(sparkles.particles.empty());
    // The state still equals the seed, so a refused burst does not shift the random values of a
    // later one.
    EXPECT_EQ(sparkles.rng, 1U);
  }
}

TEST(SparkleBurst, ParticlesStayWithinTheirRanges) {
  Sparkles sparkles(0x1234);
  sparkles.burst(200, 100.0F, 50.0F, 10.0F, 2.0F);
  for (const Particle& p : sparkles.particles) {
    // The start distance scales with the spread, here 10, and runs from a fifth of it to all of
    // it; 0.01 is slack for rounding. A spread of 0, tested below, puts each particle exactly on
    // the point.
    const float distance = std::hypot(p.x - 100.0F, p.y - 50.0F);
    EXPECT_GE(distance, 1.99F);
    EXPECT_LE(distance, 10.01F);
    EXPECT_EQ(p.life, p.max_life);
    EXPECT_GE(p.life, 1.4F);
    EXPECT_LT(p.life, 2.3F);
    EXPECT_GE(p.size, 1.0F);
    EXPECT_LT(p.size, 2.6F);
    // Speed 40..150 in the burst's direction, then lifted 10..60 upward.
    const float speed = std::hypot(p.vx, p.vy + 35.0F);
    EXPECT_LT(speed, 150.0F + 25.0F + 0.01F);
  }
  Sparkles still(9);
  still.burst(20, 3.0F, 4.0F, 0.0F, 1.0F);
  for (const Particle& p : still.particles) {
    EXPECT_EQ(p.x, 3.0F);
    EXPECT_EQ(p.y, 4.0F);
  }
}

TEST(SparkleUpdate, SlowsFallsAgesAndDropsInOrder) {
  Sparkles sparkles(0);
  sparkles.particles = {Particle{0, 0, 100, 0, 2, 2, 1}, Particle{0, 0, 0, 0, 0.01F, 1, 1},
                        Particle{5, 5, 0, 0, 3, 3, 1}};
  const auto before = sparkles.particles;
  // A step of zero length must not drop even the particle with 0.01 left.
  sparkles.update(0.0F);
  ASSERT_EQ(sparkles.particles.size(), 3U);
  EXPECT_EQ(sparkles.particles[1].life, before[1].life);

  sparkles.update(1.0F);
  ASSERT_EQ(sparkles.particles.size(), 2U);
  const Particle& moved = sparkles.particles[0];
  EXPECT_FLOAT_EQ(moved.vx, 5.0F);    // keeps 5 % of its speed per second
  EXPECT_FLOAT_EQ(moved.vy, 420.0F);  // and falls
  EXPECT_FLOAT_EQ(moved.x, 5.0F);     // with the new velocity
  EXPECT_FLOAT_EQ(moved.y, 420.0F);
  EXPECT_FLOAT_EQ(moved.life, 1.0F);
  // The middle particle ran out of life, so the third one, recognised by its max_life of 3, moves
  // up to index 1.
  EXPECT_EQ(sparkles.particles[1].max_life, 3.0F);  // order kept

  Sparkles short_lived(0);
  short_lived.particles = {Particle{0, 0, 0, 0, 0.01F, 1, 1}};
  short_lived.update(0.02F);
  EXPECT_TRUE(short_lived.particles.empty());
}

}  // namespace
