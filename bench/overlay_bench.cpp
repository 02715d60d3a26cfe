// One frame tick of the overlay while the star swings: pointer, hover,
// ritual bookkeeping, simulation and the painting of the whole canvas; only
// the hand-over to the X server is left out.
#include <benchmark/benchmark.h>

#include <cmath>

#include "swaylet_platform/charm_overlay.hpp"
#include "swaylet_render/raster.hpp"
#include "swaylet_render/scene.hpp"

namespace {

using swaylet_platform::CharmOverlay;
using swaylet_platform::Vec2;

constexpr double kFrame = 0.016;

// Stands in for the desktop: the benchmark loop moves the clock by hand, the pointer rests at one
// fixed spot, and render() paints into a canvas in memory. Its overlay pointer must be set before
// the first render, which reads the world, measures and display through it.
struct PaintingHost final : swaylet_platform::OverlayHost {
  CharmOverlay* overlay = nullptr;
  swaylet_render::raster::Canvas canvas;
  swaylet_render::svg::Bitmap picture;
  double clock = 0.0;

  double now() override { return clock; }
  std::uint32_t local_second_of_day() override { return 0; }
  swaylet_platform::PointerReading pointer() override {
    swaylet_platform::PointerReading reading;
    reading.x = 200.0;
    reading.y = 600.0;
    return reading;
  }
  void set_catching(bool) override {}
  void hide_panel() override {}
  void render() override {
    const auto state = overlay->world().state();
    const auto [c, r] = overlay->charm_circle();
    const auto& m = overlay->measures();
    swaylet_render::scene::Scene scene{.world = state};
    // The band's left edge is worked out from the rope's first point, so the canvas origin follows
    // the rope's top end.
    scene.origin = {swaylet_platform::canvas_band(m, overlay->display).left(state.points.front().x),
                    0.0f};
    scene.scale = overlay->display.scale;
    scene.hit_discs = {{c.x, c.y, r + 8.0f}, {state.points.front().x, 0.0f, 12.0f}};
    scene.charm = &picture;
    scene.charm_radius = r;
    swaylet_render::scene::paint(canvas, scene);
    // Comes after the painting because it fades the finished pixels; the two factors multiply, so
    // 0.5 and 0.5 leave 0.25.
    canvas.apply_opacity(overlay->user_opacity * overlay->opacity_now);
  }
};

// The star at size 64 (scale 1.4 of the default size choice) on a display of scale 1.
void BM_SwingingTick(benchmark::State& state) {
  // Radius 32 is half the charm_size of 64 given in the measures below; keep the two in step.
  swaylet_physics::PhysicsConfig config;
  config.charm.radius = 32.0f;
  config.charm.attachment_offset = 32.0f;
  auto world = swaylet_physics::World::create(config, {0.0f, 0.0f}, 0x5eed);
  const swaylet_platform::CharmMeasures measures{
      .charm_radius = 32.0f, .rope_length = 120.0f, .charm_size = 64.0f};
  CharmOverlay overlay(std::move(*world), measures, {}, 0.0, false);
  PaintingHost host;
  host.overlay = &overlay;
  overlay.place_on({0.0, 0.0, 1.0f, 1280.0f, 800.0f});
  overlay.visible = true;
  // The band depends on the display, so this has to follow place_on. Sizing the canvas here,
  // before the loop, keeps its allocation out of the timing.
  const auto band = swaylet_platform::canvas_band(overlay.measures(), overlay.display);
  host.canvas = swaylet_render::raster::Canvas(band.width_px(1.0f), band.height_px(1.0f));
  host.picture.width = 64;
  host.picture.height = 64;
  host.picture.pixels.assign(64 * 64, 0xfff6c945u);
  swaylet_platform::StillActivity charm;
  swaylet_platform::PendingEvents events;
  std::atomic<bool> stepped{false};
  std::atomic<bool> suppressed{false};
  const swaylet_platform::OverlayFlags flags{stepped, suppressed};
  int frame = 0;
  for (auto _ : state) {
    // The first pass kicks, then every 120th: 120 x 0.016 = 1.92 s of simulated time, however fast
    // the loop really runs.
    if (frame++ % 120 == 0) {
      overlay.world().kick({600.0f, -200.0f});
      overlay.world().wake();
      overlay.wake_loop(host.clock);
    }
    host.clock += kFrame;
    benchmark::DoNotOptimize(overlay.tick(host, charm, events, flags));
  }
}
BENCHMARK(BM_SwingingTick);

}  // namespace

BENCHMARK_MAIN();
