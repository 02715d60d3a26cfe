/*
 * Decodes PNG and WebP bytes into packed 32-bit bitmaps, cuts cells out of a sheet and scales
 * bitmaps to a wanted size. Both decoders check the picture's sides before they allocate pixel
 * storage, then convert libpng's or libwebp's byte rows into one packed value per pixel. The PNG
 * path leaves libpng by longjmp on an error, so the state it needs is owned by decode_png while
 * run_png does the calls. Both resize functions validate the target and share one path: repeated
 * halving while the picture is at least twice too big, then one bilinear pass to the exact size.
 */
#include "swaylet_render/image.hpp"

#include <fmt/format.h>
#include <png.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <memory>

#include "swaylet_core/numeric.hpp"
#include "swaylet_render/pixel.hpp"

namespace swaylet_render::image {
namespace {

using swaylet_core::saturating_cast;

// ---- PNG -------------------------------------------------------------------------------------

struct PngReader {
  // A view, not a copy: the caller's bytes must stay alive until decoding ends.
  std::span<const std::uint8_t> bytes;
  // Never passes bytes.size(), which keeps the subtraction in png_read_bytes from wrapping.
  std::size_t offset = 0;
  // A fixed array lets the error handler store its text without allocating just before it jumps.
  std::array<char, 256> message{};
  std::jmp_buf jump{};
};

// libpng requires that an error handler does not return. The text is copied, cut to fit if need
// be, before the jump abandons libpng's stack frames; decode_png reads it afterwards.
void png_error_handler(png_structp png, png_const_charp message) {
  auto* reader = static_cast<PngReader*>(png_get_error_ptr(png));
  std::snprintf(reader->message.data(), reader->message.size(), "%s",
                message != nullptr ? message : "unknown error");
  std::longjmp(reader->jump, 1);
}

// Warnings are dropped and decoding carries on; errors alone end it.
void png_warning_handler(png_structp /*png*/, png_const_charp /*message*/) {}

void png_read_bytes(png_structp png, png_bytep out, png_size_t length) {
  auto* reader = static_cast<PngReader*>(png_get_io_ptr(png));
  // Compares with what is left instead of adding length to offset, so a huge length cannot
  // overflow. png_error does not return, so the copy below runs only when enough bytes remain.
  if (length > reader->bytes.size() - reader->offset) {
    png_error(png, "unexpected end of data");
  }
  std::memcpy(out, reader->bytes.data() + reader->offset, length);
  reader->offset += length;
}

// Releases the libpng structures on each way out of decode_png, including when only the first of
// the two could be created.
struct PngHandles {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngHandles() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
};

std::uint32_t read_be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// libpng refuses a zero side inside its own header check (and sides beyond its user limit): read
// the sides straight from the IHDR chunk so that those files get the size errors they deserve.
std::optional<ImageError> header_size_error(std::span<const std::uint8_t> bytes) {
  static constexpr std::array<std::uint8_t, 8> kSignature{0x89, 'P',  'N',  'G',
                                                          '\r', '\n', 0x1A, '\n'};
  // 24 bytes reach just past the height: 8 of signature, 4 of chunk length, 4 of chunk type, then
  // 4 each for the sides. With anything else in front, libpng's own message is kept.
  if (bytes.size() < 24 || !std::equal(kSignature.begin(), kSignature.end(), bytes.begin()) ||
      std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) {
    return std::nullopt;
  }
  const std::uint32_t width = read_be32(bytes.data() + 16);
  const std::uint32_t height = read_be32(bytes.data() + 20);
  if (width == 0 || height == 0) {
    return ImageError::bad_size();
  }
  if (width > kMaxDecodedSide || height > kMaxDecodedSide) {
    return ImageError::too_large(width, height);
  }
  return std::nullopt;
}

// The decoding steps that may longjmp out of libpng. No object with a destructor may be created
// between the setjmp and the end of this function: every such object lives in the caller.
enum class PngStage { Header, Data, Done };

PngStage run_png(PngReader& reader, PngHandles& handles, png_uint_32& width, png_uint_32& height,
                 int& color_type, std::vector<std::uint8_t>& buffer, std::vector<png_bytep>& rows,
                 std::size_t& row_bytes) {
  // Volatile because it changes between setjmp and longjmp; an ordinary local would have an
  // indeterminate value when the jump lands, and the caller could not tell a header failure from a
  // data failure.
  volatile PngStage stage = PngStage::Header;
  // setjmp returns 0 when first called and 1 when the error handler jumps back, so this branch
  // reports how far decoding had come. It must be armed before the first libpng call that can
  // fail.
  if (setjmp(reader.jump) != 0) {
    return stage;
  }
  png_set_read_fn(handles.png, &reader, png_read_bytes);
  png_read_info(handles.png, handles.info);
  width = png_get_image_width(handles.png, handles.info);
  height = png_get_image_height(handles.png, handles.info);
  if (width == 0 || height == 0 || width > kMaxDecodedSide || height > kMaxDecodedSide) {
    return PngStage::Done;  // the caller reports the size before any pixel data is read
  }
  stage = PngStage::Data;
  png_set_expand(handles.png);  // palette to RGB, low bit depths to 8, tRNS to alpha
  png_set_strip_16(handles.png);
  png_set_interlace_handling(handles.png);
  // Must follow the transformations above and precede the two queries below, which then describe
  // the converted rows, not those stored in the file: a palette picture reports RGB or RGBA here.
  png_read_update_info(handles.png, handles.info);
  color_type = png_get_color_type(handles.png, handles.info);
  row_bytes = png_get_rowbytes(handles.png, handles.info);
  buffer.assign(row_bytes * height, 0);
  rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) {
    // These pointers go into buffer, so it must not be resized afterwards. decode_png reads the
    // pixels through them once run_png has returned.
    rows[y] = buffer.data() + row_bytes * y;
  }
  png_read_image(handles.png, rows.data());
  return PngStage::Done;
}

// ---- WebP ------------------------------------------------------------------------------------

const char* webp_status_text(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OK:
      return "ok";
    case VP8_STATUS_OUT_OF_MEMORY:
      return "out of memory";
    case VP8_STATUS_INVALID_PARAM:
      return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR:
      return "bitstream error";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "unsupported feature";
    case VP8_STATUS_SUSPENDED:
      return "suspended";
    case VP8_STATUS_USER_ABORT:
      return "user abort";
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return "not enough data";
  }
  return "unknown error";
}

struct DemuxDeleter {
  void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};
struct AnimDecoderDeleter {
  void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

// Expects width * height * 4 bytes in R, G, B, A order without padding between rows. The result
// owns its pixels, so data may be released afterwards.
Bitmap pack_rgba(const std::uint8_t* data, std::uint32_t width, std::uint32_t height) {
  Bitmap bitmap{std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height), width,
                height};
  for (std::size_t i = 0; i < bitmap.pixels.size(); ++i) {
    const std::uint8_t* p = data + i * 4;
    bitmap.pixels[i] = pack_straight(p[0], p[1], p[2], p[3]);
  }
  return bitmap;
}

// ---- resizing ---------------------------------------------------------------------------------

std::uint32_t channel(std::uint32_t pixel, int shift) {
  return (pixel >> shift) & 0xFF;
}

// Keeps a very thin picture at least one pixel wide or high: a side that scales to 0.1 rounds to 0
// and is raised to 1.
std::uint32_t round_side(float value) {
  return std::max(saturating_cast<std::uint32_t>(std::round(value)), 1U);
}

// A bilinear pass reads just four source pixels for each result pixel, so a large reduction done
// in one go would skip most of the source; halving first averages them in. For 1000x600 to 100x60
// the copy goes to 500x300, 250x150 and 125x75, then is resampled. Both target sides must be at
// least 1, or the loop would not end for a target of 0x0.
std::expected<Bitmap, ImageError> shrink_then_resample(const Bitmap& source, std::uint32_t width,
                                                       std::uint32_t height) {
  if (source.width == 0 || source.height == 0 || !source.is_consistent()) {
    return std::unexpected(ImageError::bad_size());
  }
  Bitmap copy = source;
  // Both sides must have room, so neither falls below its target. The 64-bit product keeps the
  // doubling from wrapping.
  while (copy.width >= 2 * std::uint64_t{width} && copy.height >= 2 * std::uint64_t{height}) {
    copy = halve(copy);
  }
  return resample(copy, width, height);
}

bool valid_target(std::uint32_t side) {
  return side >= 1 && side <= kMaxTargetSide;
}

}  // namespace

std::string ImageError::text() const {
  switch (kind) {
    case Kind::Invalid:
      return fmt::format("invalid image: {}", message);
    case Kind::TooLarge:
      return fmt::format("PNG too large: {}x{}", width, height);
    case Kind::BadSize:
      break;
  }
  return "invalid target size";
}

std::expected<Bitmap, ImageError> decode_png(std::span<const std::uint8_t> bytes) {
  PngReader reader{bytes};
  PngHandles handles;
  handles.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, png_error_handler,
                                       png_warning_handler);
  if (handles.png == nullptr) {
    return std::unexpected(ImageError::invalid("cannot create PNG decoder"));
  }
  handles.info = png_create_info_struct(handles.png);
  if (handles.info == nullptr) {
    return std::unexpected(ImageError::invalid("cannot create PNG decoder"));
  }
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int color_type = 0;
  std::vector<std::uint8_t> buffer;
  std::vector<png_bytep> rows;
  std::size_t row_bytes = 0;
  const PngStage stage =
      run_png(reader, handles, width, height, color_type, buffer, rows, row_bytes);
  // Tested before the sides, which are still 0 after a header failure: the zero check below would
  // otherwise report each broken header as a bad size.
  if (stage == PngStage::Header) {
    if (auto size_error = header_size_error(bytes)) {
      return std::unexpected(*size_error);
    }
    return std::unexpected(ImageError::invalid(reader.message.data()));
  }
  if (width == 0 || height == 0) {
    return std::unexpected(ImageError::bad_size());
  }
  if (width > kMaxDecodedSide || height > kMaxDecodedSide) {
    return std::unexpected(ImageError::too_large(width, height));
  }
  // An error part way through the pixels rejects the whole picture, even though some rows may
  // already be filled.
  if (stage == PngStage::Data) {
    return std::unexpected(ImageError::invalid(reader.message.data()));
  }
  std::size_t bytes_per_pixel = 0;
  // After the expansion to 8-bit channels the colour type alone gives the bytes per pixel; a type
  // still using a palette is refused, since its bytes would be indices and not colours.
  switch (color_type) {
    case PNG_COLOR_TYPE_GRAY:
      bytes_per_pixel = 1;
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      bytes_per_pixel = 2;
      break;
    case PNG_COLOR_TYPE_RGB:
      bytes_per_pixel = 3;
      break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      bytes_per_pixel = 4;
      break;
    default:
      return std::unexpected(ImageError::invalid("palette not expanded"));
  }
  // The loop below reads bytes_per_pixel * width bytes from each row, so shorter rows must stop
  // here.
  if (row_bytes < bytes_per_pixel * width) {
    return std::unexpected(ImageError::invalid("short image rows"));
  }
  Bitmap bitmap{std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height), width,
                height};
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* row = rows[y];
    std::uint32_t* out = bitmap.pixels.data() + static_cast<std::size_t>(y) * width;
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint8_t* p = row + x * bytes_per_pixel;
      switch (bytes_per_pixel) {
        case 1:
          // Grey is repeated into the three colour channels, and formats without alpha become
          // fully opaque.
          out[x] = pack_straight(p[0], p[0], p[0], 255);
          break;
        case 2:
          out[x] = pack_straight(p[0], p[0], p[0], p[1]);
          break;
        case 3:
          out[x] = pack_straight(p[0], p[1], p[2], 255);
          break;
        default:
          out[x] = pack_straight(p[0], p[1], p[2], p[3]);
          break;
      }
    }
  }
  return bitmap;
}

std::expected<Bitmap, ImageError> decode_webp(std::span<const std::uint8_t> bytes) {
  const WebPData data{bytes.data(), bytes.size()};
  // The demuxer refers to the caller's bytes through data. It yields null for a file that is cut
  // short, so partial files are refused even if a first picture could be read.
  const std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemux(&data));
  if (!demux) {
    return std::unexpected(ImageError::invalid("not a complete WebP file"));
  }
  const std::uint32_t width = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH);
  const std::uint32_t height = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT);
  const std::uint32_t flags = WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS);
  if (width == 0 || height == 0) {
    return std::unexpected(ImageError::bad_size());
  }
  if (width > kMaxDecodedSide || height > kMaxDecodedSide) {
    return std::unexpected(ImageError::too_large(width, height));
  }
  const std::size_t pixel_count = static_cast<std::size_t>(width) * height;

  // Only the first frame of an animation is kept, composed on the full canvas, so its size is the
  // canvas size checked above.
  if ((flags & ANIMATION_FLAG) != 0) {
    WebPAnimDecoderOptions options;
    if (WebPAnimDecoderOptionsInit(&options) == 0) {
      return std::unexpected(ImageError::invalid("cannot create WebP decoder"));
    }
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    const std::unique_ptr<WebPAnimDecoder, AnimDecoderDeleter> decoder(
        WebPAnimDecoderNew(&data, &options));
    if (!decoder) {
      return std::unexpected(ImageError::invalid("cannot decode WebP animation"));
    }
    std::uint8_t* frame = nullptr;
    int timestamp = 0;
    if (WebPAnimDecoderGetNext(decoder.get(), &frame, &timestamp) == 0 || frame == nullptr) {
      return std::unexpected(ImageError::invalid("cannot decode WebP animation frame"));
    }
    // The frame belongs to the decoder and dies with it on return; pack_rgba copies it first.
    return pack_rgba(frame, width, height);
  }

  WebPBitstreamFeatures features;
  const VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &features);
  if (status != VP8_STATUS_OK) {
    return std::unexpected(ImageError::invalid(webp_status_text(status)));
  }
  const bool has_alpha = features.has_alpha != 0;
  // Bytes per row without padding: 100 pixels take 400 bytes with alpha and 300 without. The
  // conversions below rely on the rows being adjacent.
  const std::size_t stride = static_cast<std::size_t>(width) * (has_alpha ? 4 : 3);
  std::vector<std::uint8_t> buffer(stride * height, 0);
  const std::uint8_t* decoded = has_alpha
                                    ? WebPDecodeRGBAInto(bytes.data(), bytes.size(), buffer.data(),
                                                         buffer.size(), static_cast<int>(stride))
                                    : WebPDecodeRGBInto(bytes.data(), bytes.size(), buffer.data(),
                                                        buffer.size(), static_cast<int>(stride));
  if (decoded == nullptr) {
    return std::unexpected(ImageError::invalid("cannot decode WebP picture"));
  }
  if (has_alpha) {
    return pack_rgba(buffer.data(), width, height);
  }
  Bitmap bitmap{std::vector<std::uint32_t>(pixel_count), width, height};
  for (std::size_t i = 0; i < pixel_count; ++i) {
    const std::uint8_t* p = buffer.data() + i * 3;
    // Alpha is 255 here, so the channels can be placed directly: 0x10, 0x20, 0x30 become
    // 0xFF102030.
    bitmap.pixels[i] = 0xFF000000U | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
  }
  return bitmap;
}

// Cells are numbered from 0, left to right and then down. In a 400x300 sheet of 4 columns and 3
// rows, index 6 is column 2 of row 1, starting at (200, 100).
std::optional<Bitmap> sheet_cell(const Bitmap& sheet, std::uint32_t columns, std::uint32_t rows,
                                 std::uint32_t index) {
  // Zero columns or rows make the product 0, so any index fails and the divisions below never see
  // a zero. The sheet must also have at least one pixel per column and row, or cells would be
  // empty.
  if (std::uint64_t{index} >= std::uint64_t{columns} * rows || sheet.width < columns ||
      sheet.height < rows || !sheet.is_consistent()) {
    return std::nullopt;
  }
  // Whole-number division: a sheet 103 wide with 4 columns has cells of 25, and its last 3 pixel
  // columns belong to none.
  const std::uint32_t cell_width = sheet.width / columns;
  const std::uint32_t cell_height = sheet.height / rows;
  const std::uint32_t left = (index % columns) * cell_width;
  const std::uint32_t top = (index / columns) * cell_height;
  Bitmap cell{std::vector<std::uint32_t>(static_cast<std::size_t>(cell_width) * cell_height),
              cell_width, cell_height};
  for (std::uint32_t y = 0; y < cell_height; ++y) {
    const auto* from = sheet.pixels.data() + static_cast<std::size_t>(top + y) * sheet.width + left;
    std::copy_n(from, cell_width, cell.pixels.data() + static_cast<std::size_t>(y) * cell_width);
  }
  return cell;
}

// Each result pixel averages a 2x2 block. An odd side above 1 loses its last row or column: width
// 5 becomes 2, made from columns 0 to 3. The source must have at least one pixel.
Bitmap halve(const Bitmap& source) {
  const std::uint32_t w = source.width;
  const std::uint32_t h = source.height;
  const std::uint32_t out_w = std::max(w / 2, 1U);
  const std::uint32_t out_h = std::max(h / 2, 1U);
  Bitmap out{std::vector<std::uint32_t>(static_cast<std::size_t>(out_w) * out_h), out_w, out_h};
  const auto at = [&](std::uint32_t x, std::uint32_t y) {
    // The clamp matters when a side is 1: the block's second row or column then repeats the first
    // instead of reading outside the picture.
    return source.pixels[static_cast<std::size_t>(std::min(y, h - 1)) * w + std::min(x, w - 1)];
  };
  for (std::uint32_t y = 0; y < out_h; ++y) {
    for (std::uint32_t x = 0; x < out_w; ++x) {
      const std::uint32_t a = at(2 * x, 2 * y);
      const std::uint32_t b = at(2 * x + 1, 2 * y);
      const std::uint32_t c = at(2 * x, 2 * y + 1);
      const std::uint32_t d = at(2 * x + 1, 2 * y + 1);
      std::uint32_t pixel = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t sum =
            channel(a, shift) + channel(b, shift) + channel(c, shift) + channel(d, shift);
        // Adding 2 rounds to nearest, halves up: 255, 0, 0, 255 sum to 510 and give 128. Four
        // times 255 still gives 255, so no channel spills into the next.
        pixel |= ((sum + 2) / 4) << shift;
      }
      out.pixels[static_cast<std::size_t>(y) * out_w + x] = pixel;
    }
  }
  return out;
}

// Stretches the source to exactly width x height by blending the four pixels around each mapped
// point. Source and target sides must be nonzero, as shrink_then_resample ensures for its calls.
Bitmap resample(const Bitmap& source, std::uint32_t width, std::uint32_t height) {
  if (width == source.width && height == source.height) {
    return source;
  }
  const std::uint32_t sw = source.width;
  const std::uint32_t sh = source.height;
  const float kx = static_cast<float>(sw) / static_cast<float>(width);
  const float ky = static_cast<float>(sh) / static_cast<float>(height);
  const auto clamp_index = [](float index, std::uint32_t size) {
    return static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(saturating_cast<std::int64_t>(index), 0, std::int64_t{size} - 1));
  };
  Bitmap out{std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height), width, height};
  for (std::uint32_t y = 0; y < height; ++y) {
    // Maps pixel centres to pixel centres; without the halves the picture would shift. From 4 rows
    // to 2, ky is 2 and row 0 maps to 0.5, an even blend of source rows 0 and 1.
    const float fy = (static_cast<float>(y) + 0.5F) * ky - 0.5F;
    const float y0 = std::floor(fy);
    const float ty = fy - y0;
    const std::uint32_t row0 = clamp_index(y0, sh);
    const std::uint32_t row1 = clamp_index(y0 + 1.0F, sh);
    for (std::uint32_t x = 0; x < width; ++x) {
      const float fx = (static_cast<float>(x) + 0.5F) * kx - 0.5F;
      const float x0 = std::floor(fx);
      const float tx = fx - x0;
      // Past the border both neighbours become the edge pixel. From 2 columns to 4, column 0 maps
      // to -0.25, so x0 is -1 and both indices clamp to 0.
      const std::uint32_t col0 = clamp_index(x0, sw);
      const std::uint32_t col1 = clamp_index(x0 + 1.0F, sw);
      const std::uint32_t p00 = source.pixels[static_cast<std::size_t>(row0) * sw + col0];
      const std::uint32_t p10 = source.pixels[static_cast<std::size_t>(row0) * sw + col1];
      const std::uint32_t p01 = source.pixels[static_cast<std::size_t>(row1) * sw + col0];
      const std::uint32_t p11 = source.pixels[static_cast<std::size_t>(row1) * sw + col1];
      const std::uint32_t pixel = pixel::bilinear(p00, p10, p01, p11, tx, ty);
      out.pixels[static_cast<std::size_t>(y) * width + x] = pixel;
    }
  }
  return out;
}

// Width and height are taken as given, so the picture is stretched if their ratio differs from the
// source's.
std::expected<Bitmap, ImageError> resize_exact(const Bitmap& source, std::uint32_t width,
                                               std::uint32_t height) {
  if (!valid_target(width) || !valid_target(height)) {
    return std::unexpected(ImageError::bad_size());
  }
  return shrink_then_resample(source, width, height);
}

std::expected<Bitmap, ImageError> resize_longest(const Bitmap& source, std::uint32_t longest_side) {
  if (!valid_target(longest_side)) {
    return std::unexpected(ImageError::bad_size());
  }
  // One factor for both sides keeps the proportions, up to rounding: 640x480 with a longest side
  // of 64 becomes 64x48. For a 0x0 source the factor is not finite, but shrink_then_resample
  // refuses it before using the target sides.
  const float scale =
      static_cast<float>(longest_side) / static_cast<float>(std::max(source.width, source.height));
  return shrink_then_resample(source, round_side(static_cast<float>(source.width) * scale),
                              round_side(static_cast<float>(source.height) * scale));
}

}  // namespace swaylet_render::image
