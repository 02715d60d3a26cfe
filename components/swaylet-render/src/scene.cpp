/*
 * Draws a whole Scene onto a cleared canvas, back to front: hit discs, cord, glow, pin, charm with
 * its clock hands, then sparkles. Scene positions are shifted by the origin and multiplied by the
 * scale, while points of the charm picture go through a PictureFrame, so the clock hands swing
 * with the bitmap. Later shapes are laid over earlier ones, so the order of the blocks in paint
 * decides what stays visible.
 */
#include "swaylet_render/scene.hpp"

#include <algorithm>
#include <cmath>

#include "swaylet_render/spline.hpp"

namespace swaylet_render::scene {
namespace {

constexpr std::uint32_t kCurveSubdivisions = 4;
// One step of an 8-bit alpha channel: practically invisible, yet not fully transparent.
constexpr Rgba kHitColor{0.0F, 0.0F, 0.0F, 1.0F / 255.0F};
constexpr Rgba kPlainCharmColor{245.0F / 255.0F, 197.0F / 255.0F, 66.0F / 255.0F, 1.0F};

// Carries points of the charm picture (picture pixels) onto the canvas the way the picture itself
// is drawn: turned about the pivot, the pivot on the cord's end.
struct PictureFrame {
  Vec2 position;  // the cord's end on the canvas
  Vec2 pivot;
  float angle = 0.0F;

  // The pivot itself lands exactly on position. No scale is applied, so one picture pixel spans
  // one canvas pixel and the scene's scale plays no part here.
  [[nodiscard]] Vec2 to_canvas(Vec2 q) const {
    return position + swaylet_physics::rotate(q - pivot, angle);
  }
};

// Angle 0 gives (0, -1), up the picture since y grows downwards, and a quarter turn gives (1, 0),
// so angles run clockwise from twelve.
Vec2 direction_of(float angle) {
  return {std::sin(angle), -std::cos(angle)};
}

void draw_hand(raster::Canvas& canvas, const PictureFrame& frame, Vec2 dial, float angle,
               float length, float tail, float width, const Rgba& color) {
  const Vec2 along = direction_of(angle);
  const Vec2 from = frame.to_canvas(dial - along * tail);
  const Vec2 to = frame.to_canvas(dial + along * length);
  canvas.stroke_line(color, from.x, from.y, to.x, to.y, width);
}

void draw_clock(raster::Canvas& canvas, const PictureFrame& frame, const ClockHands& hands,
                float width, float height) {
  // The radius is a fraction of the width alone, so the dial stays round on a non-square picture.
  // With 0.4 on a 200-pixel width r is 80, and the hour hand reaches 46.4 with a stroke of 6.8;
  // the lower bounds stop strokes from thinning away on tiny pictures.
  const float r = hands.radius * width;
  const Vec2 dial{hands.center.first * width, hands.center.second * height};
  draw_hand(canvas, frame, dial, hands.hour_angle, 0.58F * r, 0.10F * r, std::max(0.085F * r, 1.0F),
            hands.hand_color);
  draw_hand(canvas, frame, dial, hands.minute_angle, r, 0.12F * r, std::max(0.06F * r, 1.0F),
            hands.hand_color);
  if (hands.seconds) {
    draw_hand(canvas, frame, dial, hands.second_angle, 1.02F * r, 0.22F * r,
              std::max(0.025F * r, 1.0F), hands.second_color);
  }
  const Vec2 centre = frame.to_canvas(dial);
  canvas.fill_circle(hands.hand_color, centre.x, centre.y, std::max(0.075F * r, 1.5F));
  if (hands.seconds) {
    canvas.fill_circle(hands.second_color, centre.x, centre.y, std::max(0.035F * r, 1.0F));
  }
}

Vec2 picture_pivot(const Bitmap& picture, const std::optional<std::pair<float, float>>& attach) {
  const auto w = static_cast<float>(picture.width);
  const auto h = static_cast<float>(picture.height);
  // Fractions outside 0 to 1 are pulled to the picture's edge; a missing or non-finite pair falls
  // back to the bitmap's own attach point.
  if (attach && std::isfinite(attach->first) && std::isfinite(attach->second)) {
    return {w * std::clamp(attach->first, 0.0F, 1.0F), h * std::clamp(attach->second, 0.0F, 1.0F)};
  }
  const auto [x, y] = picture.attach_point();
  return {x, y};
}

}  // namespace

void paint(raster::Canvas& canvas, const Scene& scene) {
  const float s = scene.scale;
  const auto on_canvas = [&](Vec2 p) { return (p - scene.origin) * s; };
  const WorldState& world = scene.world;

  canvas.clear();

  for (const HitDisc& disc : scene.hit_discs) {
    const Vec2 c = on_canvas({disc.x, disc.y});
    canvas.fill_circle(kHitColor, c.x, c.y, disc.radius * s);
  }

  const std::vector<Vec2> curve = spline::catmull_rom(world.points, kCurveSubdivisions);
  if (curve.size() >= 2) {
    const float width = scene.rope_thickness * s;
    for (std::size_t i = 0; i + 1 < curve.size(); ++i) {
      const Vec2 a = on_canvas(curve[i]);
      const Vec2 b = on_canvas(curve[i + 1]);
      canvas.stroke_line(scene.rope_color, a.x, a.y, b.x, b.y, width);
    }
  }

  if (scene.glow) {
    const Vec2 c = on_canvas(scene.glow->center);
    canvas.fill_radial(scene.glow->color, c.x, c.y, scene.glow->radius * s);
  }

  if (!world.points.empty()) {
    const Vec2 pin = on_canvas(world.points.front());
    canvas.fill_circle(scene.pin_color, pin.x, pin.y, scene.pin_radius * s);
  }

  if (scene.charm != nullptr) {
    const Bitmap& charm = *scene.charm;
    // The pivot below comes from the charm even when the tap frame is drawn, so a frame of another
    // size would hang wrongly from the cord's end and is passed over.
    const bool frame_fits = scene.tap_frame != nullptr && scene.tap_frame->width == charm.width &&
                            scene.tap_frame->height == charm.height;
    const Bitmap& drawn = frame_fits ? *scene.tap_frame : charm;
    const PictureFrame frame{on_canvas(world.end), picture_pivot(charm, scene.attach), world.angle};
    canvas.draw_bitmap_rotated(drawn, frame.pivot.x, frame.pivot.y, frame.position.x,
                               frame.position.y, frame.angle);
    if (scene.clock && charm.width > 0 && charm.height > 0) {
      draw_clock(canvas, frame, *scene.clock, static_cast<float>(charm.width),
                 static_cast<float>(charm.height));
    }
  } else {
    const Vec2 c = on_canvas(world.center);
    canvas.fill_circle(kPlainCharmColor, c.x, c.y, scene.charm_radius * s);
  }

  if (scene.sparkles != nullptr) {
    Rgba color = scene.sparkles->color;
    for (const sparkle::Particle& p : scene.sparkles->particles) {
      const float t = std::clamp(p.life / p.max_life, 0.0F, 1.0F);
      // Opacity stays full until t drops below 0.625, then fades linearly: at t = 0.25 alpha is
      // 0.4 and the radius 0.7 of the particle's scaled size.
      color.alpha = std::min(1.6F * t, 1.0F);
      const Vec2 c = on_canvas({p.x, p.y});
      canvas.fill_circle(color, c.x, c.y, (0.4F * t + 0.6F) * p.size * s);
    }
  }
}

}  // namespace swaylet_render::scene
