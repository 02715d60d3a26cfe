// Share pictures and share cards saved into a temporary home, and the
// picture reading that the picture-taking commands share.

#include "photo/sharing.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>

#include "app_fakes.hpp"
#include "commands.hpp"
#include "swaylet_core/crypto.hpp"
#include "swaylet_core/text.hpp"

namespace {

namespace fs = std::filesystem;
namespace sharing = swaylet_desktop::sharing;
using swaylet_core::crypto::Bytes;

// Follows a picture from the base64 text a command receives to the file on disk: decoding, the
// choice of folder, the file's name, and a write that must not replace what is there. The tests of
// decoding, folder choice and naming need no disk. The others save into a temporary home and then
// check names, bytes and leftovers. Cards and share pictures get separate tests because their
// rules differ on the prefix, the size limit, the order of folders and whether a folder is made.
// The last fixture runs the whole path through the command and a fake desktop.
constexpr std::int64_t kNow = 1'750'000'000;
// The eight bytes that begin a PNG file. The tests put any text after them, since the saving
// functions accept a picture that has this head and no real image data.
const std::string kPngHead("\x89PNG\r\n\x1A\n", 8);

// Reads in binary so that the bytes compare exactly. A file that can't be opened gives an empty
// text.
std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string base64_of(std::string_view text) {
  return swaylet_core::crypto::base64_encode(swaylet_core::crypto::as_bytes(text));
}

// Lists each entry, hidden ones included, so a forgotten temporary file shows in the count. Sorted
// because the order of a directory listing is unspecified; a missing folder throws.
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
  // An empty text decodes to no bytes and is not an error at this step; the saving functions
  // refuse it later for lacking the PNG head. A single line break at the end is enough to fail.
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
    // Must stop the test on a mismatch, because the comparison below reads c.bytes whenever
    // decoding succeeded.
    ASSERT_EQ(decoded.has_value(), c.bytes.has_value()) << c.text;
    if (decoded) {
      EXPECT_EQ(std::string(decoded->begin(), decoded->end()), *c.bytes) << c.text;
    }
  }
}

TEST(SharingFolder, DownloadsThenHomeDownloadsThenPictures) {
  // None of these paths needs to exist: the choice depends on which folders are given, not on the
  // disk. The home folder gets "Downloads" added, while the other two are used as they are.
  sharing::UserFolders all{fs::path("/x/dl"), fs::path("/x/home"), fs::path("/x/pics")};
  EXPECT_EQ(sharing::share_card_folder(all), fs::path("/x/dl"));
  EXPECT_EQ(sharing::share_card_folder({std::nullopt, fs::path("/x/home"), fs::path("/x/pics")}),
            fs::path("/x/home/Downloads"));
  EXPECT_EQ(sharing::share_card_folder({std::nullopt, std::nullopt, fs::path("/x/pics")}),
            fs::path("/x/pics"));
  EXPECT_EQ(sharing::share_card_folder({}), std::nullopt);
}

// Gives each test its own home with an empty Downloads folder and removes it afterwards.
class ShareCard : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests that run at the same time out of each other's
    // folders.
    home = fs::temp_directory_path() /
           ("swaylet-share-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier process with the same id may have left.
    fs::remove_all(home);
    // Needed because saving a card does not create the folder it goes to.
    fs::create_directories(home / "Downloads");
    // The desktop's own download folder stays unset, so cards reach home / "Downloads" through the
    // fallback.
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
  // A card must carry the PNG prefix, so even a valid head in bare base64 is refused. The last
  // text is one character over the limit and gets "too big", although its zero bytes are no PNG
  // either: the size is judged first.
  const Case cases[] = {
      {base64_of(kPngHead), "not a picture"},
      {"data:image/jpeg;base64," + base64_of(kPngHead), "not a picture"},
      {prefix, "not a picture"},
      {prefix + "%%%%", "not a picture"},
      {prefix + base64_of("a card drawn as text"), "not a picture"},
      {prefix + base64_of("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01"), "not a picture"},
      {prefix + base64_of(kPngHead.substr(0, 7)), "not a picture"},
      {prefix + std::string(sharing::kShareCardMaxChars + 1, 'A'), "too big"},
  };
  for (const Case& c : cases) {
    auto saved = sharing::save_share_card(c.png, folders, kNow);
    // Shows only the first 40 characters, since the last case is twelve million long.
    ASSERT_FALSE(saved.has_value()) << c.png.substr(0, 40);
    EXPECT_EQ(saved.error(), c.error) << c.png.substr(0, 40);
  }
  EXPECT_TRUE(names_in(home / "Downloads").empty());
}

TEST_F(ShareCard, TheLargestCardIsSavedWhole) {
  // 12,000,000 base64 characters are 9,000,000 bytes.
  std::string bytes(9'000'000, '\0');
  // Neighbouring bytes differ (0, 31, 62, and so on, wrapping at 256), so lost or shifted data
  // would show in the comparison.
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(i * 31);
  // Overwrites the first eight bytes without changing the length, so the encoding below still
  // comes to 9,000,000 / 3 * 4 = 12,000,000 characters.
  bytes.replace(0, kPngHead.size(), kPngHead);
  const std::string encoded = base64_of(bytes);
  // Ties the test to the limit; the prefix added below does not count towards it.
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
  // All three use the same second, so the name alone can't keep them apart: the first has no
  // number and the next two get -2 and -3.
  for (std::string_view content : {"first", "second", "third"}) {
    auto saved = sharing::save_share_card(prefix + base64_of(kPngHead + std::string(content)),
                                          folders, kNow);
    ASSERT_TRUE(saved.has_value()) << saved.error();
    names.push_back(saved->filename().string());
    EXPECT_EQ(read_text(*saved), kPngHead + std::string(content));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Swaylet-1750000000.png", "Swaylet-1750000000-2.png",
                                             "Swaylet-1750000000-3.png"}));
  // Read again after the later saves, to show that they left the first card alone.
  EXPECT_EQ(read_text(home / "Downloads" / "Swaylet-1750000000.png"), kPngHead + "first");
  // No temporary sibling is left behind.
  EXPECT_EQ(names_in(home / "Downloads").size(), 3u);
  // A clock before 1970 names the card after second 0.
  auto early = sharing::save_share_card(prefix + base64_of(kPngHead), folders, -5);
  ASSERT_TRUE(early.has_value());
  EXPECT_EQ(early->filename(), "Swaylet-0.png");
}

TEST_F(ShareCard, AMissingDownloadsFolderIsNotCreated) {
  fs::remove_all(home / "Downloads");
  // Share pictures make their folder when it is missing; a card reports the system's error
  // instead.
  auto saved = sharing::save_share_card(std::string(sharing::kPngDataPrefix) + base64_of(kPngHead),
                                        folders, kNow);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error(), "No such file or directory");
  EXPECT_FALSE(fs::exists(home / "Downloads"));
}

TEST_F(ShareCard, TheDesktopsDownloadFolderComesFirstAndPicturesLast) {
  fs::create_directories(home / "Transfers");
  fs::create_directories(home / "Pictures");
  const std::string png = std::string(sharing::kPngDataPrefix) + base64_of(kPngHead);
  // The fields are downloads, home and pictures, in this order. All three are usable here, so the
  // result shows which one wins.
  auto to_xdg = sharing::save_share_card(png, {home / "Transfers", home, home / "Pictures"}, kNow);
  ASSERT_TRUE(to_xdg.has_value());
  EXPECT_EQ(to_xdg->parent_path(), home / "Transfers");
  // The home has to go as well, because its Downloads folder would be chosen before Pictures.
  auto no_home =
      sharing::save_share_card(png, {std::nullopt, std::nullopt, home / "Pictures"}, kNow);
  ASSERT_TRUE(no_home.has_value());
  EXPECT_EQ(no_home->parent_path(), home / "Pictures");
  auto nowhere = sharing::save_share_card(png, {}, kNow);
  ASSERT_FALSE(nowhere.has_value());
  EXPECT_EQ(nowhere.error(), "no folder for pictures");
}

// ---- share pictures ------------------------------------------------------------

TEST(ShareImageName, CleansTheCharmsName) {
  struct Case {
    std::string name;
    std::string file;
  };
  const std::string fifty(50, 'a');
  // 39 letters, a space and four more letters: 44 characters, of which the cut at 40 keeps the
  // letters and the space.
  const std::string space_at_40 = std::string(39, 'b') + " cdef";
  // Forbidden characters, dots, controls and wide spaces act as a space; runs shrink to one and
  // the ends are trimmed, so "Mango: the king" loses only its colon. If nothing is left, the name
  // and its dash are dropped. Some literals are split because a hex escape takes in the hex digits
  // that follow: "\x7F" directly before "del" would read the "de" as part of the number.
  const Case cases[] = {
      {"Mango: the king", "Swaylet - Mango the king - post"},
      {"a/b\\c", "Swaylet - a b c - post"},
      {"Dr. Who...", "Swaylet - Dr Who - post"},
      {"tab\there\nnew\x7F"
       "del\xC2\x85nel\xC2\x9F"
       "end",
       "Swaylet - tab here new del nel end - post"},
      {std::string("nul\0in", 6), "Swaylet - nul in - post"},
      {"  lots   of \xE3\x80\x80 space  ", "Swaylet - lots of space - post"},
      {"<>:\"|?*", "Swaylet - post"},
      {"", "Swaylet - post"},
      {" . / ", "Swaylet - post"},
      {fifty, "Swaylet - " + std::string(40, 'a') + " - post"},
      // The cut falls on the space, which stays before " - ".
      {space_at_40, "Swaylet - " + std::string(39, 'b') + "  - post"},
      // Bidirectional controls would show the rest of the name reversed.
      {"gnp.exe\xE2\x80\xAE"
       "cat",
       "Swaylet - gnp exe cat - post"},
      {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC"
       "a\xE2\x80\xAD\xE2\x81\xA6"
       "b\xE2\x81\xA7"
       "\xE2\x81\xA8"
       "c\xE2\x81\xA9",
       "Swaylet - a b c - post"},
      // Their neighbours are ordinary characters.
      {"a\xE2\x80\xA7"
       "b\xE2\x80\xB0"
       "c\xE2\x81\xA5"
       "d\xE2\x81\xAA",
       "Swaylet - a\xE2\x80\xA7"
       "b\xE2\x80\xB0"
       "c\xE2\x81\xA5"
       "d\xE2\x81\xAA - post"},
      {"Star \xF0\x9F\x8C\x9F \xE0\xAE\xA4\xE0\xAE\xAE\xE0\xAE\xBF\xE0\xAE\xB4\xE0\xAF\x8D",
       "Swaylet - Star \xF0\x9F\x8C\x9F "
       "\xE0\xAE\xA4\xE0\xAE\xAE\xE0\xAE\xBF\xE0\xAE\xB4\xE0\xAF\x8D"
       " - post"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sharing::share_image_file_name(c.name, "post"), c.file) << c.name;
  // Forty characters, not bytes: forty-five emoji keep forty.
  std::string emoji;
  for (int i = 0; i < 45; ++i)
    emoji += "\xF0\x9F\x98\x80";
  const std::string named = sharing::share_image_file_name(emoji, "sticker");
  // The quoted text is the frame around an empty name, 20 characters, so the result has 60.
  // Counting bytes would keep only ten of the four-byte emoji.
  EXPECT_EQ(swaylet_core::text::count_chars(named),
            std::string_view("Swaylet -  - sticker").size() + 40);
}

// Checks rules that hold for whatever name goes in, where the table above checks exact results.
TEST(ShareImageName, RandomNamesGiveSafeFileNames) {
  // Characters from every class the cleaning treats apart, surrogates left out.
  const std::pair<char32_t, char32_t> ranges[] = {
      {0x00, 0x7F},     {0x80, 0x9F},     {0xA0, 0x17F},      {0x0B80, 0x0BFF},
      {0x2000, 0x206F}, {0x3000, 0x3003}, {0x1F300, 0x1F64F}, {0xFFF0, 0xFFFF},
  };
  // The fixed seed makes a failure come back on the next run.
  std::mt19937 random(20261217);
  const std::string head = "Swaylet - ";
  const std::string tail = " - wallpaper";
  for (int round = 0; round < 2000; ++round) {
    std::string name;
    // Reaches well past 40, so that many of the names are cut.
    const int length = std::uniform_int_distribution<int>(0, 70)(random);
    for (int i = 0; i < length; ++i) {
      // Picks the range first, so the four characters from U+3000 come up as often as the whole of
      // a large range.
      const auto& [low, high] =
          ranges[std::uniform_int_distribution<std::size_t>(0, std::size(ranges) - 1)(random)];
      swaylet_core::text::append_utf8(name,
                                      std::uniform_int_distribution<char32_t>(low, high)(random));
    }
    const std::string file = sharing::share_image_file_name(name, "wallpaper");
    ASSERT_TRUE(file.starts_with(head)) << name;
    // Checks the kind alone; the full tail is checked further down, once names that cleaned away
    // to nothing are out of the way.
    ASSERT_TRUE(file.ends_with("wallpaper")) << name;
    // Such a name has no middle. Its 19 characters are fewer than head and tail together, 10 + 12,
    // so the length computed below would wrap around and "wallpaper" would be taken for the
    // middle.
    if (file == "Swaylet - wallpaper")
      continue;
    ASSERT_TRUE(file.ends_with(tail)) << name;
    const std::string middle = file.substr(head.size(), file.size() - head.size() - tail.size());
    // A cut inside a character of several bytes would fail here.
    ASSERT_TRUE(swaylet_core::text::is_valid_utf8(middle)) << name;
    EXPECT_LE(swaylet_core::text::count_chars(middle), 40u) << name;
    EXPECT_FALSE(middle.empty()) << name;
    EXPECT_NE(middle.front(), ' ') << name;
    // Only a cut may leave a space at the end.
    EXPECT_FALSE(middle.ends_with(' ') && swaylet_core::text::count_chars(middle) < 40) << name;
    EXPECT_EQ(middle.find("  "), std::string::npos) << name;
    // Unsigned, because as a signed char the bytes of non-ASCII characters would be negative and
    // count as below 0x20.
    for (unsigned char byte : middle) {
      EXPECT_FALSE(byte < 0x20 || byte == 0x7F) << name;
      EXPECT_EQ(std::string_view("<>:\"/\\|?*.").find(static_cast<char>(byte)),
                std::string_view::npos)
          << name;
    }
    // The first and last of the two groups of direction controls, U+202A to U+202E and U+2066 to
    // U+2069.
    for (const char* bidi : {"\xE2\x80\xAA", "\xE2\x80\xAE", "\xE2\x81\xA6", "\xE2\x81\xA9"})
      EXPECT_EQ(middle.find(bidi), std::string::npos) << name;
    // U+0080 and U+009F, the two ends of the second block of control characters.
    EXPECT_EQ(middle.find("\xC2\x80"), std::string::npos);
    EXPECT_EQ(middle.find("\xC2\x9F"), std::string::npos);
    EXPECT_EQ(middle.find("\xC2\xA0"), std::string::npos);  // white space is a plain space
  }
}

TEST(ShareImageFolder, PicturesThenDownloadsThenHome) {
  // Pictures comes first here, whereas a card prefers Downloads. "Swaylet" is added to whichever
  // folder is chosen, and the home folder is used directly, without "Downloads".
  EXPECT_EQ(
      sharing::share_image_folder({fs::path("/x/dl"), fs::path("/x/home"), fs::path("/x/pics")}),
      fs::path("/x/pics/Swaylet"));
  EXPECT_EQ(sharing::share_image_folder({fs::path("/x/dl"), fs::path("/x/home"), std::nullopt}),
            fs::path("/x/dl/Swaylet"));
  EXPECT_EQ(sharing::share_image_folder({std::nullopt, fs::path("/x/home"), std::nullopt}),
            fs::path("/x/home/Swaylet"));
  EXPECT_EQ(sharing::share_image_folder({}), std::nullopt);
}

// Reuses the temporary home of ShareCard but names all three folders, so saves go to Pictures
// unless a test changes `folders`.
class ShareImage : public ShareCard {
 protected:
  void SetUp() override {
    // Has to run first, since it sets `home`, from which the folders are built.
    ShareCard::SetUp();
    // Pictures is named but not created, so the first save has to make it.
    folders = {home / "Downloads", home, home / "Pictures"};
  }
  // Does not exist until something is saved, so tests that put files there beforehand create it
  // themselves.
  fs::path swaylet() const { return home / "Pictures" / "Swaylet"; }
  std::string png_of(std::string_view rest) const { return kPngHead + std::string(rest); }
  // Takes the picture first so that kind and name can be left out. It reads `folders` at each
  // call, so a test can change them between saves.
  std::expected<fs::path, std::string> save(std::string_view png_text,
                                            std::string_view kind = "post",
                                            std::string_view name = "Mango") {
    return sharing::save_share_image(name, kind, png_text, folders);
  }
};

TEST_F(ShareImage, PictureLimitsAndKinds) {
  const std::string prefix(sharing::kPngDataPrefix);
  const std::string picture = png_of("rest of the file");
  const std::string jpeg = "\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01";
  std::string largest = png_of("");
  // Exactly the limit, which here counts decoded bytes and not base64 characters as for a card.
  // One case below adds a single byte and must be refused.
  largest.resize(sharing::kShareImageMaxBytes, 'x');
  struct Case {
    std::string kind;
    std::string png;
    std::optional<std::string> error;
  };
  // Unlike a card, a share picture may come without the prefix. The head alone is enough to pass,
  // while seven of its eight bytes are not.
  const Case cases[] = {
      {"post", base64_of(picture), std::nullopt},
      {"sticker", prefix + base64_of(picture), std::nullopt},
      {"wallpaper", prefix + prefix + base64_of(picture), std::nullopt},
      {"post", base64_of(kPngHead), std::nullopt},
      {"post", base64_of(largest), std::nullopt},
      {"post", base64_of(largest + "x"), "The picture couldn't be saved."},
      {"post", base64_of(kPngHead.substr(0, 7)), "The picture couldn't be saved."},
      {"post", base64_of(jpeg), "The picture couldn't be saved."},
      {"post", prefix + "%%%%", "The picture couldn't be saved."},
      {"post", "data:image/jpeg;base64," + base64_of(picture), "The picture couldn't be saved."},
      // The kind is judged before the picture is looked at.
      {"Sticker", "not base64 at all", "Unknown kind of picture."},
      {"", base64_of(picture), "Unknown kind of picture."},
  };
  int saved_count = 0;
  for (const Case& c : cases) {
    auto saved = save(c.png, c.kind);
    if (c.error) {
      ASSERT_FALSE(saved.has_value()) << c.kind << " " << c.png.substr(0, 40);
      EXPECT_EQ(saved.error(), *c.error);
    } else {
      ASSERT_TRUE(saved.has_value()) << c.kind << " " << saved.error();
      ++saved_count;
      EXPECT_EQ(saved->parent_path(), swaylet());
    }
  }
  // Five cases succeed, so five files must be there; a refused picture leaves nothing behind.
  EXPECT_EQ(names_in(swaylet()).size(), static_cast<std::size_t>(saved_count));
  EXPECT_EQ(read_text(swaylet() / "Swaylet - Mango - sticker.png"), picture);
  // Numbers run separately for each kind. The third "post" that succeeds is the largest picture,
  // hence (3).
  EXPECT_EQ(read_text(swaylet() / "Swaylet - Mango - post (3).png"), largest);
}

TEST_F(ShareImage, SavesAreNumberedUpTo999ThenRefused) {
  std::vector<std::string> names;
  for (std::string_view content : {"one", "two", "three"}) {
    auto saved = save(base64_of(png_of(content)));
    ASSERT_TRUE(saved.has_value()) << saved.error();
    names.push_back(saved->filename().string());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Swaylet - Mango - post.png",
                                             "Swaylet - Mango - post (2).png",
                                             "Swaylet - Mango - post (3).png"}));
  EXPECT_EQ(read_text(swaylet() / names[0]), png_of("one"));
  // Writes the remaining 996 files directly; with the three saved above, all the names from 1 to
  // 999 are taken.
  for (int n = 4; n <= 999; ++n)
    std::ofstream(swaylet() / sharing::numbered_share_name("Swaylet - Mango - post", n)) << n;
  EXPECT_EQ(sharing::unique_share_path(swaylet(), "Swaylet - Mango - post"), std::nullopt);
  auto full = save(base64_of(png_of("four")));
  ASSERT_FALSE(full.has_value());
  // The reason is the system's text for a name already in use, the failure of the last try.
  EXPECT_EQ(full.error(), "Couldn't save the picture: File exists");
  // Still holds the number written by the loop, so the last name was not overwritten.
  EXPECT_EQ(read_text(swaylet() / "Swaylet - Mango - post (999).png"), "999");
  EXPECT_EQ(names_in(swaylet()).size(), 999u);  // no temporary sibling left
}

TEST_F(ShareImage, ADanglingLinkIsNeitherReplacedNorWrittenThrough) {
  fs::create_directories(swaylet());
  const fs::path link = swaylet() / "Swaylet - Mango - post.png";
  // The target does not exist. A check that follows links would call this name free, and an
  // ordinary write would then create elsewhere.png.
  fs::create_symlink(home / "elsewhere.png", link);
  EXPECT_EQ(sharing::unique_share_path(swaylet(), "Swaylet - Mango - post"),
            swaylet() / "Swaylet - Mango - post (2).png");
  auto saved = save(base64_of(png_of("x")));
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_EQ(saved->filename(), "Swaylet - Mango - post (2).png");
  // The move itself refuses the link's name even when asked for it.
  auto written = sharing::write_new_file(
      swaylet(),
      [](int attempt) { return sharing::numbered_share_name("Swaylet - Mango - post", attempt); },
      swaylet_core::crypto::as_bytes(std::string_view("y")), 1);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), std::errc::file_exists);
  // Asks about the link itself; following it would only report the missing target.
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
  EXPECT_FALSE(fs::exists(home / "elsewhere.png"));
}

TEST_F(ShareImage, ANameTakenBetweenTwoTriesIsLeftAlone) {
  fs::create_directories(swaylet());
  const std::string base = "Swaylet - Mango - post";
  // Another program makes each name just before it is tried, up to the third.
  auto written = sharing::write_new_file(
      swaylet(),
      [&](int attempt) {
        const std::string name = sharing::numbered_share_name(base, attempt);
        if (attempt < 3)
          std::ofstream(swaylet() / name) << "theirs " << attempt;
        return name;
      },
      swaylet_core::crypto::as_bytes(std::string_view("mine")));
  ASSERT_TRUE(written.has_value()) << written.error().message();
  EXPECT_EQ(written->filename(), base + " (3).png");
  EXPECT_EQ(read_text(*written), "mine");
  EXPECT_EQ(read_text(swaylet() / (base + ".png")), "theirs 1");
  EXPECT_EQ(read_text(swaylet() / (base + " (2).png")), "theirs 2");
  // Two files of the other program and ours; a leftover temporary would be a fourth.
  EXPECT_EQ(names_in(swaylet()).size(), 3u);
}

TEST_F(ShareImage, SavedPicturesFollowTheFileCreationMask) {
  // Expected are 0644, 0640 and 0664. A file still carrying the 0600 of a private temporary would
  // fail under all three.
  for (const ::mode_t mask : {0022, 0027, 0002}) {
    // The mask belongs to the whole process, so the old one is put back before the first assertion
    // that could leave the loop.
    const ::mode_t before = ::umask(mask);
    auto image = save(base64_of(png_of("p")));
    auto card = sharing::save_share_card(
        std::string(sharing::kPngDataPrefix) + base64_of(png_of("c")), folders, kNow);
    ::umask(before);
    ASSERT_TRUE(image.has_value()) << image.error();
    ASSERT_TRUE(card.has_value()) << card.error();
    for (const fs::path& saved : {*image, *card}) {
      const auto permissions = static_cast<::mode_t>(fs::status(saved).permissions());
      EXPECT_EQ(permissions, 0666 & ~mask) << saved << " under " << std::oct << mask;
    }
  }
}

// A file system refusing both ways of moving a file without replacing one,
// as CIFS and some FUSE file systems do.
sharing::NoReplaceMoves neither_rename_nor_link(int* asked) {
  return {[asked](const fs::path&, const fs::path&) {
            ++*asked;
            return EINVAL;
          },
          [asked](const fs::path&, const fs::path&) {
            ++*asked;
            return EPERM;
          }};
}

TEST_F(ShareImage, WithoutNoReplaceRenameOrLinksTheNameIsCreatedAfresh) {
  fs::create_directories(swaylet());
  const std::string base = "Swaylet - Mango - post";
  // Names 1 and 2 are taken in different ways, by a file and by a dangling link, so the third is
  // the first one free.
  std::ofstream(swaylet() / (base + ".png")) << "theirs";
  fs::create_symlink(home / "elsewhere.png", swaylet() / (base + " (2).png"));
  int asked = 0;
  const std::string mine = png_of("mine");
  auto written = sharing::write_new_file(
      swaylet(), [&](int attempt) { return sharing::numbered_share_name(base, attempt); },
      swaylet_core::crypto::as_bytes(std::string_view(mine)), 999, neither_rename_nor_link(&asked));
  ASSERT_TRUE(written.has_value()) << written.error().message();
  // Shows that the refusing functions were really used, and so that the file got its name in some
  // other way.
  EXPECT_GT(asked, 0);
  // The taken name and the link are passed over, neither replaced nor written through.
  EXPECT_EQ(written->filename(), base + " (3).png");
  EXPECT_EQ(read_text(*written), mine);
  EXPECT_EQ(read_text(swaylet() / (base + ".png")), "theirs");
  EXPECT_FALSE(fs::exists(home / "elsewhere.png"));
  // Nothing else is left: no temporary.
  EXPECT_EQ(names_in(swaylet()).size(), 3u);

  // The same taken name comes back on both tries, so the attempts run out and the error is again
  // that the file exists.
  auto none_free = sharing::write_new_file(
      swaylet(), [&](int) { return base + ".png"; },
      swaylet_core::crypto::as_bytes(std::string_view(mine)), 2, neither_rename_nor_link(&asked));
  ASSERT_FALSE(none_free.has_value());
  EXPECT_EQ(none_free.error(), std::errc::file_exists);
  EXPECT_EQ(names_in(swaylet()).size(), 3u);
}

TEST_F(ShareImage, FolderFallbacksAndFailures) {
  const std::string picture = base64_of(png_of("p"));
  // Pictures is named but does not exist yet: it is made with its folder.
  auto to_pictures = save(picture);
  ASSERT_TRUE(to_pictures.has_value()) << to_pictures.error();
  EXPECT_EQ(to_pictures->parent_path(), home / "Pictures" / "Swaylet");
  // With Pictures unset, the next choice is Downloads, again with a Swaylet folder inside.
  folders.pictures.reset();
  auto to_downloads = save(picture);
  ASSERT_TRUE(to_downloads.has_value());
  EXPECT_EQ(to_downloads->parent_path(), home / "Downloads" / "Swaylet");
  // Clears the other folders too, so that further down the blocked path is the only candidate.
  folders = {};
  auto nowhere = save(picture);
  ASSERT_FALSE(nowhere.has_value());
  EXPECT_EQ(nowhere.error(), "Couldn't find your Pictures folder.");
  // A file where the folder should be.
  std::ofstream(home / "blocked") << "file";
  folders.pictures = home / "blocked";
  auto blocked = save(picture);
  ASSERT_FALSE(blocked.has_value());
  // The path leads through a plain file, so the folder can't be made; this has its own text, apart
  // from failures to write the picture.
  EXPECT_EQ(blocked.error(), "Couldn't make the Swaylet folder: Not a directory");
}

TEST_F(ShareImage, AFolderThatRefusesWritingSavesNothing) {
  // sysfs takes no new files, from root neither.
  fs::create_directories(home / "Pictures");
  // The Swaylet folder is already there as a link, so making it succeeds and the failure comes
  // from the write. TearDown removes the link only, as remove_all does not follow links.
  fs::create_directory_symlink("/sys", swaylet());
  auto saved = save(base64_of(png_of("p")));
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error(), "Couldn't save the picture: Permission denied");
  // Just the link: nothing was saved next to it either.
  EXPECT_EQ(names_in(home / "Pictures"), std::vector<std::string>{"Swaylet"});
}

// Runs the command with a fake desktop that records which files it was asked to show.
class ShareImageCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    app = std::make_unique<swaylet_desktop::controller::App>(
        overlay, desktop, swaylet_desktop::CharmSource{}, home.options);
  }
  // Sends the bare PNG head as the picture, the smallest one that is accepted, so only the kind
  // decides between success and refusal.
  swaylet_desktop::commands::Reply call(std::string_view kind) {
    namespace json = swaylet_core::json;
    return swaylet_desktop::commands::invoke(
        *app, "save_share_image",
        json::Object{{"name", {}, "Mango"},
                     {"kind", {}, std::string(kind)},
                     {"png", {}, std::string(sharing::kPngDataPrefix) + base64_of(kPngHead)}});
  }

  test_support::TestHome home{"share-image"};
  test_support::FakeOverlay overlay;
  test_support::FakeDesktop desktop;
  std::unique_ptr<swaylet_desktop::controller::App> app;
};

TEST_F(ShareImageCommand, AnswersTheFolderAndShowsTheFileWithLinksResolved) {
  // The pictures folder is a link, as some users keep it on another disk.
  fs::create_directories(home.path / "disk" / "Photos");
  fs::create_symlink(home.path / "disk" / "Photos", home.path / "Pictures");
  auto reply = call("post");
  ASSERT_TRUE(reply.has_value()) << reply.error();
  // The reply names the folder by the path the user knows, through the link, while the file
  // manager gets the resolved path checked below.
  EXPECT_EQ(reply->as_string(), (home.path / "Pictures" / "Swaylet").string());
  ASSERT_EQ(desktop.revealed.size(), 1u);
  // The home is resolved as well, because the temporary folder may itself lie behind a link.
  EXPECT_EQ(desktop.revealed[0], fs::canonical(home.path) / "disk" / "Photos" / "Swaylet" /
                                     "Swaylet - Mango - post.png");
  // A failing file manager changes nothing for the user: the picture is saved.
  desktop.refuse_reveal = "no file manager";
  auto again = call("post");
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_EQ(again->as_string(), (home.path / "Pictures" / "Swaylet").string());
  // The fake records a request even when it refuses, so the second save did ask for its file to be
  // shown.
  EXPECT_EQ(desktop.revealed.size(), 2u);
  EXPECT_TRUE(fs::exists(home.path / "Pictures" / "Swaylet" / "Swaylet - Mango - post (2).png"));
  auto refused = call("gif");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "Unknown kind of picture.");
  // Unchanged, since a refused kind saves nothing that could be shown.
  EXPECT_EQ(desktop.revealed.size(), 2u);
}

}  // namespace
