#pragma once

// An application set up in a temporary home against the recording overlay
// and desktop, with a few charms of its own: "a" and "b", the emoji charm and
// the clock charm "clock", besides the built-in star. One display, so the
// charm has a point on the screen.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "app_fakes.hpp"
#include "controller.hpp"
#include "swaylet_core/app_state.hpp"

namespace test_support {

inline swaylet_desktop::CharmSource fixture_charms() {
  swaylet_desktop::CharmSource source;
  source.load = [](std::string_view id) -> std::expected<swaylet_desktop::CharmFacts, std::string> {
    swaylet_desktop::CharmFacts facts{std::string(id), {}, 50.0f, 100.0f, false, false, false};
    if (id == "lucky-star" || id == "a" || id == "b" || id == "emoji")
      return facts;
    if (id == "clock") {
      facts.clock_face = true;
      return facts;
    }
    return std::unexpected(std::string("unknown charm"));
  };
  source.listable = [] { return std::vector<std::string>{"lucky-star", "a", "b"}; };
  return source;
}

inline swaylet_core::display::DisplayInfo fixture_display() {
  swaylet_core::display::DisplayInfo display;
  display.id = "x11-0";
  display.name = "Screen";
  display.frame = {0, 0, 1280, 800};
  display.visible_frame = {0, 0, 1280, 800};
  display.primary = true;
  return display;
}

class RunningApp : public ::testing::Test {
 protected:
  void SetUp() override {
    home = std::make_unique<TestHome>("app");
    options = home->options;
    options.unix_time = [this] { return unix_time; };
    options.utc_offset = [this] { return utc_offset; };
    desktop.display_list = {fixture_display()};
  }
  void TearDown() override {
    app.reset();
    home.reset();
  }

  swaylet_desktop::controller::App& start() {
    app = std::make_unique<swaylet_desktop::controller::App>(overlay, desktop, fixture_charms(),
                                                             options);
    auto ready = swaylet_desktop::controller::setup(*app);
    EXPECT_TRUE(ready.has_value()) << (ready ? "" : ready.error());
    // The account's name is read on a thread of its own: a test knows it
    // before it asks, unless the test is about that read.
    if (wait_for_account_name) {
      EXPECT_TRUE(app->account_name.wait_read(std::chrono::seconds(30)));
    }
    overlay.calls.clear();
    desktop.events.clear();
    return *app;
  }

  // Starts from this text as the state file.
  swaylet_desktop::controller::App& start_with_state(std::string_view text) {
    std::filesystem::create_directories(options.paths.state_file.parent_path());
    std::ofstream(options.paths.state_file) << text;
    return start();
  }

  // The state file as it stands on disk.
  std::string state_file_text() const {
    std::ifstream in(options.paths.state_file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // The state file read back; the default state, and a failure, when it
  // doesn't read.
  swaylet_core::app_state::AppState saved_state() const {
    const std::string text = state_file_text();
    auto state = swaylet_core::app_state::read(text);
    EXPECT_TRUE(state.has_value()) << text;
    return state ? *state : swaylet_core::app_state::AppState{};
  }

  std::size_t refreshes() const {
    std::size_t count = 0;
    for (const std::string& name : desktop.event_names())
      count += name == "charms-changed";
    return count;
  }

  // The pages the main window was opened at or sent to, in order.
  std::vector<std::string> main_window_pages() const {
    std::vector<std::string> pages;
    for (std::string_view call : desktop.window_calls) {
      if (call.starts_with("create index.html?page="))
        pages.emplace_back(call.substr(23));
      else if (call.starts_with("navigate main \"") && call.ends_with("\""))
        pages.emplace_back(call.substr(15, call.size() - 16));
    }
    return pages;
  }

  std::unique_ptr<TestHome> home;
  bool wait_for_account_name = true;
  swaylet_desktop::controller::AppOptions options;
  std::int64_t unix_time = 1'780'000'000;
  std::int64_t utc_offset = 0;
  FakeOverlay overlay;
  FakeDesktop desktop;
  std::unique_ptr<swaylet_desktop::controller::App> app;
};

}  // namespace test_support
