#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "swaylet_physics/math.hpp"
#include "swaylet_physics/world.hpp"
#include "swaylet_render/bitmap.hpp"
#include "swaylet_render/raster.hpp"
#include "swaylet_render/sparkle.hpp"

namespace swaylet_render::scene {

using raster::Rgba;
using svg::Bitmap;
using swaylet_physics::Vec2;
using swaylet_physics::WorldState;

// A disc drawn first at alpha 1/255 so the overlay's pixels over a pointer area are never fully
// transparent (world units).
struct HitDisc {
  float x = 0.0F;
  float y = 0.0F;
  float radius = 0.0F;
};

struct Glow {
  Rgba color{};
  Vec2 center{};  // world units
  float radius = 0.0F;
};

// Clock hands for the current local time; angles in radians clockwise from twelve o'clock.
struct ClockHands {
  bool seconds = false;
  float second_angle = 0.0F;
  std::pair<float, float> center{0.5F, 0.5F};  // dial centre, fractions of the picture
  float radius = 0.0F;                         // hand length unit, fraction of picture width
  float hour_angle = 0.0F;
  float minute_angle = 0.0F;
  Rgba hand_color{43.0F / 255.0F, 33.0F / 255.0F, 24.0F / 255.0F, 1.0F};
  Rgba second_color{192.0F / 255.0F, 57.0F / 255.0F, 43.0F / 255.0F, 1.0F};
  // The minute of the day, or the second of the day with `seconds`: an idle clock charm is
  // redrawn when it changes.
  std::uint32_t redraw_key = 0;
};

// One frame of the hanging charm. Positions are world units (y down); a world point p lands on
// the canvas at (p - origin) x scale. Pictures and clock hands are already in canvas pixels.
struct Scene {
  const WorldState& world;  // at least one rope point
  Vec2 origin{};
  float scale = 1.0F;
  std::vector<HitDisc> hit_discs{};
  Rgba rope_color{140.0F / 255.0F, 106.0F / 255.0F, 63.0F / 255.0F, 1.0F};
  float rope_thickness = 1.5F;
  Rgba pin_color{92.0F / 255.0F, 70.0F / 255.0F, 41.0F / 255.0F, 1.0F};
  float pin_radius = 3.5F;
  std::optional<Glow> glow{};
  const Bitmap* charm = nullptr;                    // the picture at its drawn size, if any
  float charm_radius = 0.0F;                        // of the plain disc drawn without a picture
  std::optional<std::pair<float, float>> attach{};  // cord point, fractions of the picture
  const Bitmap* tap_frame = nullptr;  // drawn instead of `charm` when it has the same size
  std::optional<ClockHands> clock{};
  const sparkle::Sparkles* sparkles = nullptr;
};

// Clears the canvas and paints the scene: hit discs, cord, glow, pin, charm (or its tap frame, or
// a plain disc), clock hands, sparkles.
void paint(raster::Canvas& canvas, const Scene& scene);

}  // namespace swaylet_render::scene
