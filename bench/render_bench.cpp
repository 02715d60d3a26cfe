// One painted frame of the hanging star against a plain clear of the same canvas: the ratio says
// how close the painter comes to the cost of touching every pixel once.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>

#include "swaylet_physics/world.hpp"
#include "swaylet_render/raster.hpp"
#include "swaylet_render/scene.hpp"
#include "swaylet_render/sparkle.hpp"
#include "swaylet_render/svg.hpp"

namespace {

using swaylet_physics::Vec2;
using swaylet_render::raster::Canvas;

constexpr std::string_view kStarSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">
  <path d="M50 4 L61.8 36.2 L95.1 37.6 L69 58.8 L78.8 91.2 L50 72.5 L21.2 91.2 L31 58.8 L4.9 37.6 L38.2 36.2 Z"
        fill="#f5c542" stroke="#b8860b" stroke-width="3" stroke-linejoin="round"/>
  <circle cx="50" cy="52" r="9" fill="#fff3b0"/>
</svg>)";

constexpr float kCharmSize = 44.0F;

// The star at rest on the default cord, framed as the overlay frames it at `scale`.
struct Frame {
  swaylet_physics::PhysicsConfig config;
  swaylet_physics::WorldState state;
  swaylet_render::svg::Bitmap star;
  swaylet_render::sparkle::Sparkles sparkles{0x5eed};
  float scale;
  float band;
  Canvas canvas;

  explicit Frame(float frame_scale) : scale(frame_scale) {
    auto world = swaylet_physics::World::create(config, {600.0F, 0.0F}, 7);
    for (int i = 0; i < 600 && !world->asleep(); ++i) {
      world->advance(1.0F / 60.0F);
    }
    state = world->state();
    star = *swaylet_render::svg::rasterize_svg(
        kStarSvg, static_cast<std::uint32_t>(std::lround(kCharmSize * scale)));
    band = 2.0F * config.rope.length + 2.0F * kCharmSize;
    const auto n = static_cast<std::uint32_t>(std::ceil(band * scale));
    canvas = Canvas(2 * n, n);
  }

  void paint(bool with_sparkles) {
    const Vec2 pin = state.points.front();
    swaylet_render::scene::paint(
        canvas, swaylet_render::scene::Scene{
                    .world = state,
                    .origin = {pin.x - band, 0.0F},
                    .scale = scale,
                    .hit_discs = {{state.center.x, state.center.y, kCharmSize / 2.0F + 8.0F},
                                  {pin.x, pin.y, 12.0F}},
                    .charm = &star,
                    .charm_radius = kCharmSize / 2.0F,
                    .sparkles = with_sparkles ? &sparkles : nullptr});
  }
};

void BM_PaintHangingStar(benchmark::State& state) {
  Frame frame(static_cast<float>(state.range(0)));
  const bool with_sparkles = state.range(1) != 0;
  if (with_sparkles) {
    // A full tap ritual's worth: the cap of 240 live particles around the charm.
    frame.sparkles.burst(240, frame.state.center.x, frame.state.center.y, 30.0F, 1.2F);
  }
  for (auto _ : state) {
    frame.paint(with_sparkles);
    // Read only: writable pixels would count as drawn all over and be cleared whole.
    benchmark::DoNotOptimize(std::as_const(frame.canvas).pixels().data());
    benchmark::ClobberMemory();
  }
  state.counters["pixels"] = static_cast<double>(std::as_const(frame.canvas).pixels().size());
}
BENCHMARK(BM_PaintHangingStar)
    ->ArgNames({"scale", "sparkles"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Unit(benchmark::kMicrosecond);

// The floor: a plain clear (memset) of the same canvas.
void BM_ClearCanvas(benchmark::State& state) {
  Frame frame(static_cast<float>(state.range(0)));
  auto pixels = frame.canvas.pixels();
  for (auto _ : state) {
    std::memset(pixels.data(), 0, pixels.size_bytes());
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ClearCanvas)->ArgName("scale")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_RasterizeStarSvg(benchmark::State& state) {
  const auto side = static_cast<std::uint32_t>(state.range(0));
  for (auto _ : state) {
    auto bitmap = swaylet_render::svg::rasterize_svg(kStarSvg, side);
    benchmark::DoNotOptimize(bitmap);
  }
}
BENCHMARK(BM_RasterizeStarSvg)->ArgName("side")->Arg(44)->Arg(88)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
