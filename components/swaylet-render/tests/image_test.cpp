/*
 * Checks PNG and WebP decoding, the cutting of cells from a sheet, and scaling. Encoded pictures
 * are made in memory by the picture_fixtures encoders, decoded, and compared as 0xAARRGGBB words
 * whose colour bytes are already multiplied by alpha. The functions under test mostly return
 * either a value or an error, so the decoding tests assert has_value() before they read pixels.
 * Scaling starts from bitmaps built in place: resize_exact() is compared with the halve() and
 * resample() steps it should be made of, and those two steps have their own tests with bytes
 * worked out by hand.
 */
#include "swaylet_render/image.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "picture_fixtures.hpp"

namespace {

using picture_fixtures::encode_png;
using picture_fixtures::PngSpec;
using swaylet_render::image::Bitmap;
using swaylet_render::image::decode_png;
using swaylet_render::image::decode_webp;
using swaylet_render::image::halve;
using swaylet_render::image::ImageError;
using swaylet_render::image::resample;
using swaylet_render::image::resize_exact;
using swaylet_render::image::resize_longest;
using swaylet_render::image::sheet_cell;

// A picture whose every pixel differs from its neighbours, so that any change of sampling shows.
Bitmap pattern(std::uint32_t width, std::uint32_t height) {
  // The cast widens the product before it is formed, so the pixel count is not computed in 32
  // bits.
  Bitmap bitmap{std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height), width,
                height};
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // Alpha stays within 128 to 255 and the colour bytes are derived from it, so none exceeds
      // alpha and the pixel is valid premultiplied data. Pixel (1, 0) has a = 135 and c = 31 % 136
      // = 31, which gives 0x871F680F.
      const std::uint32_t a = 128 + (x * 7 + y * 13) % 128;
      const std::uint32_t c = (x * 31 + y * 17) % (a + 1);
      bitmap.pixels[y * width + x] = a << 24 | c << 16 | (a - c) << 8 | (c / 2);
    }
  }
  return bitmap;
}

// Leaves samples empty; encode_png() fills them up with zeros, so the picture is black and decodes
// to 0xFF000000 throughout.
std::vector<std::uint8_t> grey_png(std::uint32_t width, std::uint32_t height) {
  PngSpec spec;
  spec.width = width;
  spec.height = height;
  spec.color_type = PNG_COLOR_TYPE_GRAY;
  return encode_png(spec);
}

TEST(DecodePng, ColourTypesAndBitDepthsBecomePremultipliedPixels) {
  struct Case {
    const char* name;
    PngSpec spec;
    std::vector<std::uint32_t> expected;
  };
  // Premultiplying turns white at alpha 128 into 0x80808080, and alpha 0 wipes the colour whatever
  // it was. In the 16-bit row 0x12FF becomes 0x12, so the low byte is cut off rather than rounded.
  // Packed samples start at the high bits: 0x80 is white then black at 1 bit, and 0x10 is palette
  // index 0 then 1 at 2 bits. The palette row gives alpha for entry 0 only, and entry 1 stays
  // opaque.
  const std::vector<Case> cases = {
      {"rgba",
       {2,
        2,
        PNG_COLOR_TYPE_RGB_ALPHA,
        8,
        false,
        {},
        {},
        {255, 255, 255, 128, 200, 10, 10, 0, 10, 20, 30, 255, 0, 0, 0, 0}},
       {0x80808080, 0x00000000, 0xFF0A141E, 0x00000000}},
      {"rgba 16-bit keeps the high byte",
       {1,
        1,
        PNG_COLOR_TYPE_RGB_ALPHA,
        16,
        false,
        {},
        {},
        {0xAB, 0xCD, 0x12, 0xFF, 0x34, 0x00, 0xFF, 0xFF}},
       {0xFFAB1234}},
      {"rgb", {1, 1, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, {1, 2, 3}}, {0xFF010203}},
      {"grey 1-bit",
       {2, 1, PNG_COLOR_TYPE_GRAY, 1, false, {}, {}, {0x80}},
       {0xFFFFFFFF, 0xFF000000}},
      {"grey with alpha",
       {1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, {}, {}, {255, 128}},
       {0x80808080}},
      {"palette 2-bit with transparency",
       {2, 1, PNG_COLOR_TYPE_PALETTE, 2, false, {{255, 0, 0}, {0, 0, 255}}, {128}, {0x10}},
       {0x80800000, 0xFF0000FF}},
      {"interlaced",
       {3, 3, PNG_COLOR_TYPE_GRAY, 8, true, {}, {}, {0, 10, 20, 30, 40, 50, 60, 70, 80}},
       {0xFF000000, 0xFF0A0A0A, 0xFF141414, 0xFF1E1E1E, 0xFF282828, 0xFF323232, 0xFF3C3C3C,
        0xFF464646, 0xFF505050}},
  };
  for (const Case& c : cases) {
    const auto decoded = decode_png(encode_png(c.spec));
    // An assertion, because the lines below dereference the result.
    ASSERT_TRUE(decoded.has_value()) << c.name << ": " << decoded.error().text();
    EXPECT_EQ(decoded->width, c.spec.width) << c.name;
    EXPECT_EQ(decoded->height, c.spec.height) << c.name;
    EXPECT_EQ(decoded->pixels, c.expected) << c.name;
  }
}

// The accepting side of the size limit; the failure cases below use a width of 4097, one more.
TEST(DecodePng, LargestAllowedSideDecodes) {
  const auto decoded = decode_png(grey_png(4096, 4096));
  ASSERT_TRUE(decoded.has_value()) << decoded.error().text();
  EXPECT_EQ(decoded->pixels.size(), 4096U * 4096U);
  EXPECT_EQ(decoded->pixels.back(), 0xFF000000U);
}

// Rewrites the size in a valid 1 x 1 PNG. The 8-byte signature and the chunk's length and type, 4
// bytes each, come first, so width starts at byte 16 and height at byte 20, both big-endian:
// 5,000,000 is stored as 00 4C 4B 40. The chunk checksum keeps its old value, and the tests still
// expect the error about the size.
std::vector<std::uint8_t> with_ihdr_size(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> bytes = grey_png(1, 1);
  for (int i = 0; i < 4; ++i) {
    bytes[16 + i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
    bytes[20 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
  }
  return bytes;
}

TEST(DecodePng, Failures) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    ImageError expected_error;
    // Compared with the whole of text(), not just with its beginning.
    const char* expected_text_start;
  };
  std::vector<std::uint8_t> truncated = encode_png(
      {64, 64, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, std::vector<std::uint8_t>(64 * 64 * 3, 7)});
  // The closing IEND chunk takes 12 bytes, so a cut of 30 also reaches into the chunk before it.
  truncated.resize(truncated.size() - 30);
  std::vector<std::uint8_t> header_only = grey_png(1, 1);
  // Twenty bytes end right after the width, before the height.
  header_only.resize(20);
  // A zero side must give bad_size and an excessive one too_large with the size from the header,
  // even where the height alone would be acceptable.
  const std::vector<Case> cases = {
      {"4097 wide", grey_png(4097, 1), ImageError::too_large(4097, 1), "PNG too large: 4097x1"},
      {"zero width in the header", with_ihdr_size(0, 5), ImageError::bad_size(),
       "invalid target size"},
      {"beyond libpng's own limit", with_ihdr_size(5'000'000, 2),
       ImageError::too_large(5'000'000, 2), "PNG too large: 5000000x2"},
  };
  for (const Case& c : cases) {
    const auto decoded = decode_png(c.bytes);
    ASSERT_FALSE(decoded.has_value()) << c.name;
    EXPECT_EQ(decoded.error(), c.expected_error) << c.name;
    EXPECT_EQ(decoded.error().text(), c.expected_text_start) << c.name;
  }
  const std::vector<std::vector<std::uint8_t>> invalid = {
      {}, {'n', 'o', 't', ' ', 'p', 'n', 'g'}, truncated, header_only};
  for (const auto& bytes : invalid) {
    const auto decoded = decode_png(bytes);
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error().kind, ImageError::Kind::Invalid);
    EXPECT_THAT(decoded.error().text(), ::testing::StartsWith("invalid image: "));
    // Beyond the fixed prefix the message must carry some detail; its wording is left open.
    EXPECT_GT(decoded.error().text().size(), std::string("invalid image: ").size());
  }
}

// The encoding is lossless, so exact pixels can be expected: white at alpha 128 becomes
// 0x80808080, and the opaque 200, 100, 50 becomes 0xFFC86432.
TEST(DecodeWebp, StillPicturesWithAndWithoutAlpha) {
  const std::vector<std::uint8_t> rgba = {255, 255, 255, 128, 10, 20, 30, 255};
  const auto with_alpha = decode_webp(picture_fixtures::encode_webp_lossless(rgba, 2, 1, true));
  ASSERT_TRUE(with_alpha.has_value()) << with_alpha.error().text();
  EXPECT_EQ(with_alpha->pixels, (std::vector<std::uint32_t>{0x80808080, 0xFF0A141E}));

  const std::vector<std::uint8_t> opaque = {200, 100, 50, 255, 10, 20, 30, 255};
  const auto without_alpha =
      decode_webp(picture_fixtures::encode_webp_lossless(opaque, 2, 1, false));
  ASSERT_TRUE(without_alpha.has_value()) << without_alpha.error().text();
  EXPECT_EQ(without_alpha->pixels, (std::vector<std::uint32_t>{0xFFC86432, 0xFF0A141E}));
}

// The frames are red, then blue, so six red pixels show that the first was taken and that it fills
// the 3 x 2 canvas.
TEST(DecodeWebp, AnimationGivesItsFirstFrameAtCanvasSize) {
  const auto decoded =
      decode_webp(picture_fixtures::encode_webp_animation({0xFFFF0000, 0xFF0000FF}, 3, 2));
  ASSERT_TRUE(decoded.has_value()) << decoded.error().text();
  EXPECT_EQ(decoded->width, 3U);
  EXPECT_EQ(decoded->height, 2U);
  EXPECT_EQ(decoded->pixels, std::vector<std::uint32_t>(6, 0xFFFF0000));
}

TEST(DecodeWebp, Failures) {
  const auto wide = decode_webp(picture_fixtures::encode_webp_lossless(
      std::vector<std::uint8_t>(5000 * 10 * 4, 9), 5000, 10, true));
  ASSERT_FALSE(wide.has_value());
  EXPECT_EQ(wide.error(), ImageError::too_large(5000, 10));
  // The text begins with PNG for a WebP picture too, since both decoders report the same too_large
  // error.
  EXPECT_EQ(wide.error().text(), "PNG too large: 5000x10");

  std::vector<std::uint8_t> truncated = picture_fixtures::encode_webp_lossless(
      std::vector<std::uint8_t>(32 * 32 * 4, 77), 32, 32, true);
  truncated.resize(truncated.size() / 2);
  // No bytes, a bare RIFF header with size zero, half a file, and a valid PNG handed to the wrong
  // decoder.
  const std::vector<std::vector<std::uint8_t>> invalid = {
      {}, {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'}, truncated, grey_png(1, 1)};
  for (const auto& bytes : invalid) {
    const auto decoded = decode_webp(bytes);
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error().kind, ImageError::Kind::Invalid);
  }
}

// Cells are numbered from the top left along each row. For 3 columns and 2 rows a cell is 100 / 3
// = 33 by 50 / 2 = 25, and index 4 is column 1, row 1, so it runs from (33, 25) to (65, 49).
// Column 99 belongs to no cell.
TEST(SheetCell, CutsCellsRowByRowAndRefusesImpossibleGrids) {
  Bitmap sheet{std::vector<std::uint32_t>(100 * 50), 100, 50};
  for (std::uint32_t i = 0; i < sheet.pixels.size(); ++i) {
    sheet.pixels[i] = i;  // pixel (x, y) holds y x 100 + x
  }
  const auto cell = sheet_cell(sheet, 3, 2, 4);
  ASSERT_TRUE(cell.has_value());
  EXPECT_EQ(cell->width, 33U);
  EXPECT_EQ(cell->height, 25U);
  EXPECT_EQ(cell->pixels.front(), 25U * 100 + 33);
  EXPECT_EQ(cell->pixels.back(), 49U * 100 + 65);

  // A 3 x 2 grid ends at index 5.
  EXPECT_FALSE(sheet_cell(sheet, 3, 2, 6).has_value());
  EXPECT_FALSE(sheet_cell(sheet, 0, 2, 0).has_value());
  EXPECT_FALSE(sheet_cell(sheet, 3, 0, 0).has_value());
  // The grid's cell count does not fit 32 bits, and the cell width would be 100 / 4294967295 = 0.
  EXPECT_FALSE(sheet_cell(sheet, 0xFFFFFFFF, 0xFFFFFFFF, 5).has_value());
  // Two pixels cannot be shared among three columns: 2 / 3 = 0.
  const Bitmap narrow{std::vector<std::uint32_t>(2 * 9), 2, 9};
  EXPECT_FALSE(sheet_cell(narrow, 3, 1, 0).has_value());
}

TEST(Resize, TargetsOutsideTheLimitsAreRefused) {
  const Bitmap source = pattern(8, 8);
  for (auto [w, h] : {std::pair{0U, 5U}, {5U, 0U}, {2049U, 5U}, {5U, 2049U}}) {
    EXPECT_EQ(resize_exact(source, w, h).error(), ImageError::bad_size()) << w << "x" << h;
  }
  EXPECT_EQ(resize_longest(source, 0).error(), ImageError::bad_size());
  EXPECT_EQ(resize_longest(source, 2049).error().text(), "invalid target size");
  EXPECT_EQ(resize_longest(Bitmap{}, 10).error(), ImageError::bad_size());
  // The bitmap claims 4 x 4 but holds two pixels, so scaling it would read past its end.
  EXPECT_EQ(resize_exact(Bitmap{{1, 2}, 4, 4}, 2, 2).error(), ImageError::bad_size());
}

// The longer side gets the given length and the other follows: 200 x 150 / 300 = 100. For 1000 x
// 10 the short side would be 0.2, and it is kept at 1 so that the picture does not vanish.
TEST(Resize, SameSizeIsAnExactCopyAndLongestKeepsProportions) {
  const Bitmap source = pattern(30, 20);
  EXPECT_EQ(resize_exact(source, 30, 20).value(), source);
  const auto half = resize_longest(pattern(300, 200), 150);
  EXPECT_EQ(half->width, 150U);
  EXPECT_EQ(half->height, 100U);
  const auto thin = resize_longest(pattern(1000, 10), 20);
  EXPECT_EQ(thin->width, 20U);
  EXPECT_EQ(thin->height, 1U);
}

// For a target of 100 the side goes 1024, 512, 256, 128 and stops, as 128 is below 200. For 300
// one halving is enough, as 512 is below 600. The inequality proves that the number of halvings
// shows in the result.
TEST(Resize, ShrinkingHalvesWhileTwiceTheTargetThenResamples) {
  const Bitmap source = pattern(1024, 1024);
  const Bitmap three_halvings = halve(halve(halve(source)));
  EXPECT_EQ(three_halvings.width, 128U);
  EXPECT_EQ(resize_exact(source, 100, 100).value(), resample(three_halvings, 100, 100));
  EXPECT_NE(resize_exact(source, 100, 100).value(), resample(halve(halve(source)), 100, 100));
  EXPECT_EQ(resize_exact(source, 300, 300).value(), resample(halve(source), 300, 300));
}

TEST(Halve, AveragesTwoByTwoBlocksWithRounding) {
  // A single pixel comes back unchanged, so repeated halving cannot reach size zero.
  const Bitmap one{{0x11223344}, 1, 1};
  EXPECT_EQ(halve(one), one);
  // 3 x 3: only the top-left 2 x 2 block counts; bytes 1, 2, 3, 4 average to (10 + 2) / 4 = 3.
  const Bitmap three{{0x01010101, 0x02020202, 0xFFFFFFFF,  //
                      0x03030303, 0x04040404, 0xFFFFFFFF,  //
                      0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
                     3,
                     3};
  EXPECT_EQ(halve(three), (Bitmap{{0x03030303}, 1, 1}));
  // (0 + 0 + 0 + 2 + 2) / 4 rounds to 1; (0 + 0 + 0 + 1 + 2) / 4 to 0. An odd last column
  // averages with itself.
  EXPECT_EQ(halve(Bitmap{{0, 2, 0, 0}, 2, 2}).pixels, std::vector<std::uint32_t>{1});
  EXPECT_EQ(halve(Bitmap{{0, 1, 0, 0}, 2, 2}).pixels, std::vector<std::uint32_t>{0});
  EXPECT_EQ(halve(Bitmap{{8, 8, 8, 0, 0, 0}, 3, 2}).pixels, (std::vector<std::uint32_t>{4}));
}

// Target pixel x samples the source at (x + 0.5) x 2 / 4 - 0.5, which is -0.25, 0.25, 0.75 and
// 1.25. The outer two clamp to the end pixels; the inner ones give 200 x 0.25 = 50 (0x32) and 200
// x 0.75 = 150 (0x96).
TEST(Resample, AlignsPixelCentresAndClampsAtTheEdges) {
  const Bitmap source{{0x00000000, 0xC8C8C8C8}, 2, 1};
  EXPECT_EQ(resample(source, 4, 1).pixels,
            (std::vector<std::uint32_t>{0x00000000, 0x32323232, 0x96969696, 0xC8C8C8C8}));
  // Upscaling by 2 vertically as well: the same weights apply per row.
  EXPECT_EQ(resample(Bitmap{{0x00000000, 0x64646464}, 1, 2}, 1, 4).pixels,
            (std::vector<std::uint32_t>{0x00000000, 0x19191919, 0x4B4B4B4B, 0x64646464}));
}

}  // namespace
