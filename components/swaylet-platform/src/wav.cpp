/*
 * Reads a WAVE file held in memory and returns its format with a view of its samples, or the
 * reason it can't be played. parse checks the RIFF header, then walks the chunks in order: a
 * format chunk must come before the data chunk, and the first data chunk ends the walk. Sizes from
 * the file are compared with the bytes at hand before anything is read through them.
 */
#include "swaylet_platform/wav.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

namespace swaylet_platform::wav {

namespace {

constexpr std::uint16_t kFormatPcm = 0x0001;
constexpr std::uint16_t kFormatFloat = 0x0003;
constexpr std::uint16_t kFormatALaw = 0x0006;
constexpr std::uint16_t kFormatMuLaw = 0x0007;
constexpr std::uint16_t kFormatExtensible = 0xfffe;

// What a sound server accepts; beyond this a header is more likely broken than real.
constexpr std::uint32_t kMaxChannels = 32;
constexpr std::uint32_t kMaxRate = 384000;

// Reads little-endian: 0x44 0xac gives 0xac44, or 44100. There is no bounds check here or in u32
// and tag_is, so the caller must know the bytes are there.
std::uint16_t u16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
  // Each byte is widened before its shift; as a plain int, a high byte of 0x80 or more shifted by
  // 24 would run into the sign bit.
  return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) | (std::uint32_t{b[at + 2]} << 16) |
         (std::uint32_t{b[at + 3]} << 24);
}
// The array of 5 is four letters and the closing null, so a tag of another length does not
// compile.
bool tag_is(std::span<const std::uint8_t> b, std::size_t at, const char (&tag)[5]) {
  return std::memcmp(b.data() + at, tag, 4) == 0;
}

// Format and bit depth must match as a pair: 32 bits is S32LE under PCM but F32LE under float, and
// float with 64 bits is refused.
std::optional<Encoding> encoding_of(std::uint16_t format, std::uint16_t bits) {
  switch (format) {
    case kFormatPcm:
      switch (bits) {
        case 8:
          return Encoding::U8;
        case 16:
          return Encoding::S16LE;
        case 24:
          return Encoding::S24LE;
        case 32:
          return Encoding::S32LE;
      }
      return std::nullopt;
    case kFormatFloat:
      if (bits == 32)
        return Encoding::F32LE;
      return std::nullopt;
    case kFormatALaw:
      if (bits == 8)
        return Encoding::ALaw;
      return std::nullopt;
    case kFormatMuLaw:
      if (bits == 8)
        return Encoding::MuLaw;
      return std::nullopt;
  }
  return std::nullopt;
}

std::uint32_t bytes_per_sample(Encoding encoding) {
  switch (encoding) {
    case Encoding::U8:
    case Encoding::ALaw:
    case Encoding::MuLaw:
      return 1;
    case Encoding::S16LE:
      return 2;
    case Encoding::S24LE:
      return 3;
    case Encoding::S32LE:
    case Encoding::F32LE:
      return 4;
  }
  return 1;
}

}  // namespace

// One sample for each channel: stereo S24LE takes 2 * 3 = 6 bytes.
std::uint32_t Pcm::frame_size() const {
  return channels * bytes_per_sample(encoding);
}

std::string_view message(WavError error) {
  switch (error) {
    case WavError::NotWave:
      return "not a RIFF WAVE file";
    case WavError::NoFormat:
      return "no format chunk before the samples";
    case WavError::UnsupportedEncoding:
      return "sample encoding not supported";
    case WavError::BadFormat:
      return "channels, rate or block size out of range";
    case WavError::NoSamples:
      return "no samples";
  }
  return "unreadable sound";
}

std::expected<Pcm, WavError> parse(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 12 || !tag_is(bytes, 0, "RIFF") || !tag_is(bytes, 8, "WAVE")) {
    return std::unexpected(WavError::NotWave);
  }
  // The RIFF size is often wrong in files written by streaming tools; the
  // chunks themselves are walked within the bytes actually there.
  std::optional<Pcm> format;
  std::size_t at = 12;
  // at never passes the end, so the subtraction can't wrap; fewer than 8 bytes left can't hold a
  // chunk header.
  while (bytes.size() - at >= 8) {
    const std::uint32_t size = u32(bytes, at + 4);
    const std::size_t body = at + 8;
    const std::size_t available = bytes.size() - body;
    if (tag_is(bytes, at, "fmt ")) {
      // Both the declared size and the bytes present must cover the 16 bytes read below.
      if (size < 16 || available < 16)
        return std::unexpected(WavError::NoFormat);
      std::uint16_t tag = u16(bytes, body);
      const std::uint16_t channels = u16(bytes, body + 2);
      const std::uint32_t rate = u32(bytes, body + 4);
      const std::uint16_t block_align = u16(bytes, body + 12);
      const std::uint16_t bits = u16(bytes, body + 14);
      if (tag == kFormatExtensible) {
        // The real format is the first two bytes of the sub-format GUID.
        if (size < 40 || available < 40)
          return std::unexpected(WavError::UnsupportedEncoding);
        tag = u16(bytes, body + 24);
      }
      const auto encoding = encoding_of(tag, bits);
      if (!encoding)
        return std::unexpected(WavError::UnsupportedEncoding);
      Pcm pcm{*encoding, channels, rate, {}};
      // Refusing zero channels also keeps frame_size above zero, which the remainder taken in the
      // data branch relies on.
      if (channels == 0 || channels > kMaxChannels || rate == 0 || rate > kMaxRate ||
          block_align != pcm.frame_size()) {
        return std::unexpected(WavError::BadFormat);
      }
      format = pcm;
    } else if (tag_is(bytes, at, "data")) {
      if (!format)
        return std::unexpected(WavError::NoFormat);
      // A truncated file plays what arrived, cut to whole frames.
      std::size_t length = std::min<std::size_t>(size, available);
      // Stereo S16LE has frames of 4 bytes, so 1003 bytes are cut to 1000.
      length -= length % format->frame_size();
      if (length == 0)
        return std::unexpected(WavError::NoSamples);
      // The samples are a view into the caller's bytes, which must outlive the returned Pcm.
      format->samples = bytes.subspan(body, length);
      return *format;
    }
    // A chunk of 5 bytes is followed by one pad byte, so the next starts 6 after the body.
    const std::size_t next = body + std::size_t{size} + (size & 1);  // chunks pad to even lengths
    if (next > bytes.size())
      break;
    at = next;
  }
  // Without a data chunk, the error tells whether a usable format was seen on the way.
  return std::unexpected(format ? WavError::NoSamples : WavError::NoFormat);
}

}  // namespace swaylet_platform::wav
