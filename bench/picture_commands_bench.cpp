// What the picture commands cost the thread that dispatches them: the shell
// runs an inline command to its end on the main thread, and hands a task
// command to its worker threads at once. Each command is dispatched here as
// the shell does it, by the command table's own choice, and two times are
// kept per call: "main_ms", how long the dispatching thread was held, and
// "answer_ms", how long until the page had its answer.
//
// The pictures: a 4096 x 4096 PNG of zeros (a small file that decodes to
// 64 MiB) for make_photo_charm, and a PNG grown to 20 MiB for
// save_share_image.

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>

#include "app_fakes.hpp"
#include "commands.hpp"
#include "controller.hpp"
#include "png_fixture.hpp"
#include "swaylet_core/builtin.hpp"
#include "swaylet_core/crypto.hpp"
#include "swaylet_core/features.hpp"
#include "swaylet_shell/task_runner.hpp"

namespace {

namespace fs = std::filesystem;
namespace commands = swaylet_desktop::commands;
namespace controller = swaylet_desktop::controller;
namespace json = swaylet_core::json;
using Clock = std::chrono::steady_clock;
using png_fixture::Bytes;

// A 4096 x 4096 RGBA picture of zeros, its image data deflated as hard as
// zlib can.
Bytes zero_png(std::uint32_t side) {
  const std::size_t row = 1 + std::size_t{side} * 4;
  const std::vector<std::uint8_t> raw(row * side, 0);
  uLongf packed_size = compressBound(raw.size());
  Bytes packed(packed_size);
  compress2(packed.data(), &packed_size, raw.data(), raw.size(), Z_BEST_COMPRESSION);
  packed.resize(packed_size);
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  png_fixture::put32(ihdr, side);
  png_fixture::put32(ihdr, side);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  png_fixture::put_chunk(png, "IHDR", ihdr);
  png_fixture::put_chunk(png, "IDAT", packed);
  png_fixture::put_chunk(png, "IEND", {});
  return png;
}

struct Timed {
  double main_ms = 0;
  double answer_ms = 0;
};

double ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

controller::AppOptions options_in(const fs::path& home) {
  fs::remove_all(home);
  controller::AppOptions options;
  options.paths = *swaylet_desktop::app_paths(std::nullopt, home.string());
  options.version = "0.0.0";
  // No tick comes during a run.
  options.periods = {std::chrono::hours(1), std::chrono::hours(1), std::chrono::hours(1),
                     std::chrono::hours(1), std::chrono::hours(1)};
  options.user_folders = [home] {
    return swaylet_desktop::sharing::UserFolders{home / "Downloads", home, home / "Pictures"};
  };
  return options;
}

// An application in a home of its own, against the recording ports, beside
// the shell's task runner.
struct Running {
  fs::path home =
      fs::temp_directory_path() / ("swaylet-picture-bench-" + std::to_string(::getpid()));
  controller::AppOptions options = options_in(home);
  test_support::FakeOverlay overlay;
  test_support::FakeDesktop desktop;
  controller::App app{overlay, desktop, swaylet_desktop::builtin_charms(), options};
  swaylet_shell::TaskRunner tasks;

  Running() { (void)controller::setup(app); }
  ~Running() {
    tasks.stop();
    fs::remove_all(home);
  }

  // One call, dispatched as the shell dispatches it.
  Timed dispatch(std::string_view name, const json::Value& args) {
    const commands::Command* command = commands::find(name);
    std::promise<commands::Reply> answer;
    auto answered = answer.get_future();
    const auto start = Clock::now();
    if (command->runs == commands::Runs::inline_on_main) {
      answer.set_value(command->run(app, args, ""));
    } else {
      tasks.spawn([&] { answer.set_value(command->run(app, args, "")); });
    }
    const auto freed = Clock::now();
    const commands::Reply reply = answered.get();
    const auto done = Clock::now();
    if (!reply)
      std::fprintf(stderr, "%.*s failed: %s\n", static_cast<int>(name.size()), name.data(),
                   reply.error().c_str());
    return {ms_between(start, freed), ms_between(start, done)};
  }

  // The command `state` times, tidied after each call by `tidy`; the two
  // times per call are the counters.
  void measure(benchmark::State& state, std::string_view name, const json::Value& args,
               const std::function<void()>& tidy) {
    double main_ms = 0;
    double answer_ms = 0;
    for (auto _ : state) {
      const Timed timed = dispatch(name, args);
      main_ms += timed.main_ms;
      answer_ms += timed.answer_ms;
      state.PauseTiming();
      desktop.run_posted();
      tidy();
      state.ResumeTiming();
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["main_ms"] = main_ms / runs;
    state.counters["answer_ms"] = answer_ms / runs;
  }
};

void make_photo_charm(benchmark::State& state) {
  Running running;
  const Bytes png = zero_png(4096);
  state.SetLabel(std::to_string(png.size() / 1024) + " KiB file, 4096 x 4096");
  const json::Value args = json::Object{
      {"png", {}, "data:image/png;base64," + swaylet_core::crypto::base64_encode(png)},
      {"options",
       {},
       json::Object{{"name", {}, "Zeros"},
                    {"effect", {}, "hop"},
                    {"sound", {}, "none"},
                    {"size", {}, "large"},
                    {"color", {}, "#000000"}}},
  };
  running.measure(state, "make_photo_charm", args, [&] {
    for (const auto& charm : swaylet_core::builtin::all_charms()) {
      if (charm.id.starts_with(swaylet_core::builtin::kOwnPrefix)) {
        swaylet_core::builtin::forget_own(charm.id);
        fs::remove_all(running.options.paths.own_charms / charm.id);
      }
    }
  });
}

void save_share_image(benchmark::State& state) {
  Running running;
  state.SetLabel("20 MiB file");
  const json::Value args = json::Object{
      {"name", {}, "Big"},
      {"kind", {}, "post"},
      {"png",
       {},
       "data:image/png;base64," +
           swaylet_core::crypto::base64_encode(png_fixture::png_of_size(20u << 20))},
  };
  running.measure(state, "save_share_image", args,
                  [&] { fs::remove_all(running.home / "Pictures"); });
}

BENCHMARK(make_photo_charm)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(save_share_image)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
