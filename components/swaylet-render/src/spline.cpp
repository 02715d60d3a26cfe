/*
 * Turns a list of points into a smooth curve and, separately, places evenly spaced samples with
 * angles along a polyline. catmull_rom passes through the input points it is given; along measures
 * straight segments, so it works on a subdivided curve as well as on raw points.
 */
#include "swaylet_render/spline.hpp"

#include <cmath>

namespace swaylet_render::spline {

std::vector<Vec2> catmull_rom(std::span<const Vec2> points, std::uint32_t subdivisions) {
  const std::size_t count = points.size();
  if (count < 3 || subdivisions < 2) {
    return {points.begin(), points.end()};
  }
  const auto at = [&](std::ptrdiff_t i) -> Vec2 {
    if (i < 0) {
      // Past either end the neighbour is mirrored through the end point, so the end segments have
      // four control points too: (0, 0) followed by (4, 2) gives (-4, -2).
      return points[0] * 2.0F - points[1];
    }
    if (static_cast<std::size_t>(i) >= count) {
      return points[count - 1] * 2.0F - points[count - 2];
    }
    return points[static_cast<std::size_t>(i)];
  };
  std::vector<Vec2> curve;
  curve.reserve(static_cast<std::size_t>(subdivisions) * (count - 1) + 1);
  const auto n = static_cast<float>(subdivisions);
  for (std::size_t segment = 0; segment + 1 < count; ++segment) {
    const auto i = static_cast<std::ptrdiff_t>(segment);
    const Vec2 p0 = at(i - 1);
    const Vec2 p1 = at(i);
    const Vec2 p2 = at(i + 1);
    const Vec2 p3 = at(i + 2);
    // t starts at 0, which yields p1, and stops short of 1, since p2 opens the next segment. That
    // avoids duplicates and leaves the last point to be added after the loops.
    for (std::uint32_t j = 0; j < subdivisions; ++j) {
      const float t = static_cast<float>(j) / n;
      const float t2 = t * t;
      const float t3 = t2 * t;
      const Vec2 linear = (p2 - p0) * t;
      const Vec2 square = (p0 * 2.0F - p1 * 5.0F + p2 * 4.0F - p3) * t2;
      const Vec2 cube = (p1 * 3.0F - p0 - p2 * 3.0F + p3) * t3;
      curve.push_back((p1 * 2.0F + linear + square + cube) * 0.5F);
    }
  }
  curve.push_back(points[count - 1]);
  return curve;
}

std::vector<std::pair<Vec2, float>> along(std::span<const Vec2> points, float spacing,
                                          float end_margin) {
  std::vector<std::pair<Vec2, float>> samples;
  if (points.size() < 2 || !(spacing > 0.0F)) {
    return samples;
  }
  float total = 0.0F;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    total += (points[i + 1] - points[i]).length();
  }
  const float limit = total - end_margin;
  float distance = spacing / 2.0F;
  float travelled = 0.0F;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const Vec2 a = points[i];
    const Vec2 d = points[i + 1] - a;
    const float length = d.length();
    // Skipping near-coincident points avoids dividing by almost nothing and taking an angle from a
    // direction that hardly exists.
    if (length <= 1.1920929e-07F) {
      continue;
    }
    const float segment_end = travelled + length;
    const float angle = std::atan2(-d.x, d.y);
    // The first sample sits half a spacing in. For one segment of length 10, spacing 4 and margin
    // 1, samples fall at 2 and 6; 10 exceeds the limit of 9.
    while (distance <= limit && distance <= segment_end) {
      samples.emplace_back(a + d * ((distance - travelled) / length), angle);
      const float next = distance + spacing;
      if (!(next > distance)) {  // a spacing too small to move on would never end
        return samples;
      }
      distance = next;
    }
    if (distance > limit) {
      break;
    }
    travelled = segment_end;
  }
  return samples;
}

}  // namespace swaylet_render::spline
