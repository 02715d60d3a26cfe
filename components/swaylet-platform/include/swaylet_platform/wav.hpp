#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

namespace swaylet_platform::wav {

// The sample encodings of RIFF WAVE files that a sound server plays as they are.
enum class Encoding { U8, S16LE, S24LE, S32LE, F32LE, ALaw, MuLaw };

// A view into the file's bytes: valid as long as they are.
struct Pcm {
  Encoding encoding = Encoding::S16LE;
  std::uint32_t channels = 0;
  std::uint32_t rate = 0;                 // frames per second
  std::span<const std::uint8_t> samples;  // whole frames only

  std::uint32_t frame_size() const;
};

enum class WavError {
  NotWave,
  NoFormat,
  UnsupportedEncoding,
  BadFormat,
  NoSamples,
};

std::string_view message(WavError error);

std::expected<Pcm, WavError> parse(std::span<const std::uint8_t> bytes);

}  // namespace swaylet_platform::wav
