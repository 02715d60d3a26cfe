/*
 * Gives each controller test a fresh App wired to fakes. SetUp empties a temporary home and fills
 * the options; a test may then adjust options, fakes or the state file before start() builds the
 * App and runs setup on it. The state file is where both sides meet: write_state seeds it before
 * the start and saved() parses it back afterwards.
 */
#pragma once

// The controller's tests run the real setup against a recording overlay and
// desktop, in a temporary home of their own.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app_fakes.hpp"
#include "controller.hpp"
#include "swaylet_core/json.hpp"

namespace test_support {

namespace controller = swaylet_desktop::controller;
namespace json = swaylet_core::json;

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Charms "a", "b", "c" besides the built-in star; "walker" is a desk buddy.
inline swaylet_desktop::CharmSource three_charms() {
  swaylet_desktop::CharmSource source;
  source.load = [](std::string_view id) -> std::expected<swaylet_desktop::CharmFacts, std::string> {
    if (id == "lucky-star" || id == "a" || id == "b" || id == "c")
      return swaylet_desktop::CharmFacts{std::string(id), {}, 50.0f, 100.0f, false, false};
    if (id == "walker")
      return swaylet_desktop::CharmFacts{"walker", {}, 50.0f, {}, true, false};
    return std::unexpected(std::string("unknown charm"));
  };
  source.listable = [] { return std::vector<std::string>{"a", "b", "c"}; };
  return source;
}

class ControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep homes apart when several test processes run at once.
    home = std::filesystem::temp_directory_path() /
           ("swaylet-controller-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    auto paths = swaylet_desktop::app_paths(std::nullopt, home.string());
    ASSERT_TRUE(paths.has_value());
    options.paths = *paths;
    options.version = "0.1.11";
    // No machine identifier unless a test writes one.
    options.machine_id_file = home / "machine-id";
    // Far off: the tick tests set their own.
    options.periods = {std::chrono::hours(1), std::chrono::hours(1), std::chrono::hours(1),
                       std::chrono::hours(1), std::chrono::hours(1)};
    options.unix_time = [] { return std::int64_t{1'780'000'000}; };
  }
  void TearDown() override {
    // The App goes first, so that nothing of it is left running while its home is deleted.
    app.reset();
    std::filesystem::remove_all(home);
  }

  void write_state(std::string_view text) {
    std::filesystem::create_directories(options.paths.folder);
    std::ofstream(options.paths.state_file) << text;
  }

  // A failed setup is recorded and the App returned all the same, so a test that expects a failure
  // has to call setup itself.
  controller::App& start(swaylet_desktop::CharmSource charms = three_charms()) {
    app = std::make_unique<controller::App>(overlay, desktop, std::move(charms), options);
    auto ready = controller::setup(*app);
    EXPECT_TRUE(ready.has_value()) << (ready ? "" : ready.error());
    return *app;
  }

  // A file that does not parse fails the test and gives a default Value, since reading a failed
  // result would be undefined.
  json::Value saved() {
    auto value = json::parse(read_file(options.paths.state_file));
    EXPECT_TRUE(value.has_value());
    return value ? *value : json::Value();
  }

  std::filesystem::path home;
  controller::AppOptions options;
  FakeOverlay overlay;
  FakeDesktop desktop;
  // Declared after the fakes and so destroyed before them, as it is built on both.
  std::unique_ptr<controller::App> app;
};

}  // namespace test_support
