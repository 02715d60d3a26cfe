// The photo charm commands against the recording overlay and desktop, in a
// home of the test's own: making a charm from the page's picture, reading
// and changing its options, the "create" switch, the sound preview, and
// the faults each step must not leave behind.

#include "photo/photo_charms.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <deque>
#include <fstream>

#include "app_fakes.hpp"
#include "charm/own_charms.hpp"
#include "commands.hpp"
#include "controller.hpp"
#include "controller_fixture.hpp"
#include "png_fixture.hpp"
#include "swaylet_core/builtin.hpp"
#include "swaylet_core/crypto.hpp"
#include "swaylet_core/features.hpp"

namespace {

namespace fs = std::filesystem;
namespace builtin = swaylet_core::builtin;
namespace commands = swaylet_desktop::commands;
namespace controller = swaylet_desktop::controller;
namespace json = swaylet_core::json;
namespace photo = swaylet_core::photo;
namespace photo_charms = swaylet_desktop::photo_charms;
using png_fixture::Bytes;
using test_support::read_file;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::string_view kPrefix = "data:image/png;base64,";
// The spaces around the name are there to be trimmed: the stored name is expected to be "My cat".
// No "attach" is given, so an update with these options keeps the cord point.
constexpr std::string_view kOptions =
    R"({"name": " My cat ", "effect": "sparkle", "sound": "chime.wav", "size": "medium",
        "color": "#8C6A3F"})";

std::string base64(const Bytes& bytes) {
  return swaylet_core::crypto::base64_encode(bytes);
}

// A text that does not parse fails the test but still yields a null value, so the helper can be
// used inside expressions.
json::Value parsed(std::string_view text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value) << text;
  return value ? *value : json::Value();
}

// Lists the own charms registered in memory, as opposed to folders(), which lists what is on disk.
// Tests check both, because a creation has to succeed or be undone in the two places together.
std::vector<std::string> own_ids() {
  std::vector<std::string> ids;
  for (const auto& entry : builtin::all_charms()) {
    if (entry.id.starts_with(builtin::kOwnPrefix))
      ids.push_back(entry.id);
  }
  return ids;
}

// Each test gets a fresh home, overlay, desktop and app, and drives the commands by name through
// commands::invoke. The charm registry and the feature switches outlive the fixture, so TearDown
// has to clean them.
class PhotoCharmsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each call takes one queued value and writes it with the lowest byte last, so 0x0123456789 in
    // five bytes reads 01 23 45 67 89 and gives the id "own-0123456789". An empty queue reports
    // failure, which stands for a random source that does not work. The lambda reads the member
    // through this, so a test can refill the queue after the app is built.
    home.options.random_fill = [this](std::span<std::uint8_t> out) {
      if (random_draws.empty())
        return false;
      std::uint64_t value = random_draws.front();
      random_draws.pop_front();
      for (std::size_t i = 0; i < out.size(); ++i)
        out[out.size() - 1 - i] = static_cast<std::uint8_t>(value >> (8 * i));
      return true;
    };
    app = std::make_unique<controller::App>(overlay, desktop, swaylet_desktop::builtin_charms(),
                                            home.options);
    auto ready = controller::setup(*app);
    ASSERT_TRUE(ready) << ready.error();
    // Setup makes calls and events of its own; dropping them here means that what a test finds
    // came from its own commands.
    overlay.calls.clear();
    desktop.events.clear();
  }
  // The app goes first, while the fakes it was built on still exist. own_ids() returns copies, so
  // forgetting charms inside the loop does not disturb the iteration. The empty feature set undoes
  // a switch that a test turned off.
  void TearDown() override {
    app.reset();
    for (const std::string& id : own_ids())
      builtin::forget_own(id);
    swaylet_core::features::set_from({});
  }

  commands::Reply call(std::string_view name, const json::Value& args) {
    return commands::invoke(*app, name, args);
  }
  // Sends the picture text exactly as given, so tests can pass bad prefixes and broken Base64;
  // make_png is the well-formed route.
  commands::Reply make(std::string_view picture, std::string_view options = kOptions) {
    return call("make_photo_charm",
                json::Object{{"png", {}, picture}, {"options", {}, parsed(options)}});
  }
  commands::Reply make_png(const Bytes& png) { return make(std::string(kPrefix) + base64(png)); }
  // An unexpected success fails the test and prints the answer; the empty string returned then
  // also fails the caller's comparison.
  std::string refusal(const commands::Reply& reply) {
    EXPECT_FALSE(reply) << "answered " << (reply ? json::write_compact(*reply) : "");
    return reply ? "" : reply.error();
  }
  fs::path own() const { return home.options.paths.own_charms; }
  // With the error code, a folder that does not exist yet gives an empty list instead of an
  // exception. Plain files are listed too, so a stray temporary would show up. The order is
  // whatever the file system gives, so a test expecting several names must sort them.
  std::vector<std::string> folders() const {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(own(), ignored))
      names.push_back(entry.path().filename().string());
    return names;
  }
  // Reads the charm id under the app's state lock and gives an empty string when no charm hangs.
  std::string hanging() {
    return app->shared().with_state([](controller::AppState& s) { return s.charm.value_or(""); });
  }

  test_support::TestHome home{"photo-charms"};
  test_support::FakeOverlay overlay;
  test_support::FakeDesktop desktop;
  // One draw is enough for one charm. A test that makes another under a known id must refill the
  // queue, or the random source fails on the next draw.
  std::deque<std::uint64_t> random_draws{0x0123456789};
  std::unique_ptr<controller::App> app;
  const Bytes png = png_fixture::flat_png(6, 4, {200, 40, 90});
};

// ---- make ------------------------------------------------------------------------

TEST_F(PhotoCharmsTest, MakeWritesRegistersAndHangsTheCharm) {
  auto id = make_png(png);
  ASSERT_TRUE(id) << id.error();
  // The length is 4 for "own-" plus 10 hex digits, two for each of the five random bytes.
  EXPECT_EQ(id->as_string(), "own-0123456789");
  EXPECT_EQ(id->as_string().size(), 14u);

  const fs::path folder = own() / "own-0123456789";
  EXPECT_EQ(read_file(folder / "artwork.png"), png_fixture::text(png));
  // The expected manifest is built from the trimmed name and no cord point, then compared with the
  // file byte for byte and with the registered charm as a value.
  auto expected = photo::manifest("own-0123456789",
                                  {"My cat", "sparkle", "chime.wav", "medium", "#8C6A3F", {}});
  ASSERT_TRUE(expected);
  EXPECT_EQ(read_file(folder / "manifest.json"), expected->to_json());
  EXPECT_EQ(folders(), std::vector<std::string>{"own-0123456789"});  // no temporary left

  auto loaded = builtin::load_charm("own-0123456789");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->manifest, *expected);
  EXPECT_EQ(hanging(), "own-0123456789");
  // The hang was posted: the overlay shows it and the views were told.
  EXPECT_THAT(overlay.calls, Contains("set_charm own-0123456789"));
  EXPECT_THAT(desktop.event_names(), Contains("charms-changed"));

  // After a restart the scan of the own-charms folder brings it back.
  builtin::forget_own("own-0123456789");
  // forget_own leaves the folder alone, so the load below succeeds only if the scan read the charm
  // from disk and registered it.
  swaylet_desktop::own_charms::register_all(own());
  EXPECT_TRUE(builtin::load_charm("own-0123456789"));
}

// Two refusals tell the stages apart: text that is not Base64 gets the short message, while bytes
// that decode but are no usable PNG also get "Try another one."
TEST_F(PhotoCharmsTest, PictureTextsAndTheirRefusals) {
  const std::string b64 = base64(png);
  struct Case {
    const char* name;
    std::string picture;
    std::string refusal;  // empty: made
  };
  const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F',  0,
                      1,    1,    0,    0,    1, 0,    1,   0,   0,   0xFF, 0xD9};
  // A PNG ends with a 12-byte IEND chunk, so dropping 20 bytes also cuts into the chunk before it.
  // The signature and header stay whole, which means a check of the start alone would accept this
  // picture.
  Bytes truncated = png;
  truncated.resize(png.size() - 20);
  // The "*" replaces the first character instead of being added, so the length stays right and
  // only the character can be at issue. Leaving one character off breaks the length instead, as
  // padded Base64 comes in groups of four.
  const Case cases[] = {
      {"prefix twice", std::string(kPrefix) + std::string(kPrefix) + b64, ""},
      {"bare Base64", b64, ""},
      {"a character outside Base64", std::string(kPrefix) + "*" + b64.substr(1),
       "The picture couldn't be used."},
      {"a character short", std::string(kPrefix) + b64.substr(0, b64.size() - 1),
       "The picture couldn't be used."},
      {"a JPEG behind the prefix", std::string(kPrefix) + base64(jpeg),
       "The picture couldn't be used. Try another one."},
      {"seven bytes of the signature", base64(Bytes(png.begin(), png.begin() + 7)),
       "The picture couldn't be used. Try another one."},
      {"a truncated PNG", base64(truncated), "The picture couldn't be used. Try another one."},
      {"a header claiming 100000 x 100000", base64(png_fixture::claiming(png, 100000, 100000)),
       "The picture couldn't be used. Try another one."},
  };
  for (const Case& c : cases) {
    // Every case starts from the same draw, so a refusal cannot come from a lack of random bytes.
    random_draws = {0x0123456789};
    auto reply = make(c.picture);
    if (c.refusal.empty()) {
      ASSERT_TRUE(reply) << c.name << ": " << reply.error();
      // A charm that was made is taken out of both the registry and the disk; otherwise its id
      // would count as taken in the next case and the checks below would find it.
      builtin::forget_own(reply->as_string());
      fs::remove_all(own() / reply->as_string());
    } else {
      EXPECT_EQ(refusal(reply), c.refusal) << c.name;
    }
    EXPECT_TRUE(folders().empty()) << c.name;
    EXPECT_TRUE(own_ids().empty()) << c.name;
  }
}

TEST_F(PhotoCharmsTest, PicturesUpToThreeMebibytes) {
  // 3 x 1024 x 1024 = 3,145,728 bytes is the largest picture accepted; one byte more is refused.
  // The limit applies to the decoded bytes, not to the longer Base64 text.
  const Bytes largest = png_fixture::png_of_size(3'145'728);
  ASSERT_EQ(largest.size(), 3'145'728u);
  auto made = make_png(largest);
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(fs::file_size(own() / made->as_string() / "artwork.png"), 3'145'728u);

  random_draws = {0x1111111111};
  EXPECT_EQ(refusal(make_png(png_fixture::png_of_size(3'145'729))),
            "The picture couldn't be used. Try another one.");
  // The one folder is that of the first charm, so the refused picture left nothing on disk.
  EXPECT_EQ(folders().size(), 1u);
}

TEST_F(PhotoCharmsTest, SixtyOwnCharmsAtMost) {
  // These 59 charms are registered in memory without folders, which shows that the limit counts
  // registered charms and not folders. Their ids start at own-a000000000, clear of the ids drawn
  // below.
  for (int i = 0; i < 59; ++i) {
    const std::string id = fmt::format("own-{:010x}", 0xa000000000 + i);
    auto manifest = photo::manifest(id, {"Mine", "hop", "none", "small", "#000000", {}});
    ASSERT_TRUE(manifest);
    const std::string text = manifest->to_json();
    ASSERT_TRUE(builtin::register_own(
        {{"artwork.png", png}, {"manifest.json", Bytes(text.begin(), text.end())}}));
  }
  auto made = make_png(png);
  ASSERT_TRUE(made) << made.error();  // the 60th
  EXPECT_EQ(own_ids().size(), 60u);

  // A fresh draw leaves the count as the only reason to refuse.
  random_draws = {0x2222222222};
  EXPECT_EQ(refusal(make_png(png)), "You can keep up to 60 of your own charms. Delete one first.");
  // The 60th charm is the only one with a folder, and the refused 61st added none.
  EXPECT_EQ(folders(), std::vector<std::string>{made->as_string()});
}

TEST_F(PhotoCharmsTest, OptionsAreReadAndJudgedBeforeAnythingIsWritten) {
  // Options with missing keys are refused with a message that names the argument, unlike the
  // complete ones below, which get a sentence for the user.
  EXPECT_THAT(refusal(make(base64(png), R"({"name": "a", "effect": "hop"})")),
              HasSubstr("`options`"));
  EXPECT_EQ(refusal(make(base64(png), R"({"name": " ", "effect": "hop", "sound": "none",
                                          "size": "small", "color": "#000000"})")),
            "Give your charm a name.");
  // Effect names are matched with their case, so "Hop" is not "hop".
  EXPECT_EQ(refusal(make(base64(png), R"({"name": "a", "effect": "Hop", "sound": "none",
                                          "size": "small", "color": "#000000"})")),
            "Choose what it does when tapped.");
  EXPECT_TRUE(folders().empty());
}

// Mend: an id that names an existing own charm draws again instead of
// writing into that charm's folder.
TEST_F(PhotoCharmsTest, ATakenIdDrawsAgain) {
  fs::create_directories(own() / "own-0123456789");
  std::ofstream(own() / "own-0123456789" / "manifest.json") << "someone else's";
  // The taken id comes up twice before a free one, so a single retry would not be enough.
  random_draws = {0x0123456789, 0x0123456789, 0xabcdef0123};
  auto made = make_png(png);
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(made->as_string(), "own-abcdef0123");
  EXPECT_EQ(read_file(own() / "own-0123456789" / "manifest.json"), "someone else's");

  // A registered own charm without a folder is taken too.
  auto manifest =
      photo::manifest("own-5555555555", {"Mine", "hop", "none", "small", "#000000", {}});
  const std::string text = manifest->to_json();
  // This id exists in the registry alone, so looking for a folder on disk would not find it taken.
  ASSERT_TRUE(builtin::register_own(
      {{"artwork.png", png}, {"manifest.json", Bytes(text.begin(), text.end())}}));
  random_draws = {0x5555555555, 0x6666666666};
  made = make_png(png);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->as_string(), "own-6666666666");
}

// With no draws queued, random_fill returns false each time. Making a charm must still work, and
// two in a row must get different ids of the usual shape, since a fixed fallback would collide on
// the second.
TEST_F(PhotoCharmsTest, AFailingRandomSourceStillGivesAFreshId) {
  random_draws.clear();
  auto first = make_png(png);
  auto second = make_png(png);
  ASSERT_TRUE(first && second);
  EXPECT_THAT(first->as_string(), ::testing::MatchesRegex("own-[0-9a-f]{10}"));
  EXPECT_NE(first->as_string(), second->as_string());
  EXPECT_EQ(folders().size(), 2u);
}

// Mend: a write that fails after the folder was made leaves no half-made
// charm behind.
TEST_F(PhotoCharmsTest, ASecondWriteFailingRemovesTheFolder) {
  // Files may grow to a little more than the picture: "artwork.png" is
  // written, the longer "manifest.json" is not.
  ASSERT_LT(png.size(), 300u);
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the write
  // fail with EFBIG, which the command can report.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Only the soft limit is lowered, because a process without privileges cannot raise a lowered
  // hard limit again.
  small.rlim_cur = 300;
  ::setrlimit(RLIMIT_FSIZE, &small);
  auto reply = make_png(png);
  ::setrlimit(RLIMIT_FSIZE, &old);
  // Limit and handler are restored before the first check, so that the test's own output is not
  // held to 300 bytes.
  std::signal(SIGXFSZ, old_handler);

  EXPECT_THAT(refusal(reply), HasSubstr("large"));  // the system's text for EFBIG
  EXPECT_TRUE(folders().empty());
  EXPECT_TRUE(own_ids().empty());
  // The charm hung at setup is still there, so a failed creation does not change what hangs.
  EXPECT_EQ(hanging(), "lucky-star");
}

// Each flush names what it flushed and whether the file it is about had
// taken its name yet.
TEST_F(PhotoCharmsTest, EachFileIsFlushedBeforeItsRenameAndItsFoldersAfter) {
  std::vector<std::string> flushed;
  // The hook is replaced on the running app. It notes the state of the folder at the moment of
  // each flush, then does the real fsync and hands back its result so the command goes on as
  // usual.
  app->options.flush_to_disk = [&](int fd) {
    // On Linux the link /proc/self/fd/N gives the path behind a descriptor, for folders as well as
    // files.
    const fs::path what = fs::read_symlink(fs::path("/proc/self/fd") / std::to_string(fd));
    const fs::path folder = own() / "own-0123456789";
    flushed.push_back(fs::relative(what, own()).string() + " artwork " +
                      (fs::exists(folder / "artwork.png") ? "in place" : "absent") + ", manifest " +
                      (fs::exists(folder / "manifest.json") ? "in place" : "absent"));
    return ::fsync(fd);
  };
  auto id = make_png(png);
  ASSERT_TRUE(id) << id.error();
  // Each file is flushed under its temporary name, so the final name cannot point at data that was
  // not yet written out. The folder is flushed after each rename to make the new name last. The
  // "." is the own-charms folder itself, flushed at the end because it gained an entry for the new
  // charm.
  EXPECT_EQ(flushed, (std::vector<std::string>{
                         "own-0123456789/artwork.download artwork absent, manifest absent",
                         "own-0123456789 artwork in place, manifest absent",
                         "own-0123456789/manifest.download artwork in place, manifest absent",
                         "own-0123456789 artwork in place, manifest in place",
                         ". artwork in place, manifest in place",
                     }));

  flushed.clear();
  ASSERT_TRUE(call("update_photo_charm",
                   json::Object{{"id", {}, "own-0123456789"}, {"options", {}, parsed(kOptions)}}));
  // An update replaces the manifest alone and adds no folder, so neither the picture nor the
  // own-charms folder is flushed again.
  EXPECT_EQ(flushed, (std::vector<std::string>{
                         "own-0123456789/manifest.download artwork in place, manifest in place",
                         "own-0123456789 artwork in place, manifest in place",
                     }));
}

TEST_F(PhotoCharmsTest, StartUpRemovesWhatInterruptedCreationsLeftAndKeepsEveryCharm) {
  auto made = make_png(png);
  ASSERT_TRUE(made) << made.error();
  const std::string id = made->as_string();
  const auto file = [](const fs::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
  };
  // An update cut short beside a whole charm.
  file(own() / id / "manifest.download", "{\"id\": \"own-");
  // Cut short after the folder, in the picture, before and in the manifest.
  fs::create_directory(own() / "own-0000000001");
  fs::create_directory(own() / "own-0000000002");
  // The first 40 bytes of the picture stand for a download that stopped midway.
  file(own() / "own-0000000002" / "artwork.download", png_fixture::text(png).substr(0, 40));
  fs::create_directory(own() / "own-0000000003");
  file(own() / "own-0000000003" / "artwork.png", png_fixture::text(png));
  fs::create_directory(own() / "own-0000000004");
  file(own() / "own-0000000004" / "artwork.png", png_fixture::text(png));
  file(own() / "own-0000000004" / "manifest.json", "");
  // Not what a creation leaves: a manifest that is JSON but no charm's, a
  // folder that is not named as an own charm, a link to a folder elsewhere.
  fs::create_directory(own() / "own-0000000005");
  file(own() / "own-0000000005" / "manifest.json", R"({"id": "own-0000000005"})");
  fs::create_directory(own() / "notes");
  const fs::path elsewhere = home.path / "elsewhere";
  fs::create_directory(elsewhere);
  // In a real own-charm folder a lone artwork.download marks a creation cut short, as in
  // own-0000000002. Behind a link it must survive, since it belongs to a folder elsewhere.
  file(elsewhere / "artwork.download", "theirs");
  fs::create_directory_symlink(elsewhere, own() / "own-0000000006");

  // The whole charm is forgotten first, so that finding it again at the end proves the scan
  // registered it as well as kept it.
  builtin::forget_own(id);
  ::testing::internal::CaptureStderr();
  swaylet_desktop::own_charms::register_all(own());
  const std::string said = ::testing::internal::GetCapturedStderr();

  std::vector<std::string> left = folders();
  std::sort(left.begin(), left.end());
  // Folders with no manifest or an empty one are gone. The one whose manifest parses as JSON stays
  // although it describes no charm, as it may hold something a person wrote.
  EXPECT_EQ(left, (std::vector<std::string>{"notes", "own-0000000005", "own-0000000006", id}));
  std::vector<std::string> in_charm;
  for (const auto& entry : fs::directory_iterator(own() / id))
    in_charm.push_back(entry.path().filename().string());
  std::sort(in_charm.begin(), in_charm.end());
  // The leftover manifest.download was removed from inside the charm, and the picture and manifest
  // beside it were kept.
  EXPECT_EQ(in_charm, (std::vector<std::string>{"artwork.png", "manifest.json"}));
  EXPECT_TRUE(builtin::load_charm(id));
  EXPECT_EQ(read_file(elsewhere / "artwork.download"), "theirs");
  for (const char* gone : {"own-0000000001", "own-0000000002", "own-0000000003", "own-0000000004"})
    EXPECT_THAT(said, HasSubstr((own() / gone).string() + ", left by an interrupted creation"));
}

TEST_F(PhotoCharmsTest, CreateSwitchedOffRefusesBothChanges) {
  auto made = make_png(png);
  ASSERT_TRUE(made);
  const std::string manifest = read_file(own() / made->as_string() / "manifest.json");
  // The charm was made while the switch was still on, so there is something to update and read
  // once it is off.
  swaylet_core::features::set_from({{"create", json::Value(false)}});

  random_draws = {0x7777777777};
  EXPECT_EQ(refusal(make_png(png)), "Create with AI is switched off for now.");
  // A picture that does not decode is refused as such even then.
  EXPECT_EQ(refusal(make("*")), "The picture couldn't be used.");
  EXPECT_EQ(refusal(call("update_photo_charm", json::Object{{"id", {}, made->as_string()},
                                                            {"options", {}, parsed(kOptions)}})),
            "Create with AI is switched off for now.");
  EXPECT_EQ(folders().size(), 1u);
  EXPECT_EQ(read_file(own() / made->as_string() / "manifest.json"), manifest);
  // Reading the options needs no switch.
  EXPECT_TRUE(call("photo_charm_options", json::Object{{"id", {}, made->as_string()}}));
}

// ---- options and update -------------------------------------------------------------

TEST_F(PhotoCharmsTest, OptionsOfAMadeCharm) {
  auto made = make(base64(png), R"({"name": " My cat ", "effect": "spin", "sound": "none",
                                    "size": "large", "color": "#abcdef", "attach": [0.5, 0.1]})");
  ASSERT_TRUE(made);
  auto options = call("photo_charm_options", json::Object{{"id", {}, made->as_string()}});
  ASSERT_TRUE(options) << options.error();
  // The answer has the trimmed name and a fixed key order. The cord point is kept as floats, and
  // 0.1f widened to a double would print as 0.10000000149011612, so the expected 0.1 also pins how
  // the number is written.
  EXPECT_EQ(json::write_compact(*options),
            R"({"name":"My cat","effect":"spin","sound":"none","size":"large","color":"#abcdef",)"
            R"("attach":[0.5,0.1]})");
}

TEST_F(PhotoCharmsTest, OptionsRefusals) {
  // This manifest describes an own charm but carries no photo options, so it gets past the id
  // check and is refused for its kind.
  fs::create_directories(own() / "own-saying");
  std::ofstream(own() / "own-saying" / "manifest.json")
      << R"({"schemaVersion": 1, "id": "own-saying", "name": "S", "description": "",
            "origin": "", "artwork": {"kind": "png", "path": "artwork.png"}, "size": 40,
            "category": "own"})";
  fs::create_directories(own() / "own-broken");
  std::ofstream(own() / "own-broken" / "manifest.json") << "{";
  struct Case {
    // A std::string can hold the zero byte in one of the ids. The explicit length 7 is needed
    // there: read as a C string it would end at "own-a", which is a well-formed id.
    std::string id;
    std::string refusal;
  };
  // Badly shaped ids get the first message and not "isn't on this computer", so they are judged by
  // their characters before a folder is looked for. "own-gone" has a good shape and fails only on
  // the lookup.
  const Case cases[] = {
      {"lucky-star", "Only your own photo charms can be changed."},
      {"own-a.b", "Only your own photo charms can be changed."},
      {"own-a/b", "Only your own photo charms can be changed."},
      {"own-..", "Only your own photo charms can be changed."},
      {"own-", "Only your own photo charms can be changed."},
      {std::string("own-a\0b", 7), "Only your own photo charms can be changed."},
      {"own-a\nb", "Only your own photo charms can be changed."},
      {"own-Cat", "Only your own photo charms can be changed."},
      {"own-saying", "Only photo charms can be changed here."},
      {"own-gone", "This charm isn't on this computer any more."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refusal(call("photo_charm_options", json::Object{{"id", {}, c.id}})), c.refusal)
        << c.id;
  }
  EXPECT_THAT(refusal(call("photo_charm_options", json::Object{{"id", {}, "own-broken"}})),
              HasSubstr("manifest is not valid JSON"));
}

TEST_F(PhotoCharmsTest, UpdateKeepsOrReplacesTheCordPoint) {
  auto made = make(base64(png), R"({"name": "Cat", "effect": "hop", "sound": "none",
                                    "size": "small", "color": "#000000", "attach": [0.5, 0.1]})");
  ASSERT_TRUE(made);
  const std::string id = made->as_string();
  auto update = [&](std::string_view options) {
    return call("update_photo_charm",
                json::Object{{"id", {}, id}, {"options", {}, parsed(options)}});
  };
  // Reads the manifest from disk at each call, so the checks see what the latest update wrote and
  // not a cached copy.
  auto stored = [&] {
    return *swaylet_core::manifest::CharmManifest::from_json(
        read_file(own() / id / "manifest.json"));
  };
  // No "attach" is sent, so the cord point from creation must survive while the other options
  // change.
  auto edited = update(R"({"name": "Cat two", "effect": "celebrate", "sound": "wood.wav",
                           "size": "large", "color": "#ffffff"})");
  ASSERT_TRUE(edited) << edited.error();
  EXPECT_TRUE(edited->is_null());
  EXPECT_EQ(stored().attach, (std::array<float, 2>{0.5f, 0.1f}));
  EXPECT_EQ(photo::options_of(stored()).effect, "celebrate");
  // The registered charm and the file must agree after an update, since the app shows one and
  // reads the other at the next start.
  EXPECT_EQ(builtin::load_charm(id)->manifest, stored());
  EXPECT_EQ(read_file(own() / id / "artwork.png"), png_fixture::text(png));

  ASSERT_TRUE(update(R"({"name": "Cat", "effect": "hop", "sound": "none", "size": "small",
                         "color": "#000000", "attach": [0.25, 0]})"));
  // A coordinate of 0 is a real value and replaces the old one; it must not be taken for a missing
  // cord point.
  EXPECT_EQ(stored().attach, (std::array<float, 2>{0.25f, 0.0f}));

  EXPECT_EQ(refusal(update(R"({"name": "Cat", "effect": "hop", "sound": "none", "size": "tiny",
                               "color": "#000000"})")),
            "Choose a size.");
}

TEST_F(PhotoCharmsTest, UpdateReappliesOnlyTheHangingCharm) {
  auto made = make_png(png);
  ASSERT_TRUE(made);
  const std::string id = made->as_string();
  const json::Value args = json::Object{{"id", {}, id}, {"options", {}, parsed(kOptions)}};

  overlay.calls.clear();
  desktop.events.clear();
  ASSERT_TRUE(call("update_photo_charm", args));
  EXPECT_THAT(overlay.calls, Contains("set_charm " + id));
  EXPECT_THAT(desktop.event_names(), Contains("charms-changed"));

  // With another charm hanging, an update must not bring the edited one back. The records are
  // cleared again after the switch, so only the update's own calls are checked.
  ASSERT_TRUE(call("select_charm", json::Object{{"id", {}, "lucky-star"}}));
  overlay.calls.clear();
  desktop.events.clear();
  ASSERT_TRUE(call("update_photo_charm", args));
  EXPECT_THAT(overlay.calls, Not(Contains("set_charm " + id)));
  // The views are told in both cases, because a list of charms shows the edited one whether or not
  // it hangs.
  EXPECT_THAT(desktop.event_names(), Contains("charms-changed"));
}

// Mend: the new manifest is written through a sibling and a rename; when
// that fails the app goes back to the charm on disk.
TEST_F(PhotoCharmsTest, AManifestThatCannotBeReplacedLeavesTheOldCharm) {
  auto made = make_png(png);
  ASSERT_TRUE(made);
  const std::string id = made->as_string();
  const std::string before = read_file(own() / id / "manifest.json");
  // A folder under the temporary's name makes opening it for writing fail, and the system's error
  // text for that contains "directory".
  fs::create_directories(own() / id / "manifest.download");  // the sibling cannot be written

  auto reply = call(
      "update_photo_charm",
      json::Object{{"id", {}, id}, {"options", {}, parsed(R"({"name": "Other", "effect": "shake",
                                   "sound": "none", "size": "small", "color": "#000000"})")}});
  EXPECT_THAT(refusal(reply), HasSubstr("directory"));
  EXPECT_EQ(read_file(own() / id / "manifest.json"), before);
  // The registry must match the unchanged file, so the new options may not linger in memory after
  // the failed write.
  auto loaded = builtin::load_charm(id);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->manifest.name, "My cat");
  EXPECT_EQ(photo::options_of(loaded->manifest).effect, "sparkle");
}

TEST_F(PhotoCharmsTest, UpdateOfAFolderThatWentAway) {
  auto made = make_png(png);
  ASSERT_TRUE(made);
  // The charm is still registered in memory, so the refusal shows that an update looks at the
  // disk.
  fs::remove_all(own() / made->as_string());
  EXPECT_EQ(refusal(call("update_photo_charm", json::Object{{"id", {}, made->as_string()},
                                                            {"options", {}, parsed(kOptions)}})),
            "This charm isn't on this computer any more.");
}

// ---- sound preview --------------------------------------------------------------------

TEST_F(PhotoCharmsTest, SoundPreview) {
  // Sets the preferences directly in the shared state; the preview reads them at each call, so no
  // restart is needed between cases.
  auto set_sound = [&](bool muted, float volume) {
    app->shared().with_state([&](controller::AppState& s) {
      s.preferences.muted = muted;
      s.preferences.volume = volume;
    });
  };
  auto preview = [&](std::string_view file) {
    return call("sound_preview", json::Object{{"file", {}, file}});
  };
  // "none" is a valid choice for a charm but has no sound file to play. The other names must match
  // a shared sound exactly, with case and extension.
  for (const char* file : {"none", "Chime.wav", "chime", ""})
    EXPECT_EQ(refusal(preview(file)), "Unknown sound.") << file;

  struct Case {
    bool muted;
    float volume;
    double expected;
  };
  // The preview plays at half the preferred volume, so 0.8 gives 0.4 and 1.0 gives 0.5. Muting
  // gives 0 whatever the volume is.
  for (const Case& c : {Case{false, 0.8f, 0.4}, Case{false, 1.0f, 0.5}, Case{true, 1.0f, 0.0},
                        Case{false, 0.0f, 0.0}}) {
    set_sound(c.muted, c.volume);
    auto reply = preview("chime.wav");
    ASSERT_TRUE(reply);
    EXPECT_FLOAT_EQ(static_cast<float>(reply->find("volume")->as_f64()), c.expected);
  }
  for (const builtin::CharmFile& sound : builtin::shared_sounds()) {
    auto reply = preview(sound.name);
    ASSERT_TRUE(reply);
    const std::string& url = reply->find("url")->as_string();
    ASSERT_TRUE(url.starts_with("data:audio/wav;base64,")) << sound.name;
    // The prefix checked above is 22 characters long, so the rest is pure Base64. That check stops
    // the test on a mismatch, which keeps substr from starting past the end of a shorter text.
    auto bytes = swaylet_core::crypto::base64_decode(url.substr(22));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, sound.bytes) << sound.name;
  }
}

}  // namespace
