/*
 * Runs the rope and the charm as one simulation in fixed steps of h_ seconds, whatever the frame
 * rate. advance() banks frame time and spends it in calls to step(), which moves the rope, solves
 * its constraints, then turns the charm about the solved rope end or the held point. Input methods
 * do not move the rope by force: they rewrite prev, since the distance from prev to points is the
 * velocity, or pin the end for a grab. Once the motion stays slow for long enough the world sleeps
 * and advance() does nothing until an input wakes it.
 */
#include "swaylet_physics/world.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace swaylet_physics {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
// The gust's two wobbles: 0.35 Hz and 0.93 Hz.
constexpr float kWobbleRateA = 2.1991148f;
constexpr float kWobbleRateB = 5.8433623f;
// Equal to the limit inside Charm::step; a larger value here would let spin() set a speed that the
// next step cuts back.
constexpr float kMaxAngularSpeed = 10.0f;

}  // namespace

std::expected<World, ConfigError> World::create(PhysicsConfig config, Vec2 anchor,
                                                std::uint64_t seed) {
  if (auto valid = config.validate(); !valid) {
    return std::unexpected(valid.error());
  }
  return World(std::move(config), anchor, seed);
}

// charm_ starts from rope_.end(), so rope_ has to be initialised before charm_.
World::World(PhysicsConfig config, Vec2 anchor, std::uint64_t seed)
    : config_(config),
      rope_(Rope::hanging(config, anchor)),
      charm_(Charm::hanging(config, rope_.end())),
      rng_(seed),
      h_(1.0f / config.solver.fixed_rate_hz),
      base_breeze_(config.breeze.strength),
      base_air_(config.air.strength) {}

// Bad frame times add nothing but leave banked time in place. At 240 Hz with a limit of 16 steps,
// a frame of 1 s runs 16 steps (0.067 s) and reports about 0.933 s as dropped.
AdvanceResult World::advance(float dt) {
  if (asleep_) {
    return {};
  }
  if (std::isfinite(dt) && dt > 0.0f) {
    accumulator_ += dt;
  }
  std::uint32_t steps = 0;
  while (accumulator_ >= h_ && steps < config_.solver.max_steps_per_frame) {
    const bool fell_asleep = step();
    accumulator_ -= h_;
    ++steps;
    if (fell_asleep) {
      accumulator_ = 0.0f;
      return {steps, 0.0f};
    }
  }
  if (accumulator_ >= h_) {
    // A stalled frame: give up what the step limit cannot catch up with
    // rather than spiral into ever longer frames.
    const float remainder = std::fmod(accumulator_, h_);
    // Whole steps are dropped and the fraction is kept, so state() still has a valid position
    // between two steps.
    const float dropped = accumulator_ - remainder;
    accumulator_ = remainder;
    return {steps, dropped};
  }
  return {steps, 0.0f};
}

// Returns the sideways force for this step and moves the gust on by h_. The squared sine starts
// and ends at zero, so the gust has no jolt. The wobble lies within 1.35 either way, which keeps
// the last factor between 0.2 and 1.0, so the force does not reverse during a gust.
float World::gust_force() {
  if (!gust_) {
    return 0.0f;
  }
  Gust& gust = *gust_;
  const float t = gust.elapsed;
  float force = 0.0f;
  if (t < gust.duration) {
    const float envelope = std::sin(kPi * t / gust.duration);
    const float wobble = std::sin(kWobbleRateA * t + gust.phase_a) +
                         0.35f * std::sin(kWobbleRateB * t + gust.phase_b);
    force = gust.amplitude * (envelope * envelope) * (0.6f + 0.4f * wobble / 1.35f);
    gust.elapsed = t + h_;
  }
  if (gust.elapsed >= gust.duration) {
    gust_.reset();
  }
  return force;
}

// Advances everything by h_ and returns true if the world fell asleep. The order matters:
// prev_angle_ is saved before the charm turns, and the charm needs the rope end after the
// constraints have moved it.
bool World::step() {
  const std::size_t n = rope_.segments();
  const float h = h_;
  const float wind = gust_force();

  prev_angle_ = charm_.angle;

  rope_.integrate(wind, config_.gravity, std::pow(config_.rope.velocity_retention_per_sec, h), h);

  if (grab_) {
    // An exponential approach covers the same share of the distance per second at any step rate; a
    // follow time of zero jumps straight to the target.
    const float follow =
        config_.grab.follow_time > 0.0f ? 1.0f - std::exp(-h / config_.grab.follow_time) : 1.0f;
    grab_->point += (grab_->target - grab_->point) * follow;
    rope_.points[n] = grab_->point - rotate(grab_->local, charm_.angle);
  }

  // solve_pass adds to these across the passes of one step; values left from the step before would
  // count as stretch already corrected.
  std::fill(rope_.lambdas.begin(), rope_.lambdas.end(), 0.0f);
  for (std::uint32_t pass = 0; pass < config_.solver.iterations; ++pass) {
    rope_.solve_pass(h, config_.rope.min_bend_ratio);
  }

  const float retention = std::pow(config_.charm.angular_retention_per_sec, h);
  const Vec2 acceleration{wind, config_.gravity};
  if (grab_) {
    // The held point follows the solved rope, so the stretch limit also holds it back.
    const Vec2 pivot = rope_.points[n] + rotate(grab_->local, charm_.angle);
    grab_->point = pivot;
    charm_.step(pivot, grab_->local, acceleration, retention, h);
    // The charm has just turned, so the end is placed again to keep the held point on the pivot.
    // This comes after the constraints and can put the end slightly past its leash.
    rope_.points[n] = grab_->point - rotate(grab_->local, charm_.angle);
  } else {
    charm_.step(rope_.points[n], Vec2{}, acceleration, retention, h);
  }

  const float speed =
      std::fmax(rope_.max_displacement() / h, std::abs(charm_.angular_velocity) * charm_.radius);
  if (grab_ || gust_) {
    rest_timer_ = 0.0f;
  } else if (speed < config_.rest.max_speed) {
    rest_timer_ += h;
  } else {
    rest_timer_ = 0.0f;
  }

  if (rest_timer_ >= config_.rest.duration) {
    fall_asleep();
    return true;
  }
  return false;
}

// Removes the leftover motion so that waking does not release it, and draws the wait until the
// next gust if there is a breeze.
void World::fall_asleep() {
  asleep_ = true;
  std::copy(rope_.points.begin(), rope_.points.end(), rope_.prev.begin());
  charm_.angular_velocity = 0.0f;
  charm_.prev_pivot_velocity = {};
  charm_.pivot_acceleration = {};
  prev_angle_ = charm_.angle;
  if (config_.breeze.strength > 0.0f) {
    const float u = rng_.next_unit();
    next_gust_in_ = config_.breeze.min_interval +
                    u * (config_.breeze.max_interval - config_.breeze.min_interval);
  } else {
    next_gust_in_.reset();
  }
}

// Blends the last two steps by the banked fraction of a step: with a quarter step waiting, the
// result lies a quarter of the way from prev to points.
WorldState World::state() const {
  const std::size_t k = std::min(rope_.prev.size(), rope_.points.size());
  const float t = std::clamp(accumulator_ / h_, 0.0f, 1.0f);
  WorldState state;
  state.points.reserve(k);
  for (std::size_t i = 0; i < k; ++i) {
    state.points.push_back(rope_.prev[i] + (rope_.points[i] - rope_.prev[i]) * t);
  }
  state.angle = prev_angle_ + (charm_.angle - prev_angle_) * t;
  state.end = state.points.back();
  state.center = state.end + rotate(charm_.center_offset, state.angle);
  return state;
}

void World::begin_grab(Vec2 point) {
  if (!point.is_finite()) {
    return;
  }
  const std::size_t n = rope_.segments();
  const Vec2 end = rope_.points[n];
  Vec2 local = rotate(point - end, -charm_.angle);
  // A press beside the charm holds the nearest point of its rim.
  const Vec2 from_center = local - charm_.center_offset;
  const float distance = from_center.length();
  if (distance > charm_.radius) {
    local = charm_.center_offset + from_center * charm_.radius / distance;
  }
  // The grip is stored in the charm's own frame, so it turns with the charm. The target stays at
  // the raw press, and step() eases the held point towards it.
  grab_ = Grab{local, end + rotate(local, charm_.angle), point};
  rope_.inv_mass[n] = 0.0f;

  charm_.prev_pivot = grab_->point;
  charm_.prev_pivot_velocity = (rope_.points[n] - rope_.prev[n]) / h_;
  charm_.pivot_acceleration = {};
  wake();
}

void World::move_grab(Vec2 point) {
  if (!grab_ || !point.is_finite()) {
    return;
  }
  grab_->target = point;
  asleep_ = false;
}

void World::end_grab(Vec2 velocity) {
  if (!grab_) {
    return;
  }
  grab_.reset();
  const Vec2 v =
      velocity.is_finite() ? clamp_length(velocity, config_.grab.max_throw_speed) : Vec2{};
  const std::size_t n = rope_.segments();
  rope_.inv_mass[n] = rope_.end_inv_mass;
  // Places prev behind the end so that the next step carries the throw: 2400 units/s at 240 Hz is
  // a gap of 10.
  rope_.prev[n] = rope_.points[n] - v * h_;

  charm_.prev_pivot = rope_.points[n];
  charm_.prev_pivot_velocity = v;
  charm_.pivot_acceleration = {};
  wake();
}

// Shifts points and prev alike, so no velocity appears, and does not call wake(): a sleeping world
// stays asleep.
void World::set_anchor(Vec2 point) {
  if (!point.is_finite()) {
    return;
  }
  const std::size_t n = rope_.segments();
  const Vec2 delta = point - rope_.anchor();
  rope_.translate(delta);
  if (grab_) {
    grab_->point += delta;
    grab_->target += delta;
  }
  // The whole world moves rigidly, the held point included: the charm must not
  // feel the move as a jolt of its pivot.
  charm_.prev_pivot = grab_ ? grab_->point : rope_.points[n];
  charm_.prev_pivot_velocity = (rope_.points[n] - rope_.prev[n]) / h_;
  charm_.pivot_acceleration = {};
}

// With the breeze off it returns before drawing, which leaves the random sequence untouched. The
// size is 0.7 to 1.3 times the strength, so 80 gives 56 to 104, to either side.
void World::start_gust() {
  if (!(config_.breeze.strength > 0.0f)) {
    return;
  }
  const float u1 = rng_.next_unit();
  const float u2 = rng_.next_unit();
  const float u3 = rng_.next_unit();
  const float u4 = rng_.next_unit();
  const float direction = u1 < 0.5f ? -1.0f : 1.0f;
  const float spread = 1.3f - 0.7f;
  gust_ = Gust{
      .elapsed = 0.0f,
      .duration = config_.breeze.gust_duration,
      .amplitude = direction * config_.breeze.strength * (0.7f + spread * u2),
      .phase_a = kTwoPi * u3,
      .phase_b = kTwoPi * u4,
  };
  wake();
}

bool World::stir_air(Vec2 cursor, Vec2 cursor_velocity) {
  const AirConfig& air = config_.air;
  if (grab_ || !(air.strength > 0.0f) || !cursor.is_finite() || !cursor_velocity.is_finite()) {
    return false;
  }
  if (cursor_velocity.length() < air.min_cursor_speed || !(air.radius > 0.0f)) {
    return false;
  }
  const float gap = (cursor - charm_.center(rope_.end())).length() - charm_.radius;
  if (gap >= air.radius) {
    return false;
  }
  // On the charm the gap is negative and counts as zero, giving the full push; half way to the
  // radius gives half.
  const float falloff = 1.0f - std::max(gap, 0.0f) / air.radius;
  const Vec2 push = clamp_length(cursor_velocity * air.strength * falloff, air.max_push);
  if (push.is_finite()) {
    rope_.prev.back() -= push * h_;
    wake();
  }
  return true;
}

void World::kick(Vec2 velocity) {
  if (grab_ || !velocity.is_finite()) {
    return;
  }
  rope_.prev.back() -= velocity * h_;
  wake();
}

void World::spin(float delta) {
  if (!std::isfinite(delta)) {
    return;
  }
  charm_.angular_velocity =
      std::clamp(charm_.angular_velocity + delta, -kMaxAngularSpeed, kMaxAngularSpeed);
  wake();
}

// The gust countdown belongs to sleep, so waking discards it and the next sleep draws a new one.
void World::wake() {
  asleep_ = false;
  rest_timer_ = 0.0f;
  next_gust_in_.reset();
}

}  // namespace swaylet_physics
