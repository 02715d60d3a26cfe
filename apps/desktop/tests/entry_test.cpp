/*
 * Checks the rule for the physics debug flag: the exact argument switches it on even against a
 * variable of "0", and without it the variable counts as "1" or "true" but not as "TRUE", "yes" or
 * "on".
 */
#include "entry.hpp"

#include <gtest/gtest.h>

namespace {

using swaylet_desktop::entry::debug_physics_requested;

TEST(DebugPhysicsFlag, TheArgumentWinsAndTheVariableMustBeExact) {
  struct Row {
    std::vector<std::string> args;
    // Nullopt stands for a variable that is not set.
    std::optional<std::string_view> variable;
    bool on;
  };
  const Row rows[] = {
      {{"--debug-physics"}, "0", true},
      {{"swaylet://show", "--debug-physics"}, std::nullopt, true},
      {{"--debug-physics=1"}, std::nullopt, false},
      {{"--Debug-physics"}, std::nullopt, false},
      {{}, "1", true},
      {{}, "true", true},
      {{}, "TRUE", false},
      {{}, "yes", false},
      {{}, "on", false},
      {{}, " 1", false},
      {{}, "", false},
      {{}, std::nullopt, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(debug_physics_requested(row.args, row.variable), row.on)
        << (row.args.empty() ? "" : row.args[0]) << " / " << row.variable.value_or("unset");
  }
}

}  // namespace
