#include "swaylet_physics/rope.hpp"

#include <algorithm>
#include <cmath>

namespace swaylet_physics {

namespace {

// Below this a segment has no usable direction.
constexpr float kMinLength = 1.1920929e-7f;
constexpr float kTwoPi = 6.2831855f;

}  // namespace

Rope Rope::hanging(const PhysicsConfig& config, Vec2 anchor) {
  const std::uint32_t n = config.rope.segments;
  const float nf = static_cast<float>(n);
  const float m = config.charm.mass;
  const float f = config.rope.stretch_frequency_hz;
  const float g = config.gravity;

  Rope rope;
  // n unit masses plus the end mass on n equal springs stretching at f
  // (the springs' own mass counted as one third).
  if (f > 0.0f) {
    const float omega = kTwoPi * f;
    rope.compliance = 1.0f / (omega * omega * nf * (nf / 3.0f + m));
  }
  rope.segment_length = config.rope.length / nf;
  rope.end_inv_mass = 1.0f / m;
  rope.max_stretch_ratio = config.rope.max_stretch_ratio;

  rope.points.resize(n + 1);
  rope.points[0] = anchor;
  for (std::uint32_t i = 1; i <= n; ++i) {
    // Segment i carries the n − i points below it and the end mass.
    const float load = static_cast<float>(n - i) + m;
    rope.points[i] = {anchor.x,
                      rope.points[i - 1].y + rope.segment_length + g * rope.compliance * load};
  }
  rope.prev = rope.points;
  rope.inv_mass.assign(n + 1, 1.0f);
  rope.inv_mass.front() = 0.0f;
  rope.inv_mass.back() = rope.end_inv_mass;
  rope.lambdas.assign(n, 0.0f);
  return rope;
}

void Rope::integrate(float gust, float gravity, float retention, float h) {
  const Vec2 acceleration{gust, gravity};
  const float h2 = h * h;
  for (std::size_t i = 1; i < points.size(); ++i) {
    if (inv_mass[i] != 0.0f) {
      const Vec2 next = points[i] + (points[i] - prev[i]) * retention + acceleration * h2;
      prev[i] = points[i];
      points[i] = next;
    } else {
      prev[i] = points[i];
    }
  }
}

void Rope::solve_pass(float h, float min_bend_ratio) {
  const std::size_t n = segments();
  Vec2* p = points.data();
  const float* w = inv_mass.data();

  // Segments resist stretching only: a slack segment is left alone.
  const float alpha = compliance / (h * h);
  for (std::size_t i = 0; i < n; ++i) {
    const float w_sum = w[i] + w[i + 1];
    if (w_sum <= 0.0f) {
      continue;
    }
    const Vec2 d = p[i + 1] - p[i];
    const float len = d.length();
    if (len <= kMinLength || len - segment_length <= 0.0f) {
      continue;
    }
    const float c = len - segment_length;
    const float delta_lambda = (-c - alpha * lambdas[i]) / (w_sum + alpha);
    lambdas[i] += delta_lambda;
    const Vec2 normal = d / len;
    p[i] -= normal * (w[i] * delta_lambda);
    p[i + 1] += normal * (w[i + 1] * delta_lambda);
  }

  // Points two apart may not fold closer than the bend limit; rigid.
  const float min_span = 2.0f * segment_length * min_bend_ratio;
  for (std::size_t i = 2; i <= n; ++i) {
    const Vec2 d = p[i] - p[i - 2];
    const float len = d.length();
    const float w_sum = w[i - 2] + w[i];
    if (len <= kMinLength || w_sum <= 0.0f || len >= min_span) {
      continue;
    }
    const float s = (len - min_span) / (w_sum * len);
    p[i - 2] += d * (w[i - 2] * s);
    p[i] -= d * (w[i] * s);
  }

  // A hard leash from the anchor, held end included.
  for (std::size_t i = 1; i <= n; ++i) {
    const Vec2 v = p[i] - p[0];
    const float limit = static_cast<float>(i) * segment_length * max_stretch_ratio;
    const float len = v.length();
    if (len > limit) {
      p[i] = p[0] + v * limit / len;
    }
  }

  // fmax also turns a NaN coordinate into the anchor's height.
  for (std::size_t i = 1; i <= n; ++i) {
    p[i].y = std::fmax(p[i].y, p[0].y);
  }
}

float Rope::max_displacement() const {
  float largest = 0.0f;
  for (std::size_t i = 0; i < points.size(); ++i) {
    largest = std::fmax(largest, (points[i] - prev[i]).length());
  }
  return largest;
}

void Rope::translate(Vec2 delta) {
  for (Vec2& p : points) {
    p += delta;
  }
  for (Vec2& p : prev) {
    p += delta;
  }
}

}  // namespace swaylet_physics
