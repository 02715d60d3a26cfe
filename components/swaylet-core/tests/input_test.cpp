/*
 * Checks how pointer samples become a press record and a velocity. A tracker opens a press, feeds
 * later moves into its sample ring and its farthest distance, and gives the whole record up when
 * it is taken. The velocity estimate then works on that ring and a "now" time, so the first test
 * fills rings by hand and the last one runs the full path from press to velocity.
 */
#include "swaylet_core/input.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace swaylet_core::input {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Point {
  double t;
  float x;
  float y;
};

// Pushes the points in list order, so a case must list them oldest first, as a tracker would
// deliver them.
SampleRing ring_of(const std::vector<Point>& points) {
  SampleRing ring;
  for (const Point& p : points) {
    ring.push({p.t, {p.x, p.y}});
  }
  return ring;
}

TEST(EstimateVelocityTest, FitsALineThroughTheRecentSamples) {
  struct Case {
    std::string name;
    std::vector<Point> samples;
    double now;
    Vec2 expected;
  };
  // Moves 10 units every 0.01 s, which is 1000 units per second, with y constant. Because the
  // points lie on one line, dropping the oldest leaves the slope at 1000. The jittery case below
  // does depend on the method: its time offsets from the mean, -0.015, -0.005, 0.005 and 0.015,
  // meet x offsets of -15, -3, 3 and 15, so the slope is 0.48 / 0.0005 = 960.
  const std::vector<Point> steady = {{0.00, 0.0f, 5.0f}, {0.01, 10.0f, 5.0f}, {0.02, 20.0f, 5.0f}};
  const Case cases[] = {
      {"no samples", {}, 0.0, {0.0f, 0.0f}},
      {"one sample", {{0.0, 3.0f, 4.0f}}, 0.0, {0.0f, 0.0f}},
      {"steady drag", steady, 0.02, {1000.0f, 0.0f}},
      {"oldest sample too old", steady, 0.085, {1000.0f, 0.0f}},
      {"all too old", steady, 0.2, {0.0f, 0.0f}},
      {"samples after now count", steady, -1.0, {1000.0f, 0.0f}},
      {"upward",
       {{1.0, 7.0f, 100.0f}, {1.01, 7.0f, 95.0f}, {1.02, 7.0f, 90.0f}},
       1.02,
       {0.0f, -500.0f}},
      // Least squares, not the first-to-last difference (which gives 1000).
      {"jittery",
       {{0.00, 0.0f, 0.0f}, {0.01, 12.0f, 0.0f}, {0.02, 18.0f, 0.0f}, {0.03, 30.0f, 0.0f}},
       0.03,
       {960.0f, 0.0f}},
      {"a slow start is forgotten",
       {{0.0, 0.0f, 0.0f}, {0.1, 1.0f, 0.0f}, {0.15, 51.0f, 0.0f}, {0.16, 61.0f, 0.0f}},
       0.16,
       {1000.0f, 0.0f}},
      {"times do not spread", {{5.0, 0.0f, 0.0f}, {5.0 + 1e-9, 9.0f, 9.0f}}, 5.0, {0.0f, 0.0f}},
      {"now is NaN", steady, std::numeric_limits<double>::quiet_NaN(), {0.0f, 0.0f}},
      {"now is -infinity", steady, -kInf, {0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Vec2 v = estimate_velocity(ring_of(c.samples), c.now);
    EXPECT_NEAR(v.x, c.expected.x, 1e-2f);
    EXPECT_NEAR(v.y, c.expected.y, 1e-2f);
  }
}

// The first press travels 38 units before it is replaced, so a maximum distance of 0 and a single
// sample show that the second press carries nothing over.
TEST(PointerTrackerTest, PressRecordsItsStartAndReplacesTheOldPress) {
  PointerTracker tracker;
  EXPECT_FALSE(tracker.pressing());
  tracker.press(1.0f, 2.0f, 0.5, true);
  tracker.move_to(40.0f, 2.0f, 0.6);
  tracker.press(10.0f, 20.0f, 3.0, false);

  // Taking moves the press out and leaves the tracker idle, which is why a second take comes back
  // empty.
  std::optional<Press> press = tracker.take();
  ASSERT_TRUE(press.has_value());
  EXPECT_FALSE(tracker.pressing());
  EXPECT_FALSE(tracker.take().has_value());
  EXPECT_EQ(press->press_point, (Vec2{10.0f, 20.0f}));
  EXPECT_EQ(press->press_time, 3.0);
  EXPECT_FALSE(press->on_pin);
  EXPECT_EQ(press->max_distance, 0.0f);
  ASSERT_EQ(press->samples.size(), 1u);
  EXPECT_EQ(press->samples[0], (PointerSample{3.0, {10.0f, 20.0f}}));
  // A press without moves has no velocity.
  EXPECT_EQ(estimate_velocity(press->samples, 3.0), (Vec2{0.0f, 0.0f}));
}

// Distance and samples follow different rules. The move to (-30, 40) comes too early in time to be
// stored, yet it still sets the maximum distance to 50, measured from the press point.
TEST(PointerTrackerTest, SamplesMustMoveForwardInTime) {
  PointerTracker tracker;
  tracker.press(0.0f, 0.0f, 1.0, false);
  tracker.move_to(3.0f, 4.0f, 1.0);       // same time: refused
  tracker.move_to(1.0f, 0.0f, 1.01);      // kept
  tracker.move_to(-30.0f, 40.0f, 1.005);  // earlier: refused, but it went farther
  tracker.move_to(2.0f, 0.0f, 1.02);      // kept

  const Press& press = *tracker.current();
  EXPECT_EQ(press.max_distance, 50.0f);
  ASSERT_EQ(press.samples.size(), 3u);
  EXPECT_EQ(press.samples[0].time, 1.0);
  EXPECT_EQ(press.samples[1].time, 1.01);
  EXPECT_EQ(press.samples[2].time, 1.02);
  EXPECT_EQ(press.samples[0].position, (Vec2{0.0f, 0.0f}));
}

TEST(PointerTrackerTest, KeepsOnlyTheNewestSamples) {
  PointerTracker tracker;
  tracker.press(0.0f, 0.0f, 0.0, false);
  // The press and 100 moves give 101 samples. The newest has x = 100 and the oldest kept has x =
  // 37, so 64 remain and x = 0 to 36 have been pushed out.
  for (int i = 1; i <= 100; ++i) {
    tracker.move_to(static_cast<float>(i), 0.0f, i * 0.01);
  }
  const SampleRing& samples = tracker.current()->samples;
  ASSERT_EQ(samples.size(), SampleRing::kCapacity);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    EXPECT_EQ(samples[i].position.x, static_cast<float>(37 + i)) << i;
  }
  EXPECT_EQ(tracker.current()->max_distance, 100.0f);
  const Vec2 v = estimate_velocity(samples, 1.0);
  EXPECT_NEAR(v.x, 100.0f, 1e-3f);
}

TEST(PointerTrackerTest, IgnoresValuesThatAreNotFinite) {
  struct Case {
    std::string name;
    float x;
    float y;
    double t;
  };
  const Case cases[] = {
      {"x NaN", kNaN, 0.0f, 2.0},
      {"y infinite", 0.0f, std::numeric_limits<float>::infinity(), 2.0},
      {"t infinite", 500.0f, 0.0f, kInf},
      {"t NaN", 500.0f, 0.0f, std::numeric_limits<double>::quiet_NaN()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PointerTracker tracker;
    // A press with a value that is not finite must not start at all.
    tracker.press(c.x, c.y, c.t, true);
    EXPECT_FALSE(tracker.pressing());

    tracker.press(1.0f, 1.0f, 1.0, false);
    // The finite times here are later than the press at 1.0, so time order is no reason to refuse
    // them. In the time cases x = 500 would show up as a large distance, so a bad time must drop
    // the whole move, unlike a merely earlier one.
    tracker.move_to(c.x, c.y, c.t);
    const Press& press = *tracker.current();
    EXPECT_EQ(press.max_distance, 0.0f);
    EXPECT_EQ(press.samples.size(), 1u);
  }
}

TEST(PointerTrackerTest, MoveWithoutAPressDoesNothing) {
  PointerTracker tracker;
  tracker.move_to(5.0f, 5.0f, 1.0);
  EXPECT_FALSE(tracker.pressing());
  EXPECT_FALSE(tracker.take().has_value());
}

TEST(PointerTrackerTest, FlickAtTheEndOfADragGivesItsVelocity) {
  PointerTracker tracker;
  tracker.press(0.0f, 5.0f, 0.0, false);
  tracker.move_to(10.0f, 5.0f, 0.01);
  tracker.move_to(20.0f, 5.0f, 0.02);
  const Press press = *tracker.take();
  const Vec2 v = estimate_velocity(press.samples, 0.02);
  EXPECT_NEAR(v.x, 1000.0f, 1e-2f);
  EXPECT_NEAR(v.y, 0.0f, 1e-2f);
  EXPECT_EQ(press.max_distance, 20.0f);
}

}  // namespace
}  // namespace swaylet_core::input
