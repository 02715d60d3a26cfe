/*
 * Checks the on-disk cache of drawn pictures with a fake drawing function that counts its calls.
 * Nearly every step builds a new PictureCache on the same folder, as a new start of the program
 * would, so an answer without a drawing can only have come from a file. The counter therefore
 * tells a hit from a miss. The same method covers damaged files, remembered refusals, an unusable
 * folder and the limit on kept pictures.
 */
#include "charm/picture_cache.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using swaylet_desktop::picture_cache::Bitmap;
using swaylet_desktop::picture_cache::DrawError;
using swaylet_desktop::picture_cache::file_for;
using swaylet_desktop::picture_cache::kKeptPictures;
using swaylet_desktop::picture_cache::PictureCache;
using swaylet_desktop::picture_cache::refusal_file_for;

// Gives each test its own folder, named after the process and the test, so that test processes
// running side by side don't share files.
class PictureCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() /
             ("swaylet-pictures-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run with the same process id may have left. The folder isn't
    // created here; the cache has to do that itself.
    fs::remove_all(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  // A stand-in for the SVG drawing: the picture depends on the text and the
  // size, and each call is counted.
  PictureCache cache() {
    // The lambda captures the fixture, so all caches of one test add to the same counter.
    return PictureCache(folder, [this](std::string_view svg, std::uint32_t side, std::stop_token) {
      ++drawings;
      // Half the side, so width and height can't be swapped unnoticed: side 64 gives 64 by 32,
      // 2048 pixels. The minimum of 1 keeps side 1 from giving an empty picture.
      const std::uint32_t height = std::max<std::uint32_t>(side / 2, 1);
      Bitmap picture{std::vector<std::uint32_t>(std::size_t{side} * height), side, height};
      for (std::size_t i = 0; i < picture.pixels.size(); ++i)
        picture.pixels[i] = static_cast<std::uint32_t>(std::hash<std::string_view>{}(svg) + i);
      return std::expected<Bitmap, DrawError>(std::move(picture));
    });
  }

  fs::path folder;
  int drawings = 0;
};

constexpr std::string_view kStar = "<svg width='10' height='10'><circle r='4'/></svg>";

TEST_F(PictureCacheTest, AKeptPictureIsNotDrawnAgainByTheNextStart) {
  const auto first = cache().picture(kStar, 64);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(drawings, 1);
  EXPECT_TRUE(fs::is_regular_file(file_for(folder, kStar, 64)));

  const auto again = cache().picture(kStar, 64);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(drawings, 1);
  // Equality covers the pixels read back from the file, not just the fact that nothing was drawn.
  EXPECT_EQ(*again, *first);
}

TEST_F(PictureCacheTest, AnotherPictureOrSizeIsDrawn) {
  ASSERT_TRUE(cache().picture(kStar, 64).has_value());
  const auto bigger = cache().picture(kStar, 128);
  ASSERT_TRUE(bigger.has_value());
  EXPECT_EQ(bigger->width, 128u);
  const auto changed = cache().picture("<svg width='10' height='10'/>", 64);
  ASSERT_TRUE(changed.has_value());
  // Text and size both belong to the key: the star at 64, the star at 128 and the other picture at
  // 64 make three drawings.
  EXPECT_EQ(drawings, 3);
  // Each is kept on its own.
  ASSERT_TRUE(cache().picture(kStar, 128).has_value());
  ASSERT_TRUE(cache().picture(kStar, 64).has_value());
  EXPECT_EQ(drawings, 3);
}

TEST_F(PictureCacheTest, ADamagedFileIsIgnoredAndDrawnAgain) {
  struct Damage {
    const char* name;
    std::function<void(std::string&)> apply;
  };
  // Each entry breaks the file in another way. The changed pixel leaves length and header as they
  // were, so only a check over the content can notice it.
  const std::vector<Damage> damages = {
      {"empty", [](std::string& bytes) { bytes.clear(); }},
      {"cut short", [](std::string& bytes) { bytes.resize(bytes.size() - 5); }},
      {"a pixel changed", [](std::string& bytes) { bytes[bytes.size() - 3] ^= 0x40; }},
      {"another magic", [](std::string& bytes) { bytes[0] = 'X'; }},
      {"another width", [](std::string& bytes) { bytes[8] = 32; }},
      {"a byte more", [](std::string& bytes) { bytes.push_back('\0'); }},
  };
  const auto sound = cache().picture(kStar, 64);
  ASSERT_TRUE(sound.has_value());
  const fs::path file = file_for(folder, kStar, 64);
  std::string original;
  {
    // The inner block closes the file before the loop below rewrites it.
    std::ifstream in(file, std::ios::binary);
    original.assign(std::istreambuf_iterator<char>(in), {});
  }
  for (const auto& damage : damages) {
    SCOPED_TRACE(damage.name);
    // Every round starts from the sound bytes, so damages don't add up.
    std::string bytes = original;
    damage.apply(bytes);
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // the cache reads them.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    const int before = drawings;
    const auto picture = cache().picture(kStar, 64);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(*picture, *sound);
    // Exactly one more drawing: the damaged file was rejected, and the caller got a sound picture
    // instead of an error.
    EXPECT_EQ(drawings, before + 1);
    // Drawn again, the file is sound once more.
    ASSERT_TRUE(cache().picture(kStar, 64).has_value());
    EXPECT_EQ(drawings, before + 1);
  }
}

// The flag in DrawError decides. A lasting refusal is written to its own file and answers the
// later starts, so three starts draw once; any other error leaves no file and each start tries
// again.
TEST_F(PictureCacheTest, ARefusalIsRememberedAndAFailureOfTheHelperIsNot) {
  struct Case {
    const char* what;
    DrawError error;
    int drawings_in_three_starts;
  };
  const Case cases[] = {
      {"refused by the budget", {"invalid SVG: filters too costly to draw", true}, 1},
      {"too long to draw", {"drawing it took too long", true}, 1},
      {"the helper crashed", {"the helper ended without an answer", false}, 3},
      {"stopped", {"stopped", false}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case uses the same picture and size, so a refusal left by the one before would answer
    // in place of a drawing.
    fs::remove_all(folder);
    drawings = 0;
    const auto failing = [&] {
      return PictureCache(folder, [&](std::string_view, std::uint32_t, std::stop_token) {
        ++drawings;
        return std::expected<Bitmap, DrawError>(std::unexpected(c.error));
      });
    };
    for (int start = 0; start < 3; ++start) {
      const auto picture = failing().picture(kStar, 64);
      ASSERT_FALSE(picture.has_value());
      EXPECT_EQ(picture.error(), c.error.text);
    }
    EXPECT_EQ(drawings, c.drawings_in_three_starts);
    EXPECT_EQ(fs::exists(refusal_file_for(folder, kStar, 64)), c.error.lasting);
    EXPECT_FALSE(fs::exists(file_for(folder, kStar, 64)));
  }
}

TEST_F(PictureCacheTest, ARefusalIsKnownAtOnceForThatPictureAndSizeUntilAnotherVersion) {
  // Counted apart from `drawings`, which only the fixture's own cache() raises.
  int refusals = 0;
  const auto refusing = [&] {
    return PictureCache(folder, [&](std::string_view, std::uint32_t, std::stop_token) {
      ++refusals;
      return std::expected<Bitmap, DrawError>(std::unexpected(DrawError{"too costly", true}));
    });
  };
  EXPECT_FALSE(refusing().known(kStar, 64).has_value()) << "nothing known before a drawing";
  EXPECT_EQ(refusing().draw(kStar, 64).error(), "too costly");
  // known() only looks up: it returns the stored refusal without drawing, which is why the count
  // below stays at 1.
  const auto known = refusing().known(kStar, 64);
  ASSERT_TRUE(known.has_value());
  EXPECT_EQ(known->error(), "too costly");
  EXPECT_EQ(refusals, 1);
  EXPECT_FALSE(refusing().known(kStar, 65).has_value()) << "another size";
  EXPECT_FALSE(refusing().known("<svg/>", 64).has_value()) << "another picture";

  // Another version of the program may draw it: its refusals are not taken.
  std::ofstream(refusal_file_for(folder, kStar, 64), std::ios::trunc)
      << "SWLTREF1\n0.0.1-older\ntoo costly";
  // The second line of the file names the version that wrote it. It isn't the running one, so the
  // refusal is ignored.
  EXPECT_FALSE(refusing().known(kStar, 64).has_value());
  EXPECT_TRUE(cache().picture(kStar, 64).has_value());
  EXPECT_EQ(drawings, 1);
}

TEST_F(PictureCacheTest, AFolderThatCannotBeWrittenStillGivesThePicture) {
  // A regular file at this path keeps the folder from being created, so nothing can be stored and
  // both calls below have to draw.
  std::ofstream(folder) << "a file where the folder should be";
  ASSERT_TRUE(cache().picture(kStar, 64).has_value());
  ASSERT_TRUE(cache().picture(kStar, 64).has_value());
  EXPECT_EQ(drawings, 2);
}

TEST_F(PictureCacheTest, OnlyTheNewestPicturesAreKept) {
  // Sides run from 10 to 10 + kKeptPictures + 2, three pictures more than are kept, so three have
  // to be removed.
  for (std::uint32_t side = 10; side < 10 + kKeptPictures + 3; ++side)
    ASSERT_TRUE(cache().picture(kStar, side).has_value());
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(folder))
    files += entry.path().extension() == ".pixels" ? 1 : 0;
  EXPECT_EQ(files, kKeptPictures);
  const int before = drawings;
  // The last size drawn is the newest and must have survived the removal, so asking for it again
  // draws nothing.
  ASSERT_TRUE(cache().picture(kStar, 10 + kKeptPictures + 2).has_value());
  EXPECT_EQ(drawings, before);
}

}  // namespace
