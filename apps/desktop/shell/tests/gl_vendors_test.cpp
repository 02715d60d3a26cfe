/*
 * Checks that an environment variable can be changed for this process while programs it launches
 * still see the value from before. Each test sets the variable to a known state, hides, looks from
 * both sides, then shows again. The environment is shared by the whole process, so the tests
 * depend on that pairing and on clearing what they set.
 */
#include "swaylet_shell/gl_vendors.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace swaylet_shell {
namespace {

constexpr const char* kVendorFiles = "__EGL_VENDOR_LIBRARY_FILENAMES";

// An unset variable gives nullopt, which keeps it distinct from one set to an empty string.
std::optional<std::string> in_this_process() {
  const char* value = std::getenv(kVendorFiles);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// What a program launched now through a launch context would be given.
std::optional<std::string> in_launched_program() {
  GAppLaunchContext* context = g_app_launch_context_new();
  unhide_gl_vendors_in(context);
  gchar** environment = g_app_launch_context_get_environment(context);
  const gchar* value = g_environ_getenv(environment, kVendorFiles);
  // The value points into the environment array, so it is copied before that array is freed.
  std::optional<std::string> seen = value ? std::optional<std::string>(value) : std::nullopt;
  g_strfreev(environment);
  g_object_unref(context);
  return seen;
}

TEST(GlVendors, HiddenFromThisProcessAloneUntilTheEngineIsMade) {
  unsetenv(kVendorFiles);
  hide_gl_vendors_until_engine_made();
  EXPECT_EQ(in_this_process(), "/dev/null");
  // The launch context starts from this process's environment, so without unhide_gl_vendors_in it
  // would carry /dev/null.
  EXPECT_EQ(in_launched_program(), std::nullopt);
  show_gl_vendors_again();
  EXPECT_EQ(in_this_process(), std::nullopt);
  EXPECT_EQ(in_launched_program(), std::nullopt);
}

TEST(GlVendors, AListChosenInTheEnvironmentIsKeptEverywhere) {
  setenv(kVendorFiles, "/opt/gl/vendor.json", 1);
  hide_gl_vendors_until_engine_made();
  EXPECT_EQ(in_this_process(), "/opt/gl/vendor.json");
  EXPECT_EQ(in_launched_program(), "/opt/gl/vendor.json");
  show_gl_vendors_again();
  EXPECT_EQ(in_this_process(), "/opt/gl/vendor.json");
  // Cleared so that the value does not leak into tests that run later in this process.
  unsetenv(kVendorFiles);
}

}  // namespace
}  // namespace swaylet_shell
