#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "swaylet_physics/math.hpp"

namespace swaylet_render::spline {

using swaylet_physics::Vec2;

// Uniform Catmull-Rom curve through every point, `subdivisions` points per segment, the ends
// extrapolated; fewer than 3 points or fewer than 2 subdivisions give a copy of the points.
[[nodiscard]] std::vector<Vec2> catmull_rom(std::span<const Vec2> points,
                                            std::uint32_t subdivisions);

// Samples every `spacing` along the polyline, the first at spacing / 2, none within `end_margin`
// of its end; each with the angle that turns a picture's downward axis along its segment.
[[nodiscard]] std::vector<std::pair<Vec2, float>> along(std::span<const Vec2> points, float spacing,
                                                        float end_margin);

}  // namespace swaylet_render::spline
