#pragma once

// PNG files made byte by byte for the photo charm tests: a picture of one
// colour (its image data stored uncompressed), grown to an exact size by an
// ancillary chunk that decoders skip, or with a header that claims other
// dimensions. Each chunk carries its right CRC, so only the property a case
// is about is wrong.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace png_fixture {

using Bytes = std::vector<std::uint8_t>;

inline std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::uint8_t b : bytes) {
    c ^= b;
    for (int k = 0; k < 8; ++k)
      c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

inline void put32(Bytes& out, std::uint32_t v) {
  out.insert(out.end(), {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                         static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
}

inline void put_chunk(Bytes& out, std::string_view type, std::span<const std::uint8_t> data) {
  put32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  put32(out, crc32(std::span(out).subspan(start)));
}

inline Bytes header(std::uint32_t width, std::uint32_t height) {
  Bytes ihdr;
  put32(ihdr, width);
  put32(ihdr, height);
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, no interlacing
  return ihdr;
}

// A zlib stream of stored blocks.
inline Bytes stored_zlib(const Bytes& raw) {
  Bytes out = {0x78, 0x01};
  std::size_t at = 0;
  do {
    const std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
    const bool last = at + n == raw.size();
    out.push_back(last ? 1 : 0);
    out.insert(out.end(), {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                           static_cast<std::uint8_t>(~n), static_cast<std::uint8_t>(~n >> 8)});
    out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
               raw.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  } while (at < raw.size());
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  put32(out, (b << 16) | a);
  return out;
}

// A picture of one colour; `padding` bytes of an ancillary chunk ("paDd",
// which decoders skip) grow the file by padding + 12.
inline Bytes flat_png(std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 3> rgb,
                      std::size_t padding = 0) {
  Bytes raw;
  for (std::uint32_t y = 0; y < height; ++y) {
    raw.push_back(0);
    for (std::uint32_t x = 0; x < width; ++x)
      raw.insert(raw.end(), rgb.begin(), rgb.end());
  }
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  put_chunk(out, "IHDR", header(width, height));
  if (padding > 0)
    put_chunk(out, "paDd", Bytes(padding, 0x55));
  put_chunk(out, "IDAT", stored_zlib(raw));
  put_chunk(out, "IEND", {});
  return out;
}

// The small picture grown to exactly `total` bytes.
inline Bytes png_of_size(std::size_t total) {
  const std::size_t bare = flat_png(4, 4, {10, 200, 30}).size();
  return flat_png(4, 4, {10, 200, 30}, total - bare - 12);
}

// The picture with a header that claims other dimensions.
inline Bytes claiming(Bytes png, std::uint32_t width, std::uint32_t height) {
  Bytes fixed(png.begin(), png.begin() + 8);
  put_chunk(fixed, "IHDR", header(width, height));
  fixed.insert(fixed.end(), png.begin() + 8 + 25, png.end());
  return fixed;
}

inline std::string text(const Bytes& bytes) {
  return {bytes.begin(), bytes.end()};
}

}  // namespace png_fixture
