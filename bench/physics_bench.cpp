// One 1/60 s frame of the charm simulation in its three everyday situations.
#include <benchmark/benchmark.h>

#include <cmath>

#include "swaylet_physics/world.hpp"

namespace {

using swaylet_physics::PhysicsConfig;
using swaylet_physics::Vec2;
using swaylet_physics::World;

constexpr float kFrame = 1.0f / 60.0f;

World hanging_world() {
  return *World::create(PhysicsConfig{}, {400.0f, 0.0f}, 0x5eed);
}

void report_steps(benchmark::State& state, std::uint64_t steps) {
  state.counters["steps/frame"] =
      benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kAvgIterations);
}

// A charm swinging after a nudge, nudged again every two seconds so that it
// never settles.
void BM_SwingingFrame(benchmark::State& state) {
  World world = hanging_world();
  std::uint64_t steps = 0;
  int frame = 0;
  for (auto _ : state) {
    if (frame++ % 120 == 0) {
      world.kick({600.0f, -200.0f});
    }
    steps += world.advance(kFrame).steps;
    benchmark::DoNotOptimize(world.rope().end());
  }
  report_steps(state, steps);
}
BENCHMARK(BM_SwingingFrame);

// The user holds the charm and drags it around in circles.
void BM_HeldAndDraggedFrame(benchmark::State& state) {
  World world = hanging_world();
  world.begin_grab(world.state().center);
  std::uint64_t steps = 0;
  float phase = 0.0f;
  for (auto _ : state) {
    phase += 0.1f;
    world.move_grab({400.0f + 60.0f * std::cos(phase), 150.0f + 40.0f * std::sin(phase)});
    steps += world.advance(kFrame).steps;
    benchmark::DoNotOptimize(world.rope().end());
  }
  report_steps(state, steps);
}
BENCHMARK(BM_HeldAndDraggedFrame);

// A charm at rest: the world has fallen asleep and a frame should cost nothing.
void BM_SleepingFrame(benchmark::State& state) {
  World world = hanging_world();
  while (!world.asleep()) {
    world.advance(kFrame);
  }
  std::uint64_t steps = 0;
  for (auto _ : state) {
    steps += world.advance(kFrame).steps;
    benchmark::DoNotOptimize(world);
  }
  report_steps(state, steps);
}
BENCHMARK(BM_SleepingFrame);

}  // namespace

BENCHMARK_MAIN();
