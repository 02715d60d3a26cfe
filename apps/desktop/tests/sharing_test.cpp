// Share cards saved into a temporary home, and the picture reading that the
// picture-taking commands share.

#include "sharing.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "swaylet_core/crypto.hpp"

namespace {

namespace fs = std::filesystem;
namespace sharing = swaylet_desktop::sharing;
using swaylet_core::crypto::Bytes;

constexpr std::int64_t kNow = 1'750'000'000;

std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string base64_of(std::string_view text) {
  return swaylet_core::crypto::base64_encode(swaylet_core::crypto::as_bytes(text));
}

// Directory order is unspecified, hence the sort. A missing folder throws, so callers need one
// that exists.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SharingDecode, StripsEveryLeadingPrefixAndDecodesStrictly) {
  const std::string prefix(sharing::kPngDataPrefix);
  struct Case {
    std::string text;
    std::optional<std::string> bytes;
  };
  // An unset result means the text is refused. A prefix with nothing after it decodes to zero
  // bytes and isn't an error, while a trailing newline is. The JPEG prefix isn't stripped, so its
  // colon and semicolon reach the decoder and fail.
  const Case cases[] = {
      {base64_of("png!"), "png!"},
      {prefix + base64_of("png!"), "png!"},
      {prefix + prefix + base64_of("png!"), "png!"},
      {prefix, ""},
      {"", ""},
      {prefix + "not base64!", std::nullopt},
      {prefix + base64_of("png!") + "\n", std::nullopt},
      // Only leading prefixes go; one in the middle is no base64.
      {base64_of("ab") + prefix, std::nullopt},
      {"data:image/jpeg;base64," + base64_of("jpg"), std::nullopt},
  };
  for (const Case& c : cases) {
    auto decoded = sharing::decode_picture(c.text);
    // Both set or both unset is settled first, so *c.bytes has a value when it is read below.
    ASSERT_EQ(decoded.has_value(), c.bytes.has_value()) << c.text;
    if (decoded) {
      EXPECT_EQ(std::string(decoded->begin(), decoded->end()), *c.bytes) << c.text;
    }
  }
}

TEST(SharingFolder, DownloadsThenHomeDownloadsThenPictures) {
  // The folders under /x aren't created here: the choice looks at which paths are set, not at the
  // disk.
  sharing::UserFolders all{fs::path("/x/dl"), fs::path("/x/home"), fs::path("/x/pics")};
  EXPECT_EQ(sharing::share_card_folder(all), fs::path("/x/dl"));
  EXPECT_EQ(sharing::share_card_folder({std::nullopt, fs::path("/x/home"), fs::path("/x/pics")}),
            fs::path("/x/home/Downloads"));
  EXPECT_EQ(sharing::share_card_folder({std::nullopt, std::nullopt, fs::path("/x/pics")}),
            fs::path("/x/pics"));
  EXPECT_EQ(sharing::share_card_folder({}), std::nullopt);
}

class ShareCard : public ::testing::Test {
 protected:
  void SetUp() override {
    home = fs::temp_directory_path() /
           ("swaylet-share-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(home);
    // Saving doesn't create this folder, so it must exist beforehand. With home as the one folder
    // set, cards go to home/Downloads.
    fs::create_directories(home / "Downloads");
    folders.home = home;
  }
  void TearDown() override { fs::remove_all(home); }

  fs::path home;
  sharing::UserFolders folders;
};

TEST_F(ShareCard, RefusesWhatIsNoPictureAndWritesNothing) {
  const std::string prefix(sharing::kPngDataPrefix);
  struct Case {
    std::string png;
    std::string error;
  };
  // Saving is stricter than decode_picture: bare base64 and an empty picture decode there but are
  // refused here. The last row is one character over the limit, 12,000,001, a length that is no
  // valid base64 either, so "too big" shows that the length is checked before decoding.
  const Case cases[] = {
      {base64_of("png"), "not a picture"},
      {"data:image/jpeg;base64," + base64_of("png"), "not a picture"},
      {prefix, "not a picture"},
      {prefix + "%%%%", "not a picture"},
      {prefix + std::string(sharing::kShareCardMaxChars + 1, 'A'), "too big"},
  };
  for (const Case& c : cases) {
    auto saved = sharing::save_share_card(c.png, folders, kNow);
    ASSERT_FALSE(saved.has_value()) << c.png.substr(0, 40);
    EXPECT_EQ(saved.error(), c.error) << c.png.substr(0, 40);
  }
  // Not even an empty or temporary file may remain after a refusal.
  EXPECT_TRUE(names_in(home / "Downloads").empty());
}

TEST_F(ShareCard, TheLargestCardIsSavedWhole) {
  // 12,000,000 base64 characters are 9,000,000 bytes.
  std::string bytes(9'000'000, '\0');
  // 31 is odd, so the low byte runs through all 256 values before repeating, zero and newline
  // among them; a save that stopped at a zero byte or cut the picture short would show.
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(i * 31);
  const std::string encoded = base64_of(bytes);
  // The limit counts the base64 text without the prefix: 9,000,000 / 3 * 4 is exactly the limit,
  // with no padding, and the prefix added below doesn't make it too big.
  ASSERT_EQ(encoded.size(), sharing::kShareCardMaxChars);
  auto saved =
      sharing::save_share_card(std::string(sharing::kPngDataPrefix) + encoded, folders, kNow);
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_EQ(*saved, home / "Downloads" / "Swaylet-1750000000.png");
  EXPECT_EQ(read_text(*saved), bytes);
}

TEST_F(ShareCard, CardsOfOneSecondAreNumberedAndNoneIsReplaced) {
  const std::string prefix(sharing::kPngDataPrefix);
  std::vector<std::string> names;
  // All three use the same second, so the names collide: the first is plain and numbering starts
  // at 2.
  for (std::string_view content : {"first", "second", "third"}) {
    auto saved = sharing::save_share_card(prefix + base64_of(content), folders, kNow);
    ASSERT_TRUE(saved.has_value()) << saved.error();
    names.push_back(saved->filename().string());
    EXPECT_EQ(read_text(*saved), content);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Swaylet-1750000000.png", "Swaylet-1750000000-2.png",
                                             "Swaylet-1750000000-3.png"}));
  // Read again after the later saves, since a file replaced by one of them would still have passed
  // the check inside the loop.
  EXPECT_EQ(read_text(home / "Downloads" / "Swaylet-1750000000.png"), "first");
  // No temporary sibling is left behind.
  EXPECT_EQ(names_in(home / "Downloads").size(), 3u);
  // A clock before 1970 names the card after second 0.
  auto early = sharing::save_share_card(prefix + base64_of("x"), folders, -5);
  ASSERT_TRUE(early.has_value());
  EXPECT_EQ(early->filename(), "Swaylet-0.png");
}

TEST_F(ShareCard, AMissingDownloadsFolderIsNotCreated) {
  fs::remove_all(home / "Downloads");
  auto saved = sharing::save_share_card(std::string(sharing::kPngDataPrefix) + base64_of("p"),
                                        folders, kNow);
  ASSERT_FALSE(saved.has_value());
  // The system's own text for a missing path, passed on unchanged.
  EXPECT_EQ(saved.error(), "No such file or directory");
  EXPECT_FALSE(fs::exists(home / "Downloads"));
}

TEST_F(ShareCard, TheDesktopsDownloadFolderComesFirstAndPicturesLast) {
  fs::create_directories(home / "Transfers");
  fs::create_directories(home / "Pictures");
  const std::string png = std::string(sharing::kPngDataPrefix) + base64_of("p");
  // home/Downloads exists as well, from SetUp, so Transfers is chosen by order and not because the
  // other is missing.
  auto to_xdg = sharing::save_share_card(png, {home / "Transfers", home, home / "Pictures"}, kNow);
  ASSERT_TRUE(to_xdg.has_value());
  EXPECT_EQ(to_xdg->parent_path(), home / "Transfers");
  auto no_home =
      sharing::save_share_card(png, {std::nullopt, std::nullopt, home / "Pictures"}, kNow);
  ASSERT_TRUE(no_home.has_value());
  EXPECT_EQ(no_home->parent_path(), home / "Pictures");
  // With no folder set, the save ends with its own message before there is a path to write to.
  auto nowhere = sharing::save_share_card(png, {}, kNow);
  ASSERT_FALSE(nowhere.has_value());
  EXPECT_EQ(nowhere.error(), "no folder for pictures");
}

}  // namespace
