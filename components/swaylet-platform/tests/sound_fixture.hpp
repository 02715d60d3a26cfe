#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace swaylet_platform_test {

enum class Envelope { Struck, Steady };

// A struck sound like the charms' shared ones (a sine that decays), or a
// steady tone whose loudness any slice of a recording shows, as a 16-bit mono
// RIFF WAVE file with the plain 44-byte header.
inline std::vector<std::uint8_t> tone_wav(double seconds, double peak, Envelope shape,
                                          double frequency = 880.0, std::uint32_t rate = 22050) {
  const auto frames = static_cast<std::uint32_t>(seconds * rate);
  std::vector<std::uint8_t> out;
  auto put16 = [&](std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xff));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
  };
  auto put32 = [&](std::uint32_t v) {
    put16(v & 0xffff);
    put16(v >> 16);
  };
  auto tag = [&](const char* t) {
    for (int i = 0; i < 4; ++i)
      out.push_back(static_cast<std::uint8_t>(t[i]));
  };
  tag("RIFF");
  put32(36 + frames * 2);
  tag("WAVE");
  tag("fmt ");
  put32(16);
  put16(1);
  put16(1);
  put32(rate);
  put32(rate * 2);
  put16(2);
  put16(16);
  tag("data");
  put32(frames * 2);
  constexpr double kPi = 3.14159265358979323846;
  for (std::uint32_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    // Decays to about 5 % at the end but stays loud for most of its length.
    const double envelope = shape == Envelope::Struck ? std::exp(-3.0 * t / seconds) : 1.0;
    const auto sample =
        static_cast<std::int16_t>(std::lround(peak * envelope * std::sin(2 * kPi * frequency * t)));
    put16(static_cast<std::uint16_t>(sample));
  }
  return out;
}

inline std::vector<std::uint8_t> struck_wav(double seconds, double peak = 22936.0) {
  return tone_wav(seconds, peak, Envelope::Struck);
}

inline std::vector<std::uint8_t> steady_wav(double seconds, double peak) {
  return tone_wav(seconds, peak, Envelope::Steady);
}

}  // namespace swaylet_platform_test
