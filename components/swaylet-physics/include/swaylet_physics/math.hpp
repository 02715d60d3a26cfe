#pragma once

#include <cmath>
#include <cstdint>

namespace swaylet_physics {

// A point or direction in world units (points); x grows to the right and y
// grows downward, so a positive rotation angle turns clockwise on screen.
// Every operation is single precision and evaluated in the written order: the
// simulation's results are reproducible bit for bit.
struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;

  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator-() const { return {-x, -y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
  constexpr Vec2& operator+=(Vec2 o) { return *this = *this + o; }
  constexpr Vec2& operator-=(Vec2 o) { return *this = *this - o; }
  constexpr Vec2& operator*=(float s) { return *this = *this * s; }

  constexpr float length_squared() const { return x * x + y * y; }
  float length() const { return std::sqrt(length_squared()); }
  bool is_finite() const { return std::isfinite(x) && std::isfinite(y); }

  friend constexpr bool operator==(Vec2, Vec2) = default;
};

constexpr Vec2 operator*(float s, Vec2 v) {
  return v * s;
}

// R(angle): (x cos a − y sin a, x sin a + y cos a). rotate(v, −a) undoes rotate(v, a).
inline Vec2 rotate(Vec2 v, float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// v unchanged when its length is at most max_length, else scaled down to it.
inline Vec2 clamp_length(Vec2 v, float max_length) {
  const float len = v.length();
  if (len > max_length) {
    return v * (max_length / len);
  }
  return v;
}

// The SplitMix64 generator (Steele, Lea and Flood). Small, fast and fully
// determined by its 64-bit state, so a seeded world replays exactly.
class SplitMix64 {
 public:
  static constexpr std::uint64_t kIncrement = 0x9E3779B97F4A7C15ull;

  constexpr explicit SplitMix64(std::uint64_t seed = 0) : state_(seed) {}

  // The SplitMix64 finaliser applied to one state value.
  static constexpr std::uint64_t mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  // A uniform number in [0, 1) from the top 24 bits of a 64-bit draw.
  static constexpr float unit_from_bits(std::uint64_t bits) {
    return static_cast<float>(bits >> 40) * 0x1.0p-24f;
  }

  constexpr std::uint64_t next_u64() {
    state_ += kIncrement;
    return mix(state_);
  }

  constexpr float next_unit() { return unit_from_bits(next_u64()); }

  constexpr std::uint64_t state() const { return state_; }

 private:
  std::uint64_t state_;
};

}  // namespace swaylet_physics
