/*
 * Paints small scenes and compares single canvas pixels, written as 0xAARRGGBB with premultiplied
 * colour. Several tests share one straight-rope world whose positions can be worked out by hand:
 * paint maps a world point p to (p - origin) * scale, and each test then reads pixels inside or
 * outside the expected shape. The last test instead runs the physics until the charm rests,
 * rasterizes a star, paints the two together and saves the canvas as a PNG before checking it.
 */
#include "swaylet_render/scene.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>

#include "picture_fixtures.hpp"
#include "swaylet_physics/world.hpp"
#include "swaylet_render/svg.hpp"

namespace {

using swaylet_physics::Vec2;
using swaylet_physics::WorldState;
using swaylet_render::raster::Canvas;
using swaylet_render::raster::Rgba;
using swaylet_render::scene::ClockHands;
using swaylet_render::scene::HitDisc;
using swaylet_render::scene::paint;
using swaylet_render::scene::Scene;
using swaylet_render::sparkle::Particle;
using swaylet_render::sparkle::Sparkles;
using swaylet_render::svg::Bitmap;

// A straight rope hanging from (20, 0) to (20, 30); the charm's centre 10 below its end.
WorldState straight_rope() {
  // In order: the rope's points from pin to end, the end again, the charm's centre and its angle
  // in radians.
  return WorldState{{{20, 0}, {20, 10}, {20, 20}, {20, 30}}, {20, 30}, {20, 40}, 0.0F};
}

Bitmap solid(std::uint32_t w, std::uint32_t h, std::uint32_t pixel) {
  return Bitmap{std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h, pixel), w, h};
}

TEST(Paint, WithoutAPictureDrawsHitDiscsCordPinAndPlainDisc) {
  const WorldState world = straight_rope();
  Canvas canvas(40, 60);
  canvas.pixels()[0] = 0xDEADBEEF;  // cleared first
  paint(canvas, Scene{.world = world,
                      .origin = {0, 0},
                      .scale = 1.0F,
                      .hit_discs = {HitDisc{20, 40, 14}, HitDisc{20, 0, 12}},
                      .rope_color = Rgba{1, 0, 0, 1},
                      .rope_thickness = 2.0F,
                      .charm_radius = 6.0F});
  // The nearest shape is the hit disc of radius 12 round the pin, about 20 away, so a 0 here can
  // come only from the clearing.
  EXPECT_EQ(canvas.pixel(0, 0), 0U);
  EXPECT_EQ(canvas.pixel(20, 40), 0xFFF5C542U);  // the plain charm disc
  EXPECT_EQ(canvas.pixel(19, 15), 0xFFFF0000U);  // the cord
  EXPECT_EQ(canvas.pixel(20, 0), 0xFF5C4629U);   // the pin over the cord
  // The pixel's centre (8.5, 40.5) is about 11.5 from the charm's centre: outside the charm's
  // radius of 6 but inside the hit disc's 14, which adds an alpha of 1 out of 255.
  EXPECT_EQ(canvas.pixel(8, 40), 0x01000000U);   // only the hit disc beside the charm
  EXPECT_EQ(canvas.pixel(2, 40), 0U);            // beyond it
}

TEST(Paint, OriginAndScaleCarryWorldPointsOntoTheCanvas) {
  const WorldState world = straight_rope();
  Canvas canvas(80, 120);
  paint(canvas, Scene{.world = world, .origin = {10, -5}, .scale = 2.0F, .charm_radius = 6.0F});
  // The charm centre (20, 40) lands at (20, 90); its disc has radius 12.
  EXPECT_EQ(canvas.pixel(20, 90), 0xFFF5C542U);
  // Column 30 has its centre 10.5 from x = 20, inside the scaled radius 12; column 34 is 14.5
  // away, outside. An unscaled radius of 6 would leave column 30 empty.
  EXPECT_EQ(canvas.pixel(20 + 10, 90), 0xFFF5C542U);
  EXPECT_EQ(canvas.pixel(20 + 14, 90), 0U);
}

TEST(Paint, PictureHangsFromItsCordPointAndTapFramesOnlyAtTheSameSize) {
  const WorldState world = straight_rope();
  const Bitmap picture = solid(10, 10, 0xFF0000FF);
  const Bitmap frame = solid(10, 10, 0xFF00FF00);
  const Bitmap small_frame = solid(5, 5, 0xFFFF0000);
  // attach is a fraction of the picture's width and height. On a 10 x 10 picture (0.5, 0) is the
  // point (5, 0); laid on the rope's end (20, 30) it puts the left column at 15 and the top row at
  // 30. (2, -1) is clamped to (1, 0), which moves the left column to 10. A null tap_frame means
  // that the charm itself is shown.
  const struct {
    const char* name;
    std::optional<std::pair<float, float>> attach;
    const Bitmap* tap_frame;
    std::uint32_t expected;
    int left;  // first column of the picture on the canvas
    int top;
  } cases[] = {
      {"top middle", std::pair{0.5F, 0.0F}, nullptr, 0xFF0000FF, 15, 30},
      {"clamped", std::pair{2.0F, -1.0F}, nullptr, 0xFF0000FF, 10, 30},
      {"not finite: own cord point (5, 1)", std::pair{NAN, 0.5F}, nullptr, 0xFF0000FF, 15, 29},
      {"tap frame", std::pair{0.5F, 0.0F}, &frame, 0xFF00FF00, 15, 30},
      {"tap frame of another size", std::pair{0.5F, 0.0F}, &small_frame, 0xFF0000FF, 15, 30},
  };
  for (const auto& c : cases) {
    Canvas canvas(40, 60);
    paint(canvas,
          Scene{.world = world, .charm = &picture, .attach = c.attach, .tap_frame = c.tap_frame});
    EXPECT_EQ(canvas.pixel(c.left, c.top + 2), c.expected) << c.name;
    EXPECT_EQ(canvas.pixel(c.left + 9, c.top + 9), c.expected) << c.name;
    EXPECT_EQ(canvas.pixel(c.left + 11, c.top + 5), 0U) << c.name;
  }
}

TEST(Paint, ClockHandsTurnWithThePicture) {
  const Bitmap dial = solid(100, 100, 0xFFFFFFFF);
  ClockHands hands;
  // The radius is relative to the picture: 0.4 on a 100 x 100 dial has to reach the pixels read 20
  // and 30 away from the centre.
  hands.radius = 0.4F;
  hands.minute_angle = 0.0F;                            // up
  hands.hour_angle = std::numbers::pi_v<float> / 2.0F;  // right
  hands.hand_color = Rgba{0, 0, 0, 1};
  for (const float angle : {0.0F, std::numbers::pi_v<float>}) {
    // The picture hangs from its top middle at (100, 0); turned by pi it hangs upside down.
    const WorldState world{{{100, 0}}, {100, 0}, {100, 50}, angle};
    Canvas canvas(200, 200);
    paint(canvas,
          Scene{.world = world, .charm = &dial, .attach = std::pair{0.5F, 0.0F}, .clock = hands});
    const int up = angle == 0.0F ? 1 : -1;  // screen direction of the picture's "down"
    const auto at = [&](int dx, int dy) {
      return canvas.pixel(static_cast<std::uint32_t>(100 + up * dx),
                          static_cast<std::uint32_t>(50 * up + up * dy + (up < 0 ? 0 : 0)));
    };
    if (up > 0) {
      EXPECT_EQ(at(0, -30), 0xFF000000U) << "minute hand above the centre";
      EXPECT_EQ(at(20, 0), 0xFF000000U) << "hour hand to the right";
      EXPECT_EQ(at(-20, 0), 0xFFFFFFFFU) << "nothing to the left";
    } else {
      // Upside down: the dial centre is at (100, -50), off the canvas: nothing is drawn on it.
      EXPECT_EQ(canvas.pixel(100, 100), 0U);
    }
  }
}

TEST(Paint, SparklesFadeOverTheLastPartOfTheirLife) {
  const WorldState world = straight_rope();
  Sparkles sparkles(0);
  sparkles.color = Rgba{1, 1, 1, 1};
  // The last three numbers are life, max_life and size, so t = life / max_life is 1, 0.5 and 0.25.
  // The centres are 10 apart, too far for discs of radius 2 to touch.
  sparkles.particles = {Particle{5, 50, 0, 0, 1.0F, 1.0F, 2.0F},
                        Particle{15, 50, 0, 0, 0.5F, 1.0F, 2.0F},
                        Particle{25, 50, 0, 0, 0.25F, 1.0F, 2.0F}};
  Canvas canvas(40, 60);
  paint(canvas, Scene{.world = world, .charm_radius = 0.0F, .sparkles = &sparkles});
  EXPECT_EQ(canvas.pixel(5, 50) >> 24, 255U);   // t = 1
  EXPECT_EQ(canvas.pixel(15, 50) >> 24, 204U);  // t = 0.5: 0.8 x 255 + 0.5
  EXPECT_EQ(canvas.pixel(25, 50) >> 24, 102U);  // t = 0.25: 0.4
  // The radius shrinks from 2 to (0.4 x 0.25 + 0.6) x 2 = 1.4.
  EXPECT_EQ(canvas.pixel(25 + 1, 51), 0U);  // 2.12 from the centre
  EXPECT_NE(canvas.pixel(5 + 1, 51), 0U);
}

std::string read_text(const std::string& path) {
  // A file that cannot be opened gives an empty string, which rasterize_svg answers with an error,
  // so the caller's ASSERT_TRUE stops the test.
  std::ifstream in(path);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Writes premultiplied pixels as a straight-alpha PNG.
void write_png(const Canvas& canvas, const std::string& path) {
  picture_fixtures::PngSpec spec;
  spec.width = canvas.width();
  spec.height = canvas.height();
  for (std::uint32_t pixel : canvas.pixels()) {
    const std::uint32_t a = pixel >> 24;
    // Divides the alpha back out with rounding: c = 64 at a = 128 gives (64 * 255 + 64) / 128 =
    // 128. Alpha 0 is caught before the division, and the min keeps a component larger than its
    // alpha within a byte.
    const auto straight = [a](std::uint32_t c) {
      return static_cast<std::uint8_t>(a == 0 ? 0 : std::min((c * 255 + a / 2) / a, 255U));
    };
    spec.samples.insert(spec.samples.end(),
                        {straight((pixel >> 16) & 0xFF), straight((pixel >> 8) & 0xFF),
                         straight(pixel & 0xFF), static_cast<std::uint8_t>(a)});
  }
  const std::vector<std::uint8_t> bytes = picture_fixtures::encode_png(spec);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// The star hanging at rest at scale 2, as the overlay frames it; written to the build folder
// as hanging-star-scale2.png for a look.
TEST(Paint, HangingStarAtScaleTwo) {
  const float scale = 2.0F;
  const float charm_size = 44.0F;
  swaylet_physics::PhysicsConfig config;
  auto world = swaylet_physics::World::create(config, {400.0F, 0.0F}, 42);
  ASSERT_TRUE(world.has_value());
  // Runs for at most 600 steps of 1/60 s, ten simulated seconds, and ends sooner once the world is
  // asleep.
  for (int i = 0; i < 600 && !world->asleep(); ++i) {
    world->advance(1.0F / 60.0F);
  }
  const WorldState state = world->state();
  const auto star = swaylet_render::svg::rasterize_svg(
      read_text(SWAYLET_TEST_DATA_DIR "/star.svg"),
      static_cast<std::uint32_t>(std::lround(charm_size * scale)));
  ASSERT_TRUE(star.has_value()) << star.error().text();

  // The canvas spans band world units to each side of the pin and band units down, hence 2 * n by
  // n pixels. The origin at pin.x - band puts the pin in the middle column.
  const float band = 2.0F * config.rope.length + 2.0F * charm_size;
  const auto n = static_cast<std::uint32_t>(std::ceil(band * scale));
  Canvas canvas(2 * n, n);
  const Vec2 pin = state.points.front();
  Sparkles sparkles(1);
  paint(canvas, Scene{.world = state,
                      .origin = {pin.x - band, 0.0F},
                      .scale = scale,
                      .hit_discs = {HitDisc{state.center.x, state.center.y, 22.0F + 8.0F},
                                    HitDisc{pin.x, pin.y, 12.0F}},
                      .charm = &*star,
                      .charm_radius = 22.0F,
                      .sparkles = &sparkles});
  write_png(canvas, SWAYLET_RENDER_TEST_OUTPUT_DIR "/hanging-star-scale2.png");

  // Repeats the mapping that paint applies, so it has to use the same origin and scale as the
  // scene above.
  const auto to_canvas = [&](Vec2 p) { return (p - Vec2{pin.x - band, 0.0F}) * scale; };
  const Vec2 pin_px = to_canvas(pin);
  EXPECT_EQ(canvas.pixel(static_cast<std::uint32_t>(pin_px.x), 1), 0xFF5C4629U);
  const Vec2 centre_px = to_canvas(state.center);
  // Only the alpha is compared, because the colour here is decided by star.svg.
  EXPECT_EQ(canvas.pixel(static_cast<std::uint32_t>(centre_px.x),
                         static_cast<std::uint32_t>(centre_px.y)) >>
                24,
            255U);
  EXPECT_EQ(canvas.pixel(0, 0), 0U);
  EXPECT_EQ(canvas.pixel(canvas.width() - 1, canvas.height() - 1), 0U);
}

}  // namespace
