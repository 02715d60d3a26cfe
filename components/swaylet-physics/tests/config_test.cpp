/*
 * Tests the range checks of PhysicsConfig and the text of the error they return. One parameterised
 * test runs through a table in which each row changes a default configuration and names the field
 * and reason expected, or null for a configuration that must pass. The rows sit on or just past
 * the limits, so a changed bound or comparison shows up as one named failure. Two plain tests
 * cover the message formats and the fact that a rejected configuration keeps its values.
 */
#include "swaylet_physics/config.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

using swaylet_physics::ConfigError;
using swaylet_physics::PhysicsConfig;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A row changes a fresh default configuration, so the fields it leaves alone must pass by
// themselves. When field is null, reason is not read.
struct Case {
  const char* name;
  std::function<void(PhysicsConfig&)> change;
  const char* field;  // nullptr: passes
  const char* reason;
};

// GoogleTest finds this by argument lookup and prints the row's name in failures instead of its
// raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ConfigValidation : public testing::TestWithParam<Case> {};

// Fails if a different field is reported first, even when the expected one is invalid too.
TEST_P(ConfigValidation, ReportsTheFirstFailingField) {
  const Case& c = GetParam();
  PhysicsConfig config;
  c.change(config);
  const auto result = config.validate();
  if (c.field == nullptr) {
    // The streamed message is evaluated only when the expectation fails, which is the case where
    // error() exists.
    EXPECT_TRUE(result.has_value()) << result.error().message();
  } else {
    // An assertion that ends the test, because reading error() from a successful result is
    // undefined.
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().field, c.field);
    EXPECT_EQ(result.error().reason, c.reason);
  }
}

const Case kCases[] = {
    {"defaults", [](PhysicsConfig&) {}, nullptr, nullptr},
    {"gravity_before_segments",
     [](PhysicsConfig& c) {
       // Both fields are invalid, so this row pins the order of the checks: gravity comes before
       // rope.segments.
       c.gravity = kNaN;
       c.rope.segments = 1;
     },
     "gravity", "must be >= 0"},
    {"negative_zero_gravity", [](PhysicsConfig& c) { c.gravity = -0.0f; }, nullptr, nullptr},
    {"zero_length", [](PhysicsConfig& c) { c.rope.length = 0; }, "rope.length", "must be > 0"},
    {"infinite_length", [](PhysicsConfig& c) { c.rope.length = kInf; }, "rope.length",
     "must be > 0"},
    {"segments_64", [](PhysicsConfig& c) { c.rope.segments = 64; }, nullptr, nullptr},
    {"segments_65", [](PhysicsConfig& c) { c.rope.segments = 65; }, "rope.segments",
     "must be 2..=64"},
    {"segments_1", [](PhysicsConfig& c) { c.rope.segments = 1; }, "rope.segments",
     "must be 2..=64"},
    {"retention_above_one", [](PhysicsConfig& c) { c.rope.velocity_retention_per_sec = 1.01f; },
     "rope.velocity_retention_per_sec", "must be 0..=1"},
    {"bend_ratio_above", [](PhysicsConfig& c) { c.rope.min_bend_ratio = 0.96f; },
     "rope.min_bend_ratio", "must be 0..=0.95"},
    {"zero_mass", [](PhysicsConfig& c) { c.charm.mass = 0; }, "charm.mass", "must be > 0"},
    {"negative_offset", [](PhysicsConfig& c) { c.charm.attachment_offset = -1; },
     "charm.attachment_offset", "must be >= 0"},
    {"squash_nan", [](PhysicsConfig& c) { c.charm.max_squash = kNaN; }, "charm.max_squash",
     "must be 0..=0.5"},
    {"iterations_0", [](PhysicsConfig& c) { c.solver.iterations = 0; }, "solver.iterations",
     "must be 1..=64"},
    {"max_steps_0", [](PhysicsConfig& c) { c.solver.max_steps_per_frame = 0; },
     "solver.max_steps_per_frame", "must be >= 1"},
    {"rate_30", [](PhysicsConfig& c) { c.solver.fixed_rate_hz = 30; }, nullptr, nullptr},
    {"rate_480", [](PhysicsConfig& c) { c.solver.fixed_rate_hz = 480; }, nullptr, nullptr},
    {"rate_29_99", [](PhysicsConfig& c) { c.solver.fixed_rate_hz = 29.99f; },
     "solver.fixed_rate_hz", "must be 30..=480"},
    {"rate_480_5", [](PhysicsConfig& c) { c.solver.fixed_rate_hz = 480.5f; },
     "solver.fixed_rate_hz", "must be 30..=480"},
    {"max_interval_equal",
     [](PhysicsConfig& c) { c.breeze.max_interval = c.breeze.min_interval; }, nullptr, nullptr},
    {"max_interval_smaller", [](PhysicsConfig& c) { c.breeze.max_interval = 19.5f; },
     "breeze.max_interval", "must be >= min_interval"},
    {"breeze_off", [](PhysicsConfig& c) { c.breeze.strength = 0; }, nullptr, nullptr},
    {"breeze_2000_5", [](PhysicsConfig& c) { c.breeze.strength = 2000.5f; }, "breeze.strength",
     "must be 0..=2000"},
    {"rest_duration_61", [](PhysicsConfig& c) { c.rest.duration = 61; }, "rest.duration",
     "must be 0..=60"},
    {"follow_time_2", [](PhysicsConfig& c) { c.grab.follow_time = 2; }, "grab.follow_time",
     "must be 0..=1"},
    {"cursor_speed_above_cap", [](PhysicsConfig& c) { c.air.min_cursor_speed = 100001; },
     "air.min_cursor_speed", "must be >= 0"},
    {"max_push_20000", [](PhysicsConfig& c) { c.air.max_push = 20000; }, "air.max_push",
     "must be >= 0"},
    {"unchecked_stretch_fields",
     [](PhysicsConfig& c) {
       // Neither stretch field is range checked, so even a negative number and NaN pass.
       // Rope::hanging compares the frequency with f > 0, which makes -5 a rigid rope.
       c.rope.stretch_frequency_hz = -5;
       c.rope.max_stretch_ratio = kNaN;
     },
     nullptr, nullptr},
};

// GoogleTest needs these names to be unique and made of letters, digits and underscores, so new
// rows must follow that.
INSTANTIATE_TEST_SUITE_P(Table, ConfigValidation, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Pins both texts exactly, including the backquotes in one and the escaped double quotes in the
// other.
TEST(ConfigError, DisplayAndDebugForms) {
  PhysicsConfig config;
  config.rope.segments = 70;
  // 70 is above the limit of 64, so validate() is sure to hold an error here.
  const ConfigError error = config.validate().error();
  EXPECT_EQ(error.message(), "invalid physics config `rope.segments`: must be 2..=64");
  EXPECT_EQ(error.debug(), "ConfigError { field: \"rope.segments\", reason: \"must be 2..=64\" }");
}

// Uses a value that fails, since a silent repair of the length would show only on a rejected
// field.
TEST(ConfigValidation, LeavesTheConfigurationUnchanged) {
  PhysicsConfig config;
  config.rope.length = -3;
  (void)config.validate();
  EXPECT_EQ(config.rope.length, -3.0f);
}

}  // namespace
