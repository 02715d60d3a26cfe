/*
 * Keeps drawn pictures, and lasting refusals to draw, as files named by the SVG's hash and the
 * pixel size. A lookup tries the picture file, then the refusal file, and checks each before
 * believing it; only when both fail does the caller need to draw. Drawing writes one of the two
 * files and then prunes the oldest of that kind. Lookups renew a file's modification time, which
 * is what pruning sorts by, so use and not just creation keeps a file alive.
 */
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
// 8 + 4 + 4 + 32 = 48 bytes: width at offset 8, height at 12, digest at 16, pixels from 48. decode
// reads at these offsets, so a change here must be made there too.
constexpr std::size_t kHeaderSize = 8 + 4 + 4 + kDigestSize;
constexpr std::string_view kSuffix = ".pixels";
// A remembered refusal: this magic and a line break, the version of the
// program that drew it and a line break, then the drawing's error text.
constexpr std::string_view kRefusalMagic = "SWLTREF1\n";
constexpr std::string_view kRefusalSuffix = ".refused";
// In bytes. It bounds both what encode_refusal writes and what known reads back.
constexpr std::size_t kMaxRefusalText = 1024;
constexpr std::string_view kVersion = SWAYLET_VERSION;

// Lowest byte first whatever the machine's own order: 258 is written as 2, 1, 0, 0.
void put_u32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<char>((value >> shift) & 0xFFu));
}

// Needs at least four bytes; decode makes sure of that by checking the header size first.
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
  // The size test comes first, so that neither the comparison nor the header reads below run past
  // the end.
  if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic.data(), kMagic.size()) != 0)
    return std::nullopt;
  const std::uint32_t width = get_u32(bytes.subspan(8));
  const std::uint32_t height = get_u32(bytes.subspan(12));
  if (width == 0 || height == 0 || std::max(width, height) != longest_side)
    return std::nullopt;
  // The exact file size is checked before the pixels are allocated, so a damaged header cannot ask
  // for more memory than the file accounts for. A 2 by 3 picture must be 48 + 6 * 4 = 72 bytes.
  const std::size_t count = std::size_t{width} * height;
  if (bytes.size() != kHeaderSize + count * sizeof(std::uint32_t))
    return std::nullopt;
  Bitmap picture{std::vector<std::uint32_t>(count), width, height};
  std::memcpy(picture.pixels.data(), bytes.data() + kHeaderSize, count * sizeof(std::uint32_t));
  // Hashed after the copy, so the check covers the very pixels that are returned.
  const auto digest = crypto::sha256(pixel_bytes(picture));
  if (!std::equal(digest.begin(), digest.end(), bytes.begin() + 16))
    return std::nullopt;
  return picture;
}

std::string encode_refusal(std::string_view text) {
  return fmt::format("{}{}\n{}", kRefusalMagic, kVersion, text.substr(0, kMaxRefusalText));
}

// The refusal's text when the file holds one remembered by this version.
std::optional<std::string> decode_refusal(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const std::string header = fmt::format("{}{}\n", kRefusalMagic, kVersion);
  // Another version's header does not match, so its refusals lapse and the picture is tried again.
  // A header with no text after it does not count either.
  if (!text.starts_with(header) || text.size() == header.size())
    return std::nullopt;
  return std::string(text.substr(header.size()));
}

// Keeps the newest kKeptPictures files with this suffix in the folder.
void prune(const fs::path& folder, std::string_view suffix) {
  std::error_code error;
  std::vector<std::pair<fs::file_time_type, fs::path>> kept;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (entry.path().extension() != suffix || !entry.is_regular_file(error))
      continue;
    kept.emplace_back(entry.last_write_time(error), entry.path());
  }
  if (kept.size() <= kKeptPictures)
    return;
  // Newest first, so the entries from index kKeptPictures on are the oldest: of 10 files, those at
  // 8 and 9 go.
  std::sort(kept.begin(), kept.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  for (std::size_t i = kKeptPictures; i < kept.size(); ++i)
    fs::remove(kept[i].second, error);
}

// Writes `bytes` as `file` in the folder and drops the oldest beyond the kept number.
void keep(const fs::path& folder, const fs::path& file, const std::string& bytes) {
  std::error_code error;
  // The error is not looked at here, since a folder that could not be made shows up as a failed
  // write just below.
  fs::create_directories(folder, error);
  // No flush to the disk: a file cut short by a crash fails its check and
  // is drawn again.
  if (auto written = server::write_via_temp(file, bytes); !written) {
    fmt::print(stderr, "[swaylet] could not keep the drawn picture: {}\n", written.error());
    return;
  }
  // The extension is the file's own suffix, so pictures and refusals are counted apart and neither
  // pushes out the other.
  prune(folder, file.extension().string());
}

fs::path name_for(const fs::path& folder, std::string_view svg, std::uint32_t longest_side,
                  std::string_view suffix) {
  return folder /
         fmt::format("{}-{}{}", crypto::sha256_hex(crypto::as_bytes(svg)), longest_side, suffix);
}

}  // namespace

fs::path file_for(const fs::path& folder, std::string_view svg, std::uint32_t longest_side) {
  return name_for(folder, svg, longest_side, kSuffix);
}

fs::path refusal_file_for(const fs::path& folder, std::string_view svg,
                          std::uint32_t longest_side) {
  return name_for(folder, svg, longest_side, kRefusalSuffix);
}

PictureCache::PictureCache(fs::path folder, Draw draw)
    : folder_(std::move(folder)), draw_(std::move(draw)) {}

std::optional<std::expected<Bitmap, std::string>> PictureCache::known(
    std::string_view svg, std::uint32_t longest_side) const {
  // A side outside the range has no kept answer, and the check also keeps the picture size within
  // the read limit below.
  if (longest_side < 1 || longest_side > swaylet_render::svg::kMaxSvgSide)
    return std::nullopt;
  const fs::path file = file_for(folder_, svg, longest_side);
  const std::uintmax_t largest = kHeaderSize + std::uintmax_t{swaylet_render::svg::kMaxSvgSide} *
                                                   swaylet_render::svg::kMaxSvgSide *
                                                   sizeof(std::uint32_t);
  std::error_code error;
  if (auto bytes = file_read::read_at_most(file, largest)) {
    if (auto kept = decode(*bytes, longest_side)) {
      // Marks the picture as just used, so that prune drops others before it. A failure is
      // ignored: the picture is still good.
      fs::last_write_time(file, fs::file_time_type::clock::now(), error);
      return std::move(*kept);
    }
  }
  const fs::path refusal = refusal_file_for(folder_, svg, longest_side);
  // The limit is the longest file encode_refusal can write: magic, version, line break and the
  // capped text.
  if (auto bytes = file_read::read_at_most(
          refusal, kRefusalMagic.size() + kVersion.size() + 1 + kMaxRefusalText)) {
    if (auto text = decode_refusal(*bytes)) {
      fs::last_write_time(refusal, fs::file_time_type::clock::now(), error);
      return std::unexpected(std::move(*text));
    }
  }
  return std::nullopt;
}

std::expected<Bitmap, std::string> PictureCache::draw(std::string_view svg,
                                                      std::uint32_t longest_side,
                                                      std::stop_token stop) const {
  auto drawn = draw_(svg, longest_side, std::move(stop));
  if (!drawn) {
    // Only a lasting error is remembered; any other is just returned, so the next call draws
    // again.
    if (drawn.error().lasting)
      keep(folder_, refusal_file_for(folder_, svg, longest_side),
           encode_refusal(drawn.error().text));
    // Moved out only after the refusal has been written from it. The caller gets the whole text,
    // the file at most its first 1024 bytes.
    return std::unexpected(std::move(drawn.error().text));
  }
  keep(folder_, file_for(folder_, svg, longest_side), encode(*drawn));
  return std::move(*drawn);
}

std::expected<Bitmap, std::string> PictureCache::picture(std::string_view svg,
                                                         std::uint32_t longest_side) const {
  // A remembered refusal counts as an answer too, and is returned as the error without drawing.
  if (auto already = known(svg, longest_side))
    return std::move(*already);
  return draw(svg, longest_side);
}

}  // namespace swaylet_desktop::picture_cache
