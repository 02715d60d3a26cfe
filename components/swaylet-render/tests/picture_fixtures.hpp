/*
 * Turns raw samples or plain colours into complete PNG and WebP files held in byte vectors. The
 * PNG path goes from a PngSpec through libpng, whose output reaches the vector by way of
 * append_bytes(). The WebP paths let libwebp allocate the result, copy it into a vector and then
 * free the library's buffer, so callers own plain vectors and nothing else.
 */
#pragma once

// Encoders for the pictures the decoding tests feed back in: made in the test so that each case
// shows exactly the property it is about (bit depth, palette, interlacing, animation, size).

#include <png.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstdint>
#include <string>
#include <vector>

namespace picture_fixtures {

struct PngSpec {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  int color_type = PNG_COLOR_TYPE_RGB_ALPHA;
  int bit_depth = 8;
  bool interlaced = false;
  std::vector<png_color> palette;       // with PNG_COLOR_TYPE_PALETTE
  std::vector<png_byte> palette_alpha;  // tRNS for a palette
  // Raw sample bytes of the whole image, rows packed as the colour type and bit depth say.
  std::vector<std::uint8_t> samples;
};

// Write callback for libpng, which hands over the file in pieces; the io pointer is the output
// vector registered by encode_png().
inline void append_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

inline std::vector<std::uint8_t> encode_png(const PngSpec& spec) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // No error handler was given, so libpng reports a failure by jumping back here, and the caller
  // gets an empty vector. The jump target must be set before the calls below that can fail.
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, append_bytes, nullptr);
  png_set_IHDR(png, info, spec.width, spec.height, spec.bit_depth, spec.color_type,
               spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!spec.palette.empty()) {
    png_set_PLTE(png, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
  }
  if (!spec.palette_alpha.empty()) {
    // May hold fewer entries than the palette; the remaining colours are opaque.
    png_set_tRNS(png, info, spec.palette_alpha.data(), static_cast<int>(spec.palette_alpha.size()),
                 nullptr);
  }
  // Writes the header chunks, so size, palette and transparency must be set before it.
  png_write_info(png, info);
  const std::size_t row_bytes = png_get_rowbytes(png, info);
  std::vector<png_bytep> rows(spec.height);
  std::vector<std::uint8_t> samples = spec.samples;
  // Missing samples become zero and surplus ones are dropped, so each row pointer below has
  // row_bytes bytes behind it. A row of two 2-bit pixels takes 1 byte.
  samples.resize(row_bytes * spec.height, 0);
  for (std::uint32_t y = 0; y < spec.height; ++y) {
    rows[y] = samples.data() + row_bytes * y;
  }
  // Takes the whole picture at once, which lets libpng make the Adam7 passes itself.
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Expects width x height x 4 bytes in rgba. Without keep_alpha each fourth byte is left out, so
// the encoder never sees an alpha channel.
inline std::vector<std::uint8_t> encode_webp_lossless(const std::vector<std::uint8_t>& rgba,
                                                      int width, int height, bool keep_alpha) {
  std::uint8_t* output = nullptr;
  std::size_t size = 0;
  if (keep_alpha) {
    size = WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &output);
  } else {
    std::vector<std::uint8_t> rgb;
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
      rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    }
    size = WebPEncodeLosslessRGB(rgb.data(), width, height, width * 3, &output);
  }
  // The encoder returns size 0 when it fails, which gives an empty vector.
  std::vector<std::uint8_t> out(output, output + size);
  WebPFree(output);
  return out;
}

// An animation of solid-colour frames, each an RGBA colour.
inline std::vector<std::uint8_t> encode_webp_animation(const std::vector<std::uint32_t>& colors,
                                                       int width, int height) {
  WebPAnimEncoderOptions options;
  WebPAnimEncoderOptionsInit(&options);
  WebPAnimEncoder* encoder = WebPAnimEncoderNew(width, height, &options);
  WebPConfig config;
  WebPConfigInit(&config);
  // Lossless, so that the decoded colour can be compared exactly.
  config.lossless = 1;
  int timestamp = 0;
  for (std::uint32_t color : colors) {
    WebPPicture picture;
    WebPPictureInit(&picture);
    // Must be set before the allocation, which uses it to decide between ARGB and YUV storage.
    picture.use_argb = 1;
    picture.width = width;
    picture.height = height;
    WebPPictureAlloc(&picture);
    for (int i = 0; i < width * height; ++i) {
      // The top byte is alpha, followed by red, green and blue: 0xFFFF0000 is opaque red.
      picture.argb[i] = color;
    }
    WebPAnimEncoderAdd(encoder, &picture, timestamp, &config);
    WebPPictureFree(&picture);
    timestamp += 100;
  }
  // A null frame marks the end and gives the last frame its duration: two frames start at 0 and
  // 100 ms and the animation ends at 200.
  WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
  WebPData data;
  WebPDataInit(&data);
  WebPAnimEncoderAssemble(encoder, &data);
  // Copied before WebPDataClear() releases the assembled bytes.
  std::vector<std::uint8_t> out(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  WebPAnimEncoderDelete(encoder);
  return out;
}

}  // namespace picture_fixtures
