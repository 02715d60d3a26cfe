/*
 * Checks a physics configuration against a fixed table of ranges and formats the error that names
 * the first field out of range. validate() fills the table, using three small predicates that
 * reject NaN and infinity for the usual float ranges, and returns a ConfigError with the field's
 * dotted name and the rule it broke. Nothing is corrected or clamped here, so a caller such as
 * World::create has to stop on an error before it builds anything.
 */
#include "swaylet_physics/config.hpp"

#include <fmt/format.h>

#include <cmath>

namespace swaylet_physics {

std::string ConfigError::message() const {
  return fmt::format("invalid physics config `{}`: {}", field, reason);
}

std::string ConfigError::debug() const {
  return fmt::format("ConfigError {{ field: \"{}\", reason: \"{}\" }}", field, reason);
}

namespace {

// The finite test keeps out infinity, which would pass v > 0 alone. Zero fails too: charm.mass,
// for one, is a divisor in Rope::hanging.
bool positive(float v) { return std::isfinite(v) && v > 0.0f; }

// Finite, not negative (-0.0 counts as zero) and at most `hi`; NaN fails.
bool within(float v, float hi) { return std::isfinite(v) && v >= 0.0f && v <= hi; }

// Negative zero passes, because -0.0f >= 0.0f holds.
bool non_negative(float v) { return std::isfinite(v) && v >= 0.0f; }

}  // namespace

// The whole table is built before the loop looks at it, so a bad early field does not stop later
// conditions from being evaluated. With gravity NaN and rope.segments 1, both rows are false and
// gravity is the one returned.
std::expected<void, ConfigError> PhysicsConfig::validate() const {
  // The views point at string literals, so the error built from them stays valid after this local
  // table is gone.
  struct Check {
    bool ok;
    std::string_view field;
    std::string_view reason;
  };
  // The order is part of the contract: the first failure is the one reported.
  const Check checks[] = {
      {non_negative(gravity), "gravity", "must be >= 0"},
      {positive(rope.length), "rope.length", "must be > 0"},
      {rope.segments >= 2 && rope.segments <= 64, "rope.segments", "must be 2..=64"},
      {within(rope.velocity_retention_per_sec, 1.0f), "rope.velocity_retention_per_sec",
       "must be 0..=1"},
      {positive(rope.thickness), "rope.thickness", "must be > 0"},
      {within(rope.min_bend_ratio, 0.95f), "rope.min_bend_ratio", "must be 0..=0.95"},
      {positive(charm.mass), "charm.mass", "must be > 0"},
      {positive(charm.radius), "charm.radius", "must be > 0"},
      {non_negative(charm.attachment_offset), "charm.attachment_offset", "must be >= 0"},
      {within(charm.angular_retention_per_sec, 1.0f), "charm.angular_retention_per_sec",
       "must be 0..=1"},
      {within(charm.max_squash, 0.5f), "charm.max_squash", "must be 0..=0.5"},
      {std::isfinite(solver.fixed_rate_hz) && solver.fixed_rate_hz >= 30.0f &&
           solver.fixed_rate_hz <= 480.0f,
       "solver.fixed_rate_hz", "must be 30..=480"},
      {solver.iterations >= 1 && solver.iterations <= 64, "solver.iterations", "must be 1..=64"},
      {solver.max_steps_per_frame >= 1, "solver.max_steps_per_frame", "must be >= 1"},
      {within(breeze.strength, 2000.0f), "breeze.strength", "must be 0..=2000"},
      {positive(breeze.gust_duration), "breeze.gust_duration", "must be > 0"},
      {positive(breeze.min_interval), "breeze.min_interval", "must be > 0"},
      {std::isfinite(breeze.max_interval) && breeze.max_interval >= breeze.min_interval,
       "breeze.max_interval", "must be >= min_interval"},
      {positive(rest.max_speed), "rest.max_speed", "must be > 0"},
      {within(rest.duration, 60.0f), "rest.duration", "must be 0..=60"},
      {within(grab.follow_time, 1.0f), "grab.follow_time", "must be 0..=1"},
      {positive(grab.max_throw_speed), "grab.max_throw_speed", "must be > 0"},
      {within(air.radius, 1000.0f), "air.radius", "must be 0..=1000"},
      // These two name only the lower bound, though they also cap the value.
      {within(air.min_cursor_speed, 100000.0f), "air.min_cursor_speed", "must be >= 0"},
      {within(air.strength, 1.0f), "air.strength", "must be 0..=1"},
      {within(air.max_push, 10000.0f), "air.max_push", "must be >= 0"},
  };
  for (const Check& check : checks) {
    if (!check.ok) {
      return std::unexpected(ConfigError{check.field, check.reason});
    }
  }
  return {};
}

}  // namespace swaylet_physics
