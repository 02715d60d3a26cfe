#include "charm/picture_cache.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

#include "app/file_read.hpp"
#include "catalogue/catalog_sync.hpp"
#include "swaylet_core/crypto.hpp"
#include "swaylet_render/svg.hpp"

namespace swaylet_desktop::picture_cache {

namespace {

namespace fs = std::filesystem;
namespace crypto = swaylet_core::crypto;

// A kept picture: this magic, width and height (32-bit little-endian), the
// SHA-256 of the pixel bytes, then the pixels as this machine stores them.
constexpr std::string_view kMagic = "SWLTPIC1";
constexpr std::size_t kDigestSize = 32;
constexpr std::size_t kHeaderSize = 8 + 4 + 4 + kDigestSize;
constexpr std::string_view kSuffix = ".pixels";

void put_u32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<char>((value >> shift) & 0xFFu));
}

std::uint32_t get_u32(std::span<const std::uint8_t> bytes) {
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

std::span<const std::uint8_t> pixel_bytes(const Bitmap& picture) {
  return {reinterpret_cast<const std::uint8_t*>(picture.pixels.data()),
          picture.pixels.size() * sizeof(std::uint32_t)};
}

std::string encode(const Bitmap& picture) {
  std::string out(kMagic);
  put_u32(out, picture.width);
  put_u32(out, picture.height);
  const auto digest = crypto::sha256(pixel_bytes(picture));
  out.append(reinterpret_cast<const char*>(digest.data()), digest.size());
  const auto pixels = pixel_bytes(picture);
  out.append(reinterpret_cast<const char*>(pixels.data()), pixels.size());
  return out;
}

// The picture when the file holds one of exactly this size, whole and unchanged.
std::optional<Bitmap> decode(std::span<const std::uint8_t> bytes, std::uint32_t longest_side) {
  if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic.data(), kMagic.size()) != 0)
    return std::nullopt;
  const std::uint32_t width = get_u32(bytes.subspan(8));
  const std::uint32_t height = get_u32(bytes.subspan(12));
  if (width == 0 || height == 0 || std::max(width, height) != longest_side)
    return std::nullopt;
  const std::size_t count = std::size_t{width} * height;
  if (bytes.size() != kHeaderSize + count * sizeof(std::uint32_t))
    return std::nullopt;
  Bitmap picture{std::vector<std::uint32_t>(count), width, height};
  std::memcpy(picture.pixels.data(), bytes.data() + kHeaderSize, count * sizeof(std::uint32_t));
  const auto digest = crypto::sha256(pixel_bytes(picture));
  if (!std::equal(digest.begin(), digest.end(), bytes.begin() + 16))
    return std::nullopt;
  return picture;
}

// Keeps the newest kKeptPictures pictures of the folder.
void prune(const fs::path& folder) {
  std::error_code error;
  std::vector<std::pair<fs::file_time_type, fs::path>> kept;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (entry.path().extension() != kSuffix || !entry.is_regular_file(error))
      continue;
    kept.emplace_back(entry.last_write_time(error), entry.path());
  }
  if (kept.size() <= kKeptPictures)
    return;
  std::sort(kept.begin(), kept.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  for (std::size_t i = kKeptPictures; i < kept.size(); ++i)
    fs::remove(kept[i].second, error);
}

}  // namespace

fs::path file_for(const fs::path& folder, std::string_view svg, std::uint32_t longest_side) {
  return folder /
         fmt::format("{}-{}{}", crypto::sha256_hex(crypto::as_bytes(svg)), longest_side, kSuffix);
}

PictureCache::PictureCache(fs::path folder, Draw draw)
    : folder_(std::move(folder)), draw_(std::move(draw)) {}

std::expected<Bitmap, std::string> PictureCache::picture(std::string_view svg,
                                                         std::uint32_t longest_side) {
  const fs::path file = file_for(folder_, svg, longest_side);
  const std::uintmax_t largest = kHeaderSize + std::uintmax_t{swaylet_render::svg::kMaxSvgSide} *
                                                   swaylet_render::svg::kMaxSvgSide *
                                                   sizeof(std::uint32_t);
  if (longest_side <= swaylet_render::svg::kMaxSvgSide) {
    if (auto bytes = file_read::read_at_most(file, largest)) {
      if (auto kept = decode(*bytes, longest_side)) {
        std::error_code error;
        fs::last_write_time(file, fs::file_time_type::clock::now(), error);
        return std::move(*kept);
      }
    }
  }
  auto drawn = draw_(svg, longest_side);
  if (!drawn)
    return drawn;
  std::error_code error;
  fs::create_directories(folder_, error);
  // No flush to the disk: a file cut short by a crash fails its digest and
  // is drawn again.
  if (auto written = server::write_via_temp(file, encode(*drawn)); !written) {
    fmt::print(stderr, "[swaylet] could not keep the drawn picture: {}\n", written.error());
  } else {
    prune(folder_);
  }
  return drawn;
}

}  // namespace swaylet_desktop::picture_cache
