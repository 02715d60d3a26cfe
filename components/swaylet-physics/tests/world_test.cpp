/*
 * Exercises the whole simulation through World's public methods, mostly with the default
 * configuration at 240 steps per second. Helpers build a world, run it until it sleeps and copy
 * its visible state, so that a test can show that a call changed nothing. The tests cover the
 * starting shape, sleep, frame timing, grabbing and throwing, air, gusts, moves of the anchor and
 * bad input; a long scripted run then checks the rope's limits and repeatability. The global
 * allocation operators are replaced for the entire test program, so that one test can count heap
 * use during steps.
 */
#include "swaylet_physics/world.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <vector>

// Counts heap allocations so the tests can show that a step makes none.
namespace {
// Atomic because operator new can be called from any thread in the program.
std::atomic<long> g_allocations{0};
}  // namespace

// Replaces the global operator for the whole program. The default array form calls this one, so
// vectors and arrays are counted alike.
void* operator new(std::size_t size) {
  ++g_allocations;
  // malloc(0) may return null, which would look like a failure here, so an empty request asks for
  // one byte.
  if (void* p = std::malloc(size == 0 ? 1 : size)) {
    return p;
  }
  throw std::bad_alloc();
}
// Memory from the operator above comes from malloc, so both forms of delete have to return it with
// free.
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace swaylet_physics {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// One step at 240 Hz. It equals step_length() for the default configuration, so advance(kStep) on
// an empty accumulator takes exactly one step.
constexpr float kStep = 1.0f / 240.0f;

// The fixed default seed makes two worlds built this way draw the same gusts. An invalid
// configuration is reported by the expectation, but the result is still dereferenced, so pass
// valid ones only.
World make_world(const PhysicsConfig& config = {}, Vec2 anchor = {}, std::uint64_t seed = 7) {
  auto world = World::create(config, anchor, seed);
  EXPECT_TRUE(world.has_value());
  return std::move(*world);
}

// The rope stores no velocity. The last step's displacement divided by the step length recovers
// it, and right after an input it shows what that input wrote into prev.
Vec2 end_velocity(const World& world) {
  const Rope& rope = world.rope();
  return (rope.points.back() - rope.prev.back()) / world.step_length();
}

// Single steps until the world sleeps; the step count, or -1 past `limit`.
int steps_until_asleep(World& world, int limit = 20000) {
  // Passing exactly one step length per call makes the loop count equal to the number of
  // simulation steps, so tests can compare it with durations: 1.5 s is 360.
  for (int step = 1; step <= limit; ++step) {
    world.advance(world.step_length());
    if (world.asleep()) {
      return step;
    }
  }
  return -1;
}

// The usual start for tests of input: the world has no motion left, so any velocity seen
// afterwards came from the call under test.
World sleeping_world(const PhysicsConfig& config = {}) {
  World world = make_world(config);
  EXPECT_GT(steps_until_asleep(world), 0);
  return world;
}

// Everything an operation could change, compared exactly.
struct Snapshot {
  std::vector<Vec2> points;
  std::vector<Vec2> prev;
  std::vector<float> inv_mass;
  float angle;
  float angular_velocity;
  std::optional<Vec2> prev_pivot;
  Vec2 prev_pivot_velocity;
  std::optional<Grab> grab;
  std::optional<Gust> gust;
  std::optional<float> next_gust_in;
  bool asleep;
  float accumulator;
  float rest_timer;

  // Copies the vectors and optionals, so the snapshot does not follow later changes of the world.
  explicit Snapshot(const World& w)
      : points(w.rope().points),
        prev(w.rope().prev),
        inv_mass(w.rope().inv_mass),
        angle(w.charm().angle),
        angular_velocity(w.charm().angular_velocity),
        prev_pivot(w.charm().prev_pivot),
        prev_pivot_velocity(w.charm().prev_pivot_velocity),
        grab(w.grab()),
        gust(w.gust()),
        next_gust_in(w.next_gust_in()),
        asleep(w.asleep()),
        accumulator(w.accumulator()),
        rest_timer(w.rest_timer()) {}

  // Compares member by member. NaN is not equal to itself, so a NaN that leaks into one of the
  // float members also makes the comparison fail.
  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

// The error from validate() must come back through create() with its field and reason unchanged.
TEST(WorldTest, RejectsAnInvalidConfiguration) {
  PhysicsConfig config;
  config.rope.segments = 1;
  const auto world = World::create(config, {}, 1);
  ASSERT_FALSE(world.has_value());
  EXPECT_EQ(world.error().field, "rope.segments");
  EXPECT_EQ(world.error().reason, "must be 2..=64");
}

// A rope built with its stretch already in place does not bounce on the first steps. With 14
// segments and a charm of mass 6, the top segment carries 13 points and the charm, a load of 19,
// and the loads of all segments add up to 175. The total sag of 6.596 is therefore 175/19 times
// the 0.716 by which the top one stretches.
TEST(WorldTest, HangingRopeStartsAtItsStaticSag) {
  struct Case {
    std::string name;
    float stretch_frequency_hz;
    float top_segment;  // expected length of the segment at the anchor
    float end_y;
  };
  // With no stretch, the length of 120 is shared equally by 14 segments, about 8.571 each.
  const float rigid = 120.0f / 14.0f;
  const Case cases[] = {
      {"default compliance", 3.0f, 9.2875f, 126.596f},
      {"zero frequency is rigid", 0.0f, rigid, 120.0f},
      {"negative frequency is rigid", -5.0f, rigid, 120.0f},
      {"NaN frequency is rigid", kNaN, rigid, 120.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhysicsConfig config;
    config.rope.stretch_frequency_hz = c.stretch_frequency_hz;
    const Vec2 anchor{30.0f, 5.0f};
    const World world = make_world(config, anchor);
    const auto& p = world.rope().points;
    ASSERT_EQ(p.size(), 15u);
    EXPECT_EQ(p[0], anchor);
    for (std::size_t i = 1; i < p.size(); ++i) {
      EXPECT_EQ(p[i].x, anchor.x);
      EXPECT_GT(p[i].y, p[i - 1].y);
      // Lower segments carry less, so they stretch no more than the ones above.
      if (i >= 2) {
        EXPECT_LE(p[i].y - p[i - 1].y, p[i - 1].y - p[i - 2].y + 1e-5f);
      }
    }
    EXPECT_NEAR(p[1].y - p[0].y, c.top_segment, 1e-3f);
    EXPECT_NEAR(p.back().y - anchor.y, c.end_y, 1e-2f);
    // The rest of the loop body is for the rigid cases, where the segments must be equal. NaN also
    // gets there, because NaN > 0 is false.
    if (c.stretch_frequency_hz > 0.0f) {
      continue;
    }
    for (std::size_t i = 1; i < p.size(); ++i) {
      EXPECT_FLOAT_EQ(p[i].y - p[i - 1].y, rigid);
    }
  }
}

// At 240 steps per second the default rest takes 360 steps, which is 1.5 s, and 0.5 s takes 120.
// The range allows one more step, because the timer is a sum of rounded floats and can land just
// short of the duration.
TEST(WorldTest, FallsAsleepOnTheStepItHasRestedLongEnough) {
  struct Case {
    std::string name;
    std::function<void(PhysicsConfig&)> configure;
    std::function<void(World&)> disturb;
    int first_step;  // the sleep step lies in [first_step, last_step]
    int last_step;
    bool schedules_gust;
  };
  // A generic lambda, so the same value serves as both the configure and the disturb callback.
  const auto none = [](auto&) {};
  const Case cases[] = {
      {"left alone", none, none, 360, 361, true},
      {"breeze off", [](PhysicsConfig& c) { c.breeze.strength = 0.0f; }, none, 360, 361, false},
      {"shorter rest", [](PhysicsConfig& c) { c.rest.duration = 0.5f; }, none, 120, 121, true},
      {"no rest needed", [](PhysicsConfig& c) { c.rest.duration = 0.0f; }, none, 1, 1, true},
      // A swinging charm must first settle, then rest for the full duration.
      {"kicked", none,
       [](World& w) {
         w.kick({300.0f, 0.0f});
       },
       600, 20000, true},
      {"spun", none, [](World& w) { w.spin(4.0f); }, 362, 20000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhysicsConfig config;
    c.configure(config);
    World world = make_world(config);
    c.disturb(world);
    const int step = steps_until_asleep(world);
    EXPECT_GE(step, c.first_step);
    EXPECT_LE(step, c.last_step);

    // Equal positions mean zero velocity, so a later wake starts from rest.
    EXPECT_EQ(world.rope().prev, world.rope().points);
    EXPECT_EQ(world.charm().angular_velocity, 0.0f);
    EXPECT_NEAR(world.charm().angle, 0.0f, 0.01f);
    EXPECT_NEAR(world.rope().end().x, 0.0f, 0.5f);
    ASSERT_EQ(world.next_gust_in().has_value(), c.schedules_gust);
    if (c.schedules_gust) {
      // The wait is drawn between the default minimum and maximum intervals of the breeze; the
      // upper end is excluded because next_unit() stays below 1.
      EXPECT_GE(*world.next_gust_in(), 20.0f);
      EXPECT_LT(*world.next_gust_in(), 90.0f);
    }
    // Asleep it takes no step and stores no frame time.
    EXPECT_EQ(world.advance(0.5f), AdvanceResult{});
    EXPECT_EQ(world.accumulator(), 0.0f);
    EXPECT_EQ(world.state().points, world.rope().points);
  }
}

// Shows how frame time splits into steps taken, time kept and time dropped.
TEST(WorldTest, AdvanceTakesFixedStepsAndDropsWhatTheLimitCannotReach) {
  struct Case {
    std::string name;
    float rate_hz;
    std::uint32_t max_steps;
    float dt;
    std::uint32_t steps;
    float dropped;
  };
  // A frame of 0.03 s holds 7.2 steps, so 7 run and the rest waits. 0.1 s holds 24 steps: 16 run
  // and 8 are dropped, 0.0333 s. At 30 Hz, 0.11 s holds 3.3 steps, so 1 runs, 2 are dropped and
  // 0.3 of a step remains.
  const Case cases[] = {
      {"one step", 240.0f, 16, 1.0f / 240.0f, 1, 0.0f},
      {"part of a step waits", 240.0f, 16, 0.5f / 240.0f, 0, 0.0f},
      {"a frame", 240.0f, 16, 0.03f, 7, 0.0f},
      {"a stalled second", 240.0f, 16, 1.0f, 16, 0.9333f},
      {"a capped frame", 240.0f, 16, 0.1f, 16, 0.0333f},
      {"one step a frame", 30.0f, 1, 0.11f, 1, 0.0667f},
      {"zero", 240.0f, 16, 0.0f, 0, 0.0f},
      {"negative", 240.0f, 16, -0.5f, 0, 0.0f},
      {"NaN", 240.0f, 16, kNaN, 0, 0.0f},
      {"infinite", 240.0f, 16, kInf, 0, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhysicsConfig config;
    config.solver.fixed_rate_hz = c.rate_hz;
    config.solver.max_steps_per_frame = c.max_steps;
    World world = make_world(config);
    const AdvanceResult result = world.advance(c.dt);
    EXPECT_EQ(result.steps, c.steps);
    // Dropped time comes in whole steps, so it is known to within one step.
    EXPECT_NEAR(result.dropped, c.dropped, world.step_length());
    // Whatever the frame time was, less than one step may stay banked, which state() relies on for
    // its blend.
    EXPECT_GE(world.accumulator(), 0.0f);
    EXPECT_LT(world.accumulator(), world.step_length());
  }
}

// Two calls of 0.6 step make 1.2, so the second one takes a step only if the bad values in between
// neither cleared nor spoiled the sum.
TEST(WorldTest, InvalidFrameTimeKeepsWhatTheAccumulatorHolds) {
  World world = make_world();
  EXPECT_EQ(world.advance(0.6f * kStep).steps, 0u);
  EXPECT_EQ(world.advance(kNaN).steps, 0u);
  EXPECT_EQ(world.advance(-0.5f).steps, 0u);
  EXPECT_FLOAT_EQ(world.accumulator(), 0.6f * kStep);
  EXPECT_EQ(world.advance(0.6f * kStep).steps, 1u);
}

// A grip on the rim, not at the press, keeps the lever arm within the charm however far away the
// press was.
TEST(WorldTest, PressBesideTheCharmHoldsTheNearestPointOfItsRim) {
  struct Case {
    std::string name;
    Vec2 from_center;  // where the press is, relative to the charm's centre
    Vec2 held_offset;  // the held point relative to the centre
  };
  // The charm's radius is 22. The press at (-30, -40) is 50 away, so it scales by 22/50 to (-13.2,
  // -17.6). The last two rows lie inside the radius and are kept; at the centre this also avoids
  // dividing by a zero distance.
  const Case cases[] = {
      {"100 pt to the right", {100.0f, 0.0f}, {22.0f, 0.0f}},
      {"far above and left", {-30.0f, -40.0f}, {-13.2f, -17.6f}},
      {"inside the disc", {5.0f, -8.0f}, {5.0f, -8.0f}},
      {"on the centre", {0.0f, 0.0f}, {0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World world = make_world();
    const Vec2 center = world.state().center;
    const Vec2 press = center + c.from_center;
    world.begin_grab(press);
    ASSERT_TRUE(world.grab().has_value());
    const Grab& grab = *world.grab();
    // The held point moves to the rim but the target stays at the press, so the charm still
    // follows the true pointer.
    EXPECT_EQ(grab.target, press);
    EXPECT_NEAR(grab.point.x - center.x, c.held_offset.x, 1e-3f);
    EXPECT_NEAR(grab.point.y - center.y, c.held_offset.y, 1e-3f);
    // Zero inverse mass makes the solver treat the end as immovable while it is held.
    EXPECT_EQ(world.rope().inv_mass.back(), 0.0f);
  }
}

// Covers a drag the rope can reach, one it cannot, and the release after it.
TEST(WorldTest, HeldCharmFollowsTheDragWithinTheRopesReach) {
  World world = make_world();
  world.begin_grab(world.state().center);
  world.move_grab({40.0f, 140.0f});
  for (int i = 0; i < 240; ++i) {
    world.advance(kStep);
  }
  ASSERT_TRUE(world.grab().has_value());
  EXPECT_NEAR(world.grab()->point.x, 40.0f, 0.5f);
  EXPECT_NEAR(world.grab()->point.y, 140.0f, 0.5f);
  EXPECT_FALSE(world.asleep());

  // Dragged far beyond the rope's reach, the end is held at its leash.
  world.move_grab({0.0f, 1000.0f});
  for (int i = 0; i < 240; ++i) {
    world.advance(kStep);
  }
  // The default length times the stretch ratio gives a leash of 216. The held point can hang lower
  // than the rope end by its distance from that end, which is why its bound below is looser.
  const float reach = 120.0f * 1.8f;
  EXPECT_LE(world.rope().end().length(), reach * 1.0001f);
  EXPECT_LT(world.grab()->point.y, 300.0f);

  world.end_grab({});
  EXPECT_FALSE(world.grab().has_value());
  // Release must restore the charm's own inverse mass, 1/6; left at zero, the end would hang fixed
  // in the air.
  EXPECT_FLOAT_EQ(world.rope().inv_mass.back(), 1.0f / 6.0f);
}

// A bad velocity does not cancel the release. The grab still ends, with no throw.
TEST(WorldTest, ThrowVelocityIsClampedAndNonFiniteThrowsDrop) {
  struct Case {
    std::string name;
    Vec2 flick;
    Vec2 release;
  };
  // The limit is 2500. (3000, -4000) has length 5000, so it is halved to (1500, -2000) and keeps
  // its direction.
  const Case cases[] = {
      {"gentle", {30.0f, -40.0f}, {30.0f, -40.0f}},
      {"too fast", {10000.0f, 0.0f}, {2500.0f, 0.0f}},
      {"too fast diagonally", {3000.0f, -4000.0f}, {1500.0f, -2000.0f}},
      {"NaN", {kNaN, 5.0f}, {0.0f, 0.0f}},
      {"infinite", {0.0f, -kInf}, {0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World world = make_world();
    world.begin_grab(world.state().center);
    world.end_grab(c.flick);
    EXPECT_FALSE(world.grab().has_value());
    EXPECT_NEAR(world.charm().prev_pivot_velocity.x, c.release.x, 1e-2f);
    EXPECT_NEAR(world.charm().prev_pivot_velocity.y, c.release.y, 1e-2f);
    // The rope end and the charm's pivot must leave with the same velocity, or the charm would
    // feel the difference as a jolt. The tolerance is wider here because dividing by the step
    // length multiplies rounding by 240.
    const Vec2 v = end_velocity(world);
    EXPECT_NEAR(v.x, c.release.x, 0.05f);
    EXPECT_NEAR(v.y, c.release.y, 0.05f);
    EXPECT_FALSE(world.asleep());
  }
}

// Starts asleep so that a stray wake() would show up, both in the asleep flag and in the cleared
// gust countdown.
TEST(WorldTest, EndGrabWithoutAGrabChangesNothing) {
  World world = sleeping_world();
  const Snapshot before(world);
  world.end_grab({500.0f, 0.0f});
  EXPECT_EQ(Snapshot(world), before);
}

TEST(WorldTest, CursorStirsTheAirOnlyWhenFastAndNear) {
  struct Case {
    std::string name;
    float gap;  // cursor distance beyond the charm's edge; negative is on it
    Vec2 velocity;
    bool pushes;
    float end_speed;
  };
  // At the default strength, 400 gives a push of 24, so the factor is 0.06. A speed of 5000 would
  // give 300 and is capped at 70. A gap of 30 is half the reach of 60, so 1000 gives 60 halved to
  // 30. At a gap of exactly 60 there is no push.
  const Case cases[] = {
      {"just too slow", -22.0f, {399.0f, 0.0f}, false, 0.0f},
      {"just fast enough", -22.0f, {400.0f, 0.0f}, true, 24.0f},
      {"fast, push capped", -22.0f, {0.0f, -5000.0f}, true, 70.0f},
      {"half way out", 30.0f, {1000.0f, 0.0f}, true, 30.0f},
      {"at the edge of reach", 60.0f, {5000.0f, 0.0f}, false, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World world = sleeping_world();
    const Vec2 center = world.state().center;
    // The charm's radius is 22, so a gap of -22 puts the cursor on its centre.
    const Vec2 cursor = center + Vec2{22.0f + c.gap, 0.0f};
    const Snapshot before(world);
    EXPECT_EQ(world.stir_air(cursor, c.velocity), c.pushes);
    if (!c.pushes) {
      // A refused stir must not even wake the world.
      EXPECT_EQ(Snapshot(world), before);
      continue;
    }
    EXPECT_FALSE(world.asleep());
    EXPECT_NEAR(end_velocity(world).length(), c.end_speed, 0.05f);
    EXPECT_LE(end_velocity(world).length(), 70.05f);
  }
}

// A held charm is moved by the pointer alone. Turning the air off must also leave a sleeping world
// asleep when the cursor passes.
TEST(WorldTest, NoAirWhileHeldOrTurnedOff) {
  World held = make_world();
  held.begin_grab(held.state().center);
  EXPECT_FALSE(held.stir_air(held.state().center, {2000.0f, 0.0f}));

  World calm = sleeping_world();
  calm.set_air_strength(0.0f);
  EXPECT_FALSE(calm.stir_air(calm.state().center, {2000.0f, 0.0f}));
  EXPECT_TRUE(calm.asleep());
}

// The kick is added to the end's velocity and wakes the world, which clears the gust countdown.
// While held it must do nothing, since the end follows the grip.
TEST(WorldTest, KickMovesTheEndUnlessHeld) {
  World world = sleeping_world();
  world.kick({90.0f, -20.0f});
  EXPECT_FALSE(world.asleep());
  EXPECT_FALSE(world.next_gust_in().has_value());
  EXPECT_NEAR(end_velocity(world).x, 90.0f, 0.05f);
  EXPECT_NEAR(end_velocity(world).y, -20.0f, 0.05f);

  World held = make_world();
  held.begin_grab(held.state().center);
  const Snapshot before(held);
  held.kick({0.0f, 1200.0f});
  EXPECT_EQ(Snapshot(held), before);
}

TEST(WorldTest, SpinAddsAngularVelocityUpToTheLimit) {
  struct Case {
    float start;
    float delta;
    float expected;
  };
  // The sum is clamped, not the increment: 9 + 3 is cut from 12 to 10, while 3 + 3 stays 6.
  const Case cases[] = {
      {0.0f, 50.0f, 10.0f}, {0.0f, -50.0f, -10.0f}, {0.0f, 3.0f, 3.0f},
      {3.0f, 3.0f, 6.0f},   {9.0f, 3.0f, 10.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start + c.delta);
    World world = sleeping_world();
    if (c.start != 0.0f) {
      world.spin(c.start);
    }
    world.spin(c.delta);
    EXPECT_EQ(world.charm().angular_velocity, c.expected);
    EXPECT_FALSE(world.asleep());
  }
}

// Several seeds are used because direction, strength and wobble are drawn at random, and the drift
// has to follow the gust for each of them.
TEST(WorldTest, GustBlowsTheCharmSidewaysThenEnds) {
  for (std::uint64_t seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(seed);
    World world = make_world({}, {}, seed);
    ASSERT_GT(steps_until_asleep(world), 0);
    world.start_gust();
    ASSERT_TRUE(world.gust().has_value());
    const Gust gust = *world.gust();
    EXPECT_FALSE(world.asleep());
    EXPECT_FALSE(world.next_gust_in().has_value());
    EXPECT_EQ(gust.duration, 4.0f);
    // The default strength is 80, and the drawn factor lies between 0.7 and 1.3, so the size is
    // from 56 up to 104, to either side.
    EXPECT_GE(std::abs(gust.amplitude), 0.7f * 80.0f);
    EXPECT_LT(std::abs(gust.amplitude), 1.3f * 80.0f);
    EXPECT_GE(gust.phase_a, 0.0f);
    EXPECT_LT(gust.phase_a, 6.2831855f);

    // Averaged over its first three seconds, the charm drifts with the gust.
    float drift = 0.0f;
    // 720 steps are 3 s of the gust's 4 s. A mean is used because the charm swings, so a single
    // position could lie on the wrong side.
    for (int i = 0; i < 720; ++i) {
      world.advance(kStep);
      drift += world.state().center.x / 720.0f;
    }
    // A positive product means that the two have the same sign.
    EXPECT_GT(drift * gust.amplitude, 0.0f);
    EXPECT_GT(std::abs(drift), 1.0f);
    // The gust lasts about 960 steps. After 950 it must still blow, and after 970 it must be gone.
    for (int i = 0; i < 230; ++i) {
      world.advance(kStep);
    }
    EXPECT_TRUE(world.gust().has_value());
    for (int i = 0; i < 20; ++i) {
      world.advance(kStep);
    }
    EXPECT_FALSE(world.gust().has_value());
    EXPECT_GT(steps_until_asleep(world), 0);
  }
}

TEST(WorldTest, NoGustWithoutBreeze) {
  World world = sleeping_world();
  world.set_breeze_strength(0.0f);
  // Taken after the strength was changed, so the comparison judges start_gust() alone.
  const Snapshot before(world);
  world.start_gust();
  EXPECT_EQ(Snapshot(world), before);
  EXPECT_TRUE(world.asleep());

  // The generator was not drawn from: the next gust is the one a fresh world gets.
  World twin = sleeping_world();
  world.set_breeze_strength(80.0f);
  world.start_gust();
  twin.start_gust();
  EXPECT_EQ(world.gust(), twin.gust());
}

// Exact equality holds because points and prev are each shifted by the same single addition that
// the test repeats.
TEST(WorldTest, MovingTheAnchorOfASleepingWorldKeepsItAsleep) {
  World world = sleeping_world();
  const Snapshot before(world);
  const Vec2 delta{250.0f, 0.0f};
  world.set_anchor(delta);
  EXPECT_TRUE(world.asleep());
  EXPECT_EQ(world.next_gust_in(), before.next_gust_in);
  for (std::size_t i = 0; i < before.points.size(); ++i) {
    EXPECT_EQ(world.rope().points[i], before.points[i] + delta);
    EXPECT_EQ(world.rope().prev[i], before.prev[i] + delta);
  }
  EXPECT_EQ(world.advance(0.1f).steps, 0u);
}

TEST(WorldTest, MovingTheAnchorUnderAHeldCharmDoesNotJoltIt) {
  // Two worlds held the same way; one is carried 50 pt sideways. The move is
  // rigid, so the charm's pivot must not feel it as a sudden velocity.
  World still = make_world();
  World carried = make_world();
  for (World* w : {&still, &carried}) {
    // The grip is beside the centre and the target elsewhere, so the charm is turning and moving
    // when the anchor shifts; a charm at rest would test less.
    w->begin_grab(w->state().center + Vec2{15.0f, 0.0f});
    w->move_grab({20.0f, 130.0f});
    for (int i = 0; i < 30; ++i) {
      w->advance(kStep);
    }
  }
  const Vec2 delta{50.0f, 0.0f};
  carried.set_anchor(delta);
  EXPECT_EQ(carried.grab()->target, still.grab()->target + delta);
  EXPECT_EQ(carried.grab()->point, still.grab()->point + delta);
  still.advance(kStep);
  carried.advance(kStep);
  // Had the charm kept its old pivot, 50 pt within one step would read as 12000 pt/s. The small
  // margin allows for rounding at different coordinates.
  const Vec2 felt = carried.charm().prev_pivot_velocity - still.charm().prev_pivot_velocity;
  EXPECT_LT(felt.length(), 0.5f);
  EXPECT_NEAR(carried.charm().angle, still.charm().angle, 1e-3f);
  EXPECT_NEAR(carried.rope().end().x, still.rope().end().x + delta.x, 0.05f);
}

// One bad coordinate would spread through the rope with the next steps, so the inputs have to
// refuse it before they change anything.
TEST(WorldTest, IgnoresValuesThatAreNotFinite) {
  struct Case {
    std::string name;
    bool held;
    std::function<void(World&)> act;
  };
  const Case cases[] = {
      {"begin_grab NaN x", false,
       [](World& w) {
         w.begin_grab({kNaN, 100.0f});
       }},
      {"begin_grab infinite y", false,
       [](World& w) {
         w.begin_grab({0.0f, kInf});
       }},
      {"move_grab NaN", true,
       [](World& w) {
         w.move_grab({0.0f, kNaN});
       }},
      {"set_anchor infinite", false,
       [](World& w) {
         w.set_anchor({-kInf, 0.0f});
       }},
      {"set_anchor held NaN", true,
       [](World& w) {
         w.set_anchor({kNaN, 0.0f});
       }},
      {"kick NaN", false,
       [](World& w) {
         w.kick({kNaN, 1.0f});
       }},
      {"kick infinite", false,
       [](World& w) {
         w.kick({0.0f, kInf});
       }},
      {"spin NaN", false, [](World& w) { w.spin(kNaN); }},
      {"spin infinite", false, [](World& w) { w.spin(-kInf); }},
      {"stir_air NaN cursor", false,
       [](World& w) {
         EXPECT_FALSE(w.stir_air({kNaN, 140.0f}, {900.0f, 0.0f}));
       }},
      {"stir_air infinite velocity", false,
       [](World& w) {
         EXPECT_FALSE(w.stir_air(w.state().center, {kInf, 0.0f}));
       }},
      {"advance NaN", true, [](World& w) { EXPECT_EQ(w.advance(kNaN).steps, 0u); }},
      {"advance infinite", true, [](World& w) { EXPECT_EQ(w.advance(kInf).steps, 0u); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World world = sleeping_world();
    // move_grab() returns early without a grab, and advance() returns early when asleep. Holding
    // the charm gets these rows past that, to the check they are about.
    if (c.held) {
      world.begin_grab(world.state().center);
    }
    const Snapshot before(world);
    c.act(world);
    EXPECT_EQ(Snapshot(world), before);
  }
}

// A busy minute: throws, drags, gusts, stirs and kicks, on the given world.
void play_script(World& world, const std::function<void(const World&)>& after_step) {
  // Single steps, so the callback sees the state after every one of them and not only the end of a
  // frame.
  const auto run = [&](int steps) {
    for (int i = 0; i < steps; ++i) {
      world.advance(kStep);
      after_step(world);
    }
  };
  world.start_gust();
  run(200);
  world.begin_grab(world.state().center + Vec2{10.0f, 5.0f});
  world.move_grab({-150.0f, -40.0f});
  run(120);
  // An upward throw above the speed limit: it is clamped and drives the rope towards the anchor's
  // height.
  world.end_grab({0.0f, -10000.0f});
  run(240);
  world.stir_air(world.state().center, {3000.0f, -2000.0f});
  world.kick({-900.0f, -1200.0f});
  world.spin(-10.0f);
  run(240);
  world.begin_grab(world.state().center);
  world.move_grab({300.0f, 800.0f});
  run(120);
  world.end_grab({2500.0f, 2500.0f});
  // One long frame, about 88 steps' worth, to include the step limit; the callback sees just its
  // final state.
  world.advance(0.37f);
  after_step(world);
  run(600);
}

// Runs the constraints through the violent script, where an error that gentle motion hides would
// show.
TEST(WorldTest, RopeStaysBelowTheAnchorAndWithinItsLeash) {
  World world = make_world({}, {100.0f, 0.0f});
  const float limit = world.rope().segment_length * world.rope().max_stretch_ratio;
  int violations = 0;
  float held_end_overshoot = 0.0f;
  play_script(world, [&](const World& w) {
    const auto& p = w.rope().points;
    for (std::size_t i = 1; i < p.size(); ++i) {
      const float leash = static_cast<float>(i) * limit;
      // The larger of two excesses: height above the anchor, as y grows downward, and distance
      // beyond the leash. A positive value breaks a limit; the factor 1.0001 allows for rounding.
      const float overshoot = std::max(p[0].y - p[i].y, (p[i] - p[0]).length() - leash * 1.0001f);
      if (w.grab() && i + 1 == p.size()) {
        // A held end is placed from the turned charm after the constraints.
        held_end_overshoot = std::max(held_end_overshoot, overshoot);
      } else if (overshoot > 0.0f) {
        // Counting keeps a broken limit to one failure at the end instead of thousands.
        ++violations;
      }
    }
  });
  EXPECT_EQ(violations, 0);
  EXPECT_LT(held_end_overshoot, 2.0f);
}

// Compares exactly, with no tolerance, since equal seeds and inputs must run the same arithmetic.
TEST(WorldTest, SameSeedAndInputsGiveTheSameMotion) {
  World a = make_world({}, {50.0f, 0.0f}, 0x5eed);
  World b = make_world({}, {50.0f, 0.0f}, 0x5eed);
  std::vector<WorldState> trace;
  play_script(a, [&](const World& w) { trace.push_back(w.state()); });
  std::size_t frame = 0;
  play_script(b, [&](const World& w) {
    const WorldState s = w.state();
    // A failed assertion leaves only this callback and the script goes on. The frame counter then
    // stays behind, so the final count fails as well.
    ASSERT_LT(frame, trace.size());
    ASSERT_EQ(s.points, trace[frame].points) << "frame " << frame;
    ASSERT_EQ(s.angle, trace[frame].angle) << "frame " << frame;
    ++frame;
  });
  EXPECT_EQ(frame, trace.size());

  World other = make_world({}, {50.0f, 0.0f}, 0x5eee);
  other.start_gust();
  b.start_gust();
  EXPECT_NE(other.gust()->amplitude, b.gust()->amplitude);
}

// Keeps the heap out of the frame loop, across steps, inputs, a long frame and falling asleep.
// state() is left out because it builds a vector for its result.
TEST(WorldTest, StepsAllocateNothing) {
  World world = make_world();
  world.kick({400.0f, 0.0f});
  // One moving step before the count is read, so that anything allocated once at the start is not
  // held against the steps.
  world.advance(kStep);
  const long before = g_allocations.load();
  world.start_gust();
  for (int i = 0; i < 100; ++i) {
    // Four steps per frame at 240 Hz.
    world.advance(1.0f / 60.0f);
  }
  world.begin_grab({30.0f, 150.0f});
  world.move_grab({60.0f, 100.0f});
  world.advance(0.05f);
  world.set_anchor({10.0f, 0.0f});
  world.end_grab({800.0f, 0.0f});
  world.stir_air({0.0f, 140.0f}, {900.0f, 0.0f});
  world.advance(1.0f);
  EXPECT_GT(steps_until_asleep(world), 0);
  EXPECT_EQ(g_allocations.load(), before);
}

TEST(WorldTest, SnapshotInterpolatesBetweenTheLastTwoSteps) {
  World world = make_world();
  // At 240 units/s and 240 Hz the end moves about one unit in the step, which leaves a clear gap
  // to interpolate across.
  world.kick({240.0f, 0.0f});
  world.advance(kStep);
  const Vec2 from = world.rope().prev.back();
  const Vec2 to = world.rope().points.back();
  // No step runs here, so prev and points stay as read above and only the blend factor changes, to
  // 0.25.
  world.advance(0.25f * kStep);  // a quarter of the next step is waiting
  const WorldState state = world.state();
  ASSERT_EQ(state.points.size(), 15u);
  EXPECT_EQ(state.points.front(), world.anchor());
  EXPECT_EQ(state.end, state.points.back());
  EXPECT_NEAR(state.end.x, from.x + 0.25f * (to.x - from.x), 1e-5f);
  EXPECT_GT(state.end.x, from.x);
  EXPECT_LT(state.end.x, to.x);
  // Rotation keeps lengths, so the centre stays 22 from the rope end at any interpolated angle.
  EXPECT_NEAR((state.center - state.end).length(), 22.0f, 1e-4f);
}

}  // namespace
}  // namespace swaylet_physics
