// Fuzzes the argument readers of the commands the web views send, through
// the application's own dispatcher against a recording overlay and desktop:
// the first byte picks one of the commands that answer on the main thread,
// the rest is its arguments' JSON. Whatever a command does with what it
// read, the state it saved must read back as the state it holds.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/state_file.hpp"
#include "app_fakes.hpp"
#include "commands.hpp"
#include "controller.hpp"
#include "fuzz_check.hpp"

namespace {

namespace commands = swaylet_desktop::commands;
namespace controller = swaylet_desktop::controller;
namespace json = swaylet_core::json;

using fuzz_support::check;

struct Harness {
  test_support::FakeOverlay overlay;
  test_support::FakeDesktop desktop;
  std::unique_ptr<controller::App> app;
  std::vector<const commands::Command*> inline_commands;

  Harness() {
    // Saves flush to disk: a folder in memory keeps that cheap.
    const std::filesystem::path base =
        std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    const std::filesystem::path home =
        base / ("swaylet-command-fuzz-" + std::to_string(::getpid()));
    std::filesystem::remove_all(home);
    controller::AppOptions options;
    options.paths = *swaylet_desktop::app_paths(std::nullopt, home.string());
    options.version = "0.1.11";
    options.machine_id_file = home / "machine-id";
    options.periods = {std::chrono::hours(1), std::chrono::hours(1), std::chrono::hours(1),
                       std::chrono::hours(1), std::chrono::hours(1)};
    options.unix_time = [] { return std::int64_t{1'780'000'000}; };
    app = std::make_unique<controller::App>(overlay, desktop, swaylet_desktop::builtin_charms(),
                                            options);
    check(controller::setup(*app).has_value());
    for (const commands::Command& command : commands::table()) {
      if (command.runs == commands::Runs::inline_on_main)
        inline_commands.push_back(&command);
    }
  }
};

Harness& harness() {
  static Harness instance;
  return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Harness& h = harness();
  if (size == 0) {
    return 0;
  }
  const commands::Command& command = *h.inline_commands[data[0] % h.inline_commands.size()];
  const auto args =
      json::parse(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  if (!args) {
    return 0;
  }
  (void)commands::invoke(*h.app, command.name, *args);
  const auto saved = swaylet_desktop::state_file::load(h.app->shared().state_path());
  check(saved == h.app->shared().snapshot());
  return 0;
}
