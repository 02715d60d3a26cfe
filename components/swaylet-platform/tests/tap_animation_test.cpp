/*
 * Checks how a sprite sheet becomes the frames of a tap animation and which frame shows at a given
 * time. from_sheet takes the sheet's bytes, load finds them among a charm's files, and both scale
 * the cells to the size of the still picture. On failure they return nothing, so the caller keeps
 * the still picture, and only some failures write a line to stderr. poke then sets the start time,
 * and frame_now picks the image for a time point. The tests pass in their own time points, so
 * nothing waits.
 */
#include "swaylet_platform/tap_animation.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>

namespace {

using swaylet_platform::tap_animation::Animation;
using swaylet_platform::tap_animation::Bitmap;
using swaylet_platform::tap_animation::frame_at;
using swaylet_platform::tap_animation::TapFrames;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A file that can't be opened gives empty bytes and no error here, so the failure shows only when
// the sheet is decoded.
std::vector<std::uint8_t> sheet_file(const char* name) {
  std::ifstream in(std::string(SWAYLET_TEST_DATA_DIR "/tap/") + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The width is widened before multiplying so that the pixel count is not computed in 32 bits.
Bitmap still(std::uint32_t w, std::uint32_t h) {
  return Bitmap{std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h, 0xFFFFFFFF), w, h};
}

Animation animation(std::uint32_t frames, std::uint32_t columns, float fps = 12.0F,
                    std::uint32_t loops = 1) {
  return Animation{"tap.png", frames, columns, fps, loops};
}

// The test sheets are 6 x 6 pixels: 3 x 3 cells of 2 x 2, cell n (row by row) in red (n + 1) x 20.
std::uint32_t cell_colour(std::uint32_t n) {
  // Opaque ARGB with red in bits 16 to 23: cell 0 is 0xFF140000 and cell 6 has red 140. The red
  // value fits its byte up to n = 11.
  return 0xFF000000U | ((n + 1) * 20) << 16;
}

TEST(FrameAt, FollowsTheRateAndEndsAfterTheLoops) {
  const Animation eight = animation(8, 4, 12.0F, 2);  // lasts 1.3333334 s
  // The frame is the whole part of t x 12, modulo 8: 0.5 s gives 6, and 1.3 s gives 15.6, so 15
  // and then 7. The end itself is already outside. NaN needs care because it compares false with
  // everything, so a plain check for t < 0 lets it through.
  const struct {
    float t;
    std::optional<std::uint32_t> expected;
  } cases[] = {{0.0F, 0},
               {0.5F, 6},
               {0.7F, 0},  // 8.4 wraps
               {1.3F, 7},
               {1.34F, std::nullopt},
               {-0.01F, std::nullopt},
               {NAN, std::nullopt},
               {1.3333334F, std::nullopt}};
  for (const auto& c : cases) {
    EXPECT_EQ(frame_at(eight, c.t), c.expected) << c.t;
  }
  EXPECT_EQ(frame_at(animation(8, 4, 0.0F), 0.5F), std::nullopt);  // never-ending: not played
  // With no frames there is nothing to take the modulo by, so this must be caught before the
  // division.
  EXPECT_EQ(frame_at(animation(0, 4), 0.0F), std::nullopt);
}

TEST(TapFrames, CutsEveryFrameAtTheStillSize) {
  // Both formats must give exactly the same colours, so the WebP sheet has to be stored without
  // loss.
  for (const char* file : {"sheet-3x3.png", "sheet-3x3.webp"}) {
    const auto bytes = sheet_file(file);
    const Bitmap picture = still(4, 4);
    ::testing::internal::CaptureStderr();
    // Only 7 of the 9 cells are asked for, so the last row is used in part.
    const auto frames = TapFrames::from_sheet("star", animation(7, 3), bytes, &picture);
    // Each capture must be fetched before the next one starts, as gtest allows only one at a time.
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), IsEmpty());
    ASSERT_TRUE(frames.has_value()) << file;
    ASSERT_EQ(frames->images.size(), 7U);
    for (std::uint32_t i = 0; i < 7; ++i) {
      EXPECT_EQ(frames->images[i].width, 4U);  // 2 x 2 cells stretched to the still's 4 x 4
      EXPECT_EQ(frames->images[i].height, 4U);
      // Pixel 5 is column 1, row 1 of the 4 x 4 image. An exact match shows that the right cell
      // was cut and that no neighbour's colour was blended in.
      EXPECT_EQ(frames->images[i].pixels[5], cell_colour(i)) << file << " frame " << i;
    }
    // Cutting the frames doesn't start them; that takes a poke.
    EXPECT_FALSE(frames->started.has_value());
  }
}

TEST(TapFrames, FailuresLeaveTheStillPicture) {
  const Bitmap picture = still(4, 4);
  const auto png = sheet_file("sheet-3x3.png");
  const std::vector<std::uint8_t> fake_webp = {'R', 'I', 'F', 'F', 9,   0, 0,
                                               0,   'W', 'E', 'B', 'P', 1};
  // Four bytes start like a WebP file but end before the "WEBP" mark at offset 8, so the format
  // check must look at the length first.
  const std::vector<std::uint8_t> short_file = {'R', 'I', 'F', 'F'};
  const struct {
    const char* name;
    Animation animation;
    // Empty means that the sheet was not found, which has its own message, unlike bytes that are
    // there but can't be decoded.
    std::optional<std::span<const std::uint8_t>> sheet;
    const char* message;  // empty: nothing written
  } cases[] = {
      {"missing sheet", animation(7, 3), std::nullopt,
       "[swaylet] star: missing animation tap.png\n"},
      {"webp signature decoded as webp", animation(7, 3), fake_webp,
       "[swaylet] star: animation: invalid image: "},
      {"short file decoded as png", animation(7, 3), short_file,
       "[swaylet] star: animation: invalid image: "},
      {"sheet narrower than its columns", animation(7, 9), png, ""},
      {"no columns", animation(7, 0), png, ""},
  };
  // The two column cases write nothing: 6 pixels over 9 columns leave cells 0 pixels wide, and 0
  // columns would divide by zero.
  for (const auto& c : cases) {
    ::testing::internal::CaptureStderr();
    const auto frames = TapFrames::from_sheet("star", c.animation, c.sheet, &picture);
    const std::string written = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(frames.has_value()) << c.name;
    // Silence needs its own check, because every string contains the empty one and HasSubstr("")
    // would match anything.
    if (std::string(c.message).empty()) {
      EXPECT_THAT(written, IsEmpty()) << c.name;
    } else {
      EXPECT_THAT(written, HasSubstr(c.message)) << c.name;
    }
  }
  ::testing::internal::CaptureStderr();
  // A good sheet without a still picture has no size to scale to, and that is no error worth a
  // message.
  EXPECT_FALSE(TapFrames::from_sheet("star", animation(7, 3), png, nullptr).has_value());
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), IsEmpty());
}

TEST(TapFrames, BudgetIsCheckedBeforeDecoding) {
  // These bytes can't be decoded, so the message tells which check ran first: "invalid image"
  // means the decoder was reached, "too large" that the budget stopped it. The sizes are 72 frames
  // x width x height x 4 bytes.
  const std::vector<std::uint8_t> not_a_picture = {1, 2, 3};
  // 72 frames of 418 x 418 fit (50,320,512 bytes): the sheet is then decoded, and fails.
  const Bitmap fits = still(418, 418);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(TapFrames::from_sheet("star", animation(72, 9), not_a_picture, &fits).has_value());
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("star: animation: invalid image"));
  // At 419 x 419 (50,561,568 bytes) nothing is decoded.
  const Bitmap too_big = still(419, 419);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(
      TapFrames::from_sheet("star", animation(72, 9), not_a_picture, &too_big).has_value());
  // The whole output is compared, so a decoder message after the refusal would fail too.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[swaylet] star: animation too large at this size; showing the still picture\n");
  // A still picture whose size alone overflows any product is refused the same way.
  const Bitmap absurd{{}, 0xFFFFFFFF, 0xFFFFFFFF};
  ::testing::internal::CaptureStderr();
  // The bitmap holds no pixels, so the budget has to go by its width and height and not by the
  // pixels stored.
  EXPECT_FALSE(TapFrames::from_sheet("star", animation(2, 1), not_a_picture, &absurd).has_value());
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("too large"));
}

// A charm whose files are `files` and whose manifest has `animation`.
swaylet_core::builtin::LoadedCharm charm_with(std::optional<Animation> animation,
                                              std::vector<swaylet_core::builtin::CharmFile> files) {
  swaylet_core::builtin::LoadedCharm charm;
  charm.manifest.id = "sheet-charm";
  charm.manifest.animation = std::move(animation);
  // The files move into a shared row that the charm owns, so they stay alive after this function
  // returns.
  charm.row = std::make_shared<const swaylet_core::builtin::BuiltinCharm>(
      swaylet_core::builtin::BuiltinCharm{"sheet-charm", "{}", std::move(files)});
  return charm;
}

TEST(TapFrames, LoadReadsTheSheetAmongTheCharmsFiles) {
  const auto png = sheet_file("sheet-3x3.png");
  // Starts like a PNG but breaks off inside the 8-byte signature.
  const std::vector<std::uint8_t> broken = {0x89, 'P', 'N', 'G', 0, 0, 0};
  const Bitmap small = still(4, 4);
  const Bitmap large = still(419, 419);
  const struct {
    const char* name;
    std::optional<Animation> animation;
    std::vector<swaylet_core::builtin::CharmFile> files;
    const Bitmap* still;
    std::size_t frames;   // 0: no animation
    const char* message;  // empty: nothing written
  } cases[] = {
      {"sheet that loads", animation(7, 3), {{"tap.png", png}}, &small, 7, ""},
      {"no animation record", std::nullopt, {{"tap.png", png}}, &small, 0, ""},
      {"no still picture", animation(7, 3), {{"tap.png", png}}, nullptr, 0, ""},
      {"sheet not among the files",
       animation(7, 3),
       {{"other.png", png}},
       &small,
       0,
       "[swaylet] sheet-charm: missing animation tap.png\n"},
      {"sheet that is no picture",
       animation(7, 3),
       {{"tap.png", broken}},
       &small,
       0,
       "[swaylet] sheet-charm: animation: invalid image: "},
      {"frames too large at this size",
       animation(72, 9),
       {{"tap.png", png}},
       &large,
       0,
       "[swaylet] sheet-charm: animation too large at this size; showing the still picture\n"},
      // More columns than the sheet has pixels: no cell can be cut.
      {"sheet narrower than its columns", animation(7, 9), {{"tap.png", png}}, &small, 0, ""},
  };
  for (const auto& c : cases) {
    // The animation is copied, not moved, because the loaded frames are compared with it below.
    const auto charm = charm_with(c.animation, c.files);
    ::testing::internal::CaptureStderr();
    const auto frames = TapFrames::load(charm, c.still);
    const std::string written = ::testing::internal::GetCapturedStderr();
    if (c.frames == 0) {
      EXPECT_FALSE(frames.has_value()) << c.name;
    } else {
      ASSERT_TRUE(frames.has_value()) << c.name;
      EXPECT_EQ(frames->images.size(), c.frames) << c.name;
      // The only case that loads has 7 frames, so the last one is cell 6.
      EXPECT_EQ(frames->images.back().pixels[5], cell_colour(6)) << c.name;
      EXPECT_EQ(frames->animation, *c.animation) << c.name;
    }
    if (std::string(c.message).empty()) {
      EXPECT_THAT(written, IsEmpty()) << c.name;
    } else {
      EXPECT_THAT(written, HasSubstr(c.message)) << c.name;
    }
  }
}

TEST(TapFrames, PokeStartsRestartsAndRespectsReducedMotion) {
  const auto bytes = sheet_file("sheet-3x3.png");
  const Bitmap picture = still(2, 2);
  auto frames = TapFrames::from_sheet("star", animation(8, 3, 12.0F, 2), bytes, &picture);
  ASSERT_TRUE(frames.has_value());
  // A start 100 s after the clock's epoch leaves room for the earlier time tried below.
  const auto t0 = TapFrames::Clock::time_point{} + std::chrono::seconds(100);
  const auto after = [&](double seconds) {
    return t0 + std::chrono::duration_cast<TapFrames::Clock::duration>(
                    std::chrono::duration<double>(seconds));
  };
  EXPECT_EQ(frames->frame_now(t0), nullptr);  // not started

  frames->poke(t0, false);
  // Addresses are compared: frame_now points into `images` and makes no copy, so its result is
  // valid only as long as those images are.
  EXPECT_EQ(frames->frame_now(t0), &frames->images[0]);
  EXPECT_EQ(frames->frame_now(after(0.5)), &frames->images[6]);
  // A time before the start counts as 0, although frame_at gives nothing for a negative time;
  // frame_now has to clamp it first.
  EXPECT_EQ(frames->frame_now(t0 - std::chrono::seconds(1)), &frames->images[0]);  // clock behind
  EXPECT_EQ(frames->frame_now(after(1.34)), nullptr);  // ended: the still picture shows

  // Without the restart, this time would still show frame 6 of the first run.
  frames->poke(after(0.5), false);  // a poke while playing starts again at frame 0
  EXPECT_EQ(frames->frame_now(after(0.5)), &frames->images[0]);

  // A poke under reduced motion also ends the running animation, which would be at frame 1 by now
  // (0.1 s x 12 = 1.2).
  frames->poke(after(0.6), true);
  EXPECT_FALSE(frames->started.has_value());
  EXPECT_EQ(frames->frame_now(after(0.6)), nullptr);
}

}  // namespace
