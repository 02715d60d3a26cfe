#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace swaylet_physics {

// Every tunable of the rope-and-charm simulation. Lengths in points, times in
// seconds, y grows downward. Plain data, copied by value.
struct BreezeConfig {
  float strength = 80.0f;       // pt/s², 0 turns gusts off
  float gust_duration = 4.0f;   // s
  float min_interval = 20.0f;   // s, counted from falling asleep
  float max_interval = 90.0f;   // s
};

struct AirConfig {
  float radius = 60.0f;              // pt beyond the charm's edge
  float min_cursor_speed = 400.0f;   // pt/s
  float strength = 0.06f;            // share of the cursor's velocity
  float max_push = 70.0f;            // pt/s per stir
};

struct RestConfig {
  float max_speed = 2.0f;   // pt/s
  float duration = 1.5f;    // s
};

struct GrabConfig {
  float follow_time = 0.03f;        // s, 0 follows at once
  float max_throw_speed = 2500.0f;  // pt/s
};

struct RopeConfig {
  float length = 120.0f;
  std::uint32_t segments = 14;
  float velocity_retention_per_sec = 0.35f;
  float thickness = 1.5f;
  float min_bend_ratio = 0.8f;
  float stretch_frequency_hz = 3.0f;  // <= 0 makes segments rigid
  float max_stretch_ratio = 1.8f;
};

struct CharmConfig {
  float mass = 6.0f;  // in rope-point masses
  float radius = 22.0f;
  float attachment_offset = 22.0f;
  float angular_retention_per_sec = 0.01f;
  float max_squash = 0.06f;  // validated and kept; nothing reads it
};

struct SolverConfig {
  float fixed_rate_hz = 240.0f;
  std::uint32_t iterations = 16;
  std::uint32_t max_steps_per_frame = 16;
};

// The first failing field of PhysicsConfig::validate.
struct ConfigError {
  std::string_view field;   // validation path, e.g. "rope.length"
  std::string_view reason;  // fixed text, e.g. "must be > 0"

  // "invalid physics config `rope.segments`: must be 2..=64"
  std::string message() const;
  // ConfigError { field: "rope.segments", reason: "must be 2..=64" }
  std::string debug() const;

  friend bool operator==(const ConfigError&, const ConfigError&) = default;
};

struct PhysicsConfig {
  BreezeConfig breeze;
  AirConfig air;
  RestConfig rest;
  GrabConfig grab;
  RopeConfig rope;
  CharmConfig charm;
  SolverConfig solver;
  float gravity = 2000.0f;

  // Reports the first failing field in the fixed validation order; changes nothing.
  std::expected<void, ConfigError> validate() const;
};

}  // namespace swaylet_physics
