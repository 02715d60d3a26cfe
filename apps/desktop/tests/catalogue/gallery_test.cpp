// The gallery's commands against registries filled from a small test
// catalogue (tests/data/gallery): its charms, packs, categories, stories,
// countries, banners and newest version.

#include "catalogue/gallery.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <sstream>

#include "app/state_file.hpp"
#include "app_fakes.hpp"
#include "catalog_signing.hpp"
#include "catalogue/news.hpp"
#include "charm/own_charms.hpp"
#include "commands.hpp"
#include "controller.hpp"
#include "integration/menu.hpp"
#include "integration/menu_builder.hpp"
#include "swaylet_core/catalog.hpp"
#include "swaylet_core/crypto.hpp"
#include "swaylet_core/emoji.hpp"

namespace {

namespace fs = std::filesystem;
namespace builtin = swaylet_core::builtin;
namespace catalog = swaylet_core::catalog;
namespace commands = swaylet_desktop::commands;
namespace controller = swaylet_desktop::controller;
namespace gallery = swaylet_desktop::gallery;
namespace json = swaylet_core::json;
namespace news = swaylet_desktop::news;
namespace own_charms = swaylet_desktop::own_charms;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// 2025-06-15 15:06:40 UTC.
constexpr std::int64_t kNow = 1'750'000'000;
// The build has to define SWAYLET_TEST_DATA_DIR. Expected pictures are read from here too, so
// changing a fixture picture does not mean changing a test.
const fs::path kData = fs::path(SWAYLET_TEST_DATA_DIR) / "gallery";

// Reads in binary so that the bytes can be compared with what a data URL holds. A file that cannot
// be opened gives an empty string, not an error.
std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_text(const fs::path& file, std::string_view text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

std::string base64_of(std::string_view text) {
  return swaylet_core::crypto::base64_encode(swaylet_core::crypto::as_bytes(text));
}

// The doubled braces are fmt's way of writing a single one. The id fills both the id and the name,
// so "own-photo" is named "Mine own-photo".
std::string photo_manifest(std::string_view id, std::string_view category = "photo") {
  return fmt::format(R"({{"schemaVersion": 1, "id": "{}", "name": "Mine {}",
      "description": "", "origin": "", "artwork": {{"kind": "png", "path": "artwork.png"}},
      "size": 40, "category": "{}"}})",
                     id, id, category);
}

// An own photo charm's folder as the photo page writes it.
void write_own_charm(const fs::path& folder, std::string_view id,
                     std::string_view category = "photo") {
  // The folder's name and the id in the manifest are separate arguments, because some tests need
  // them to differ. The artwork is a PNG signature followed by plain text: enough for a charm that
  // is stored and handed on, though not a picture that could be drawn.
  write_text(folder / "manifest.json", photo_manifest(id, category));
  write_text(folder / "artwork.png", "\x89PNG\r\n\x1a\nmine");
}

// Keeps the order of the list, as most callers compare order as well as content. Each entry must
// have the key with a string value.
std::vector<std::string> ids_of(const json::Value& list, std::string_view key = "id") {
  std::vector<std::string> ids;
  for (const json::Value& entry : list.as_array())
    ids.push_back(entry.find(key)->as_string());
  return ids;
}

// Gives the keys in the order they are held, so a comparison also pins the order in which the page
// receives them.
std::vector<std::string> keys_of(const json::Value& object) {
  std::vector<std::string> keys;
  for (const json::Member& member : object.as_object())
    keys.push_back(member.key);
  return keys;
}

// Returns a reference into the list, so the list must be a named variable that outlives it. A
// missing id fails the test and yields a shared null value, which keeps the return type a
// reference.
const json::Value& entry_with(const json::Value& list, std::string_view id) {
  for (const json::Value& entry : list.as_array()) {
    if (entry.find("id")->as_string() == id)
      return entry;
  }
  ADD_FAILURE() << "no entry " << id;
  static const json::Value none;
  return none;
}

std::vector<std::string> strings_of(const json::Value& list) {
  std::vector<std::string> texts;
  for (const json::Value& text : list.as_array())
    texts.push_back(text.as_string());
  return texts;
}

// Takes the same way as real charms, from a folder to files to the registry. It skips the
// signature and the cache, which these tests are not about.
void register_fixture_charm(std::string_view id) {
  auto files = own_charms::read_charm_folder(kData / "charms" / id);
  ASSERT_TRUE(files) << id;
  auto registered = builtin::register_downloaded(std::move(*files));
  ASSERT_TRUE(registered) << registered.error().message();
}

// Empties every registry the tests fill, so the next test starts clean.
void clear_registries() {
  // Own charms get their ids from whichever test made them, so each known id is offered for
  // forgetting instead of keeping a list here.
  for (const auto& entry : builtin::all_charms())
    builtin::forget_own(entry.id);
  builtin::retain_downloaded({});
  // An empty catalogue takes the place of the one applied last, and with it go its packs,
  // categories, banners and newest version.
  catalog::Catalog{}.apply();
}

// Runs commands on a real App with a fake overlay and desktop, a fixed clock and its own home
// folder. SetUp fills the registries and the disk but does not start the app: a test may still
// change options or files and then calls start(), which scans the own charms and hangs the saved
// one. The registries belong to the process, so they are emptied both before and after each test.
class GalleryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_registries();
    // The process id and the test's name keep runs apart that share the temporary folder, for
    // example when tests run in parallel processes.
    home = fs::temp_directory_path() /
           ("swaylet-gallery-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(home);
    auto paths = swaylet_desktop::app_paths(std::nullopt, home.string());
    ASSERT_TRUE(paths);
    options.paths = *paths;
    // Older than the 0.2.0 in the test catalogue, so that an update is on offer. The test about
    // versions changes this on the running app.
    options.version = "0.1.11";
    // Packs and banners depend on the date. With the clock fixed, days left and ages come out the
    // same on each run.
    options.unix_time = [] { return kNow; };
    options.periods = {std::chrono::hours(1), std::chrono::hours(1), std::chrono::hours(1),
                       std::chrono::hours(1), std::chrono::hours(1)};

    // The fixture is kept as plain text and signed here, so it can be edited without making a
    // signature by hand. It still passes through verify, the way a catalogue is turned into one
    // that can be applied.
    auto verified =
        catalog::verify(catalog_signing::signed_envelope(read_text(kData / "catalog.json")),
                        catalog_signing::test_key().public_base64());
    ASSERT_TRUE(verified) << verified.error().to_string();
    verified->apply();
    // The order matters: list_charms answers in registry order, and several tests compare whole
    // lists. "lucky-star" is not registered here because it is built in.
    for (std::string_view id : {"moon", "sun", "tea", "emoji", "card"})
      register_fixture_charm(id);
    // Exists only on disk at this point. It becomes loadable when start() scans the folder, so
    // tests that list it also cover the scan.
    write_own_charm(options.paths.own_charms / "own-photo", "own-photo");
  }

  void start() {
    app = std::make_unique<controller::App>(overlay, desktop, swaylet_desktop::builtin_charms(),
                                            options);
    ASSERT_TRUE(controller::setup(*app).has_value());
  }

  void TearDown() override {
    // The app is destroyed while its home folder and registries still exist.
    app.reset();
    fs::remove_all(home);
    clear_registries();
  }

  // Sends a command with its arguments as JSON text and expects it to succeed. A refusal fails the
  // test and gives null, so the caller goes on with a value. The error is read only when the
  // expectation fails, since a good reply has none.
  json::Value call(std::string_view name, std::string_view arguments = "{}") {
    auto parsed = json::parse(arguments);
    EXPECT_TRUE(parsed) << arguments;
    auto reply = commands::invoke(*app, name, *parsed);
    EXPECT_TRUE(reply.has_value()) << name << ": " << reply.error();
    return reply.value_or(json::Value());
  }

  // The counterpart of call() for commands that must fail; it gives the error text. A command that
  // succeeds against expectation fails the test here and gives an empty string.
  std::string refused(std::string_view name, std::string_view arguments) {
    auto reply = commands::invoke(*app, name, *json::parse(arguments));
    EXPECT_FALSE(reply.has_value()) << name << " " << arguments;
    return reply ? std::string() : reply.error();
  }

  // The state as the file on disk holds it.
  controller::AppState saved() {
    // Reads the file again and not the app's memory, so a change that was never written to disk is
    // caught.
    return swaylet_desktop::state_file::load(options.paths.state_file);
  }

  // Goes past the command and its checks, so tests can set up lists that toggling would not make:
  // repeated ids, ids that do not load, more than five entries.
  void set_favorites(std::vector<std::string> favorites) {
    app->shared().with_state([&](controller::AppState& s) { s.favorites = std::move(favorites); });
  }
  std::vector<std::string> favorites() {
    return app->shared().with_state([](controller::AppState& s) { return s.favorites; });
  }

  fs::path home;
  controller::AppOptions options;
  test_support::FakeOverlay overlay;
  test_support::FakeDesktop desktop;
  std::unique_ptr<controller::App> app;
};

// ---- list_charms -----------------------------------------------------------------

TEST_F(GalleryTest, CharmListHasEveryListableCharmInRegistryOrderWithItsTexts) {
  start();
  json::Value list = call("list_charms");
  // The saying template "card" is not listed; the own photo charm came from the scan.
  EXPECT_THAT(ids_of(list), ElementsAre("lucky-star", "moon", "sun", "tea", "emoji", "own-photo"));

  const json::Value& moon = entry_with(list, "moon");
  // An exact list: a new, missing or moved key fails here and points to the page that reads these
  // entries.
  EXPECT_THAT(keys_of(moon), ElementsAre("id", "name", "description", "story", "origin", "category",
                                         "categoryName", "categoryOrder", "selected", "favorite",
                                         "image", "country"));
  // Catalogue texts are handed over as written, markup and all: the page
  // shows them as text.
  EXPECT_EQ(moon.find("name")->as_string(), "Moon <b>Charm</b>");
  EXPECT_EQ(moon.find("description")->as_string(), "A quiet moon.");
  EXPECT_EQ(moon.find("story")->as_string(), "Told by the sea.");
  EXPECT_EQ(moon.find("origin")->as_string(), "Kerala");
  EXPECT_EQ(moon.find("categoryName")->as_string(), "Festive Days");
  EXPECT_EQ(moon.find("categoryOrder")->as_i64(), 2);
  EXPECT_EQ(moon.find("country")->as_string(), "IN");
  EXPECT_EQ(moon.find("image")->as_string(),
            "data:image/svg+xml;base64," + base64_of(read_text(kData / "charms/moon/moon.svg")));
}

// What one charm's entry should say about its category and picture. The page sorts by the order
// number, so own charms get the lowest values and charms without a catalogue category the highest.
struct CategoryRow {
  const char* id;
  const char* category;
  const char* category_name;
  std::int64_t order;
  const char* image_prefix;  // "" for no image
};

TEST_F(GalleryTest, CategoriesSortOwnAndPhotoCharmsFirstAndCharmsWithoutOneLast) {
  // Registered by hand because the scan at start passes over charms of category "own". The three
  // artwork bytes are no PNG, so the image/png in the expected address cannot come from looking at
  // the content.
  auto own = builtin::register_own({{"manifest.json",
                                     [] {
                                       std::string m = photo_manifest("own-saying", "own");
                                       return builtin::Bytes(m.begin(), m.end());
                                     }()},
                                    {"artwork.png", builtin::Bytes{1, 2, 3}}});
  ASSERT_TRUE(own);
  start();
  json::Value list = call("list_charms");
  // Own sayings take INT32_MIN and own photos the number after it, catalogue categories keep their
  // own number, such as 2 for "festive", and the rest share INT32_MAX. A name is looked up in the
  // catalogue first, then in the language texts, and is at last made from the id: "street-food"
  // becomes "Street Food".
  const CategoryRow rows[] = {
      {"own-saying", "own", "My sayings", INT32_MIN, "data:image/png;base64,"},
      {"own-photo", "photo", "My photo charms", INT32_MIN + 1, "data:image/png;base64,"},
      {"moon", "festive", "Festive Days", 2, "data:image/svg+xml;base64,"},
      // Neither category is in the catalogue: the language catalogue names
      // "emoji" and "luck", the id itself names "street-food".
      {"emoji", "emoji", "Emoji", INT32_MAX, ""},
      {"lucky-star", "luck", "Luck", INT32_MAX, "data:image/svg+xml;base64,"},
      {"tea", "street-food", "Street Food", INT32_MAX, "data:image/svg+xml;base64,"},
      {"sun", "", "", INT32_MAX, "data:image/png;base64,"},
  };
  for (const CategoryRow& row : rows) {
    const json::Value& entry = entry_with(list, row.id);
    EXPECT_EQ(entry.find("category")->as_string(), row.category) << row.id;
    EXPECT_EQ(entry.find("categoryName")->as_string(), row.category_name) << row.id;
    EXPECT_EQ(entry.find("categoryOrder")->as_i64(), row.order) << row.id;
    const std::string image = entry.find("image")->as_string();
    // Each string starts with an empty prefix, so a row without a picture has to be compared with
    // "" to check anything.
    if (*row.image_prefix)
      EXPECT_THAT(image, StartsWith(row.image_prefix)) << row.id;
    else
      EXPECT_EQ(image, "") << row.id;
  }
  // A missing story is an empty string but a missing country is null, so the page has to tell the
  // two apart.
  const json::Value& sun = entry_with(list, "sun");
  EXPECT_EQ(sun.find("story")->as_string(), "");
  EXPECT_TRUE(sun.find("country")->is_null());
  EXPECT_EQ(sun.find("image")->as_string(),
            "data:image/png;base64," + base64_of(read_text(kData / "charms/sun/sun.png")));
}

TEST_F(GalleryTest, EntriesMarkTheHangingCharmAndTheFavourites) {
  start();
  // "moon" is both hanging and a favourite while "sun" is a favourite only, which shows that the
  // two marks do not depend on each other.
  call("select_charm", R"({"id": "moon"})");
  call("toggle_favorite", R"({"id": "sun"})");
  call("toggle_favorite", R"({"id": "moon"})");
  json::Value list = call("list_charms");
  for (const json::Value& entry : list.as_array()) {
    const std::string& id = entry.find("id")->as_string();
    EXPECT_EQ(entry.find("selected")->as_bool(), id == "moon") << id;
    EXPECT_EQ(entry.find("favorite")->as_bool(), id == "moon" || id == "sun") << id;
  }
  // Without a hanging charm nothing is selected.
  auto entry = gallery::charm_entry("lucky-star", "en", controller::AppState{});
  // Called directly with a default state, which the running app does not have once a charm hangs.
  // An id that does not load gives no entry at all.
  ASSERT_TRUE(entry);
  EXPECT_FALSE(entry->find("selected")->as_bool());
  EXPECT_FALSE(gallery::charm_entry("ghost", "en", controller::AppState{}));
}

// ---- list_emoji ------------------------------------------------------------------

TEST_F(GalleryTest, EmojiListMarksTheCurrentEmojiOrTheCloverWhenNoneIsSet) {
  start();
  json::Value list = call("list_emoji");
  ASSERT_EQ(list.as_array().size(), swaylet_core::emoji::all().size());
  const json::Value& first = list.as_array().front();
  EXPECT_THAT(keys_of(first), ElementsAre("character", "name", "image", "selected"));
  // Captures the list by reference, so it reads the new answer after the list is assigned again
  // below.
  auto selected = [&list] {
    std::vector<std::string> on;
    for (const json::Value& row : list.as_array()) {
      if (row.find("selected")->as_bool())
        on.push_back(row.find("character")->as_string());
    }
    return on;
  };
  // The state holds no emoji yet, and the list still marks the one that hangs by default.
  EXPECT_THAT(selected(), ElementsAre("🍀"));
  const auto& second = swaylet_core::emoji::all()[1];
  EXPECT_EQ(list.as_array()[1].find("name")->as_string(), second.name);
  EXPECT_EQ(list.as_array()[1].find("image")->as_string(),
            "data:image/svg+xml;base64," + base64_of(second.svg));

  // Written straight into the state because the fake overlay refuses emojis other than the clover,
  // so select_emoji would not store this one.
  app->shared().with_state([&](controller::AppState& s) { s.emoji = std::string(second.emoji); });
  list = call("list_emoji");
  EXPECT_THAT(selected(), ElementsAre(second.emoji));

  // Without the emoji charm there is nothing to show the emoji on.
  builtin::retain_downloaded(std::vector<std::string>{"moon"});
  // Keeping only "moon" drops the downloaded "emoji" charm. The emoji table itself is unchanged,
  // so the empty list comes from the missing charm.
  EXPECT_TRUE(call("list_emoji").as_array().empty());
}

// ---- list_packs ------------------------------------------------------------------

TEST_F(GalleryTest, PackListShowsThePacksOnSaleNowWithTheirMembers) {
  start();
  // With the clock at 1,750,000,000 a pack that starts at 1,750,000,001 is not shown yet, and one
  // that ends at 1,750,000,000 is shown no longer: the end second is already outside.
  json::Value list = call("list_packs");
  // Left out: "old" (retired), "soon" (starts a second from now), "ending"
  // (ended this second), "everything" (stands for the whole collection).
  EXPECT_THAT(ids_of(list), ElementsAre("night", "starting", "solo"));

  const json::Value& night = entry_with(list, "night");
  EXPECT_THAT(keys_of(night), ElementsAre("id", "name", "description", "charms", "totalCharms",
                                          "endsAt", "seasonal", "free", "canRotate", "times"));
  // In gallery order; "ghost" does not load and the saying template "card"
  // is not listed, though the timer may still take turns with it.
  EXPECT_THAT(strings_of(*night.find("charms")), ElementsAre("lucky-star", "moon", "tea"));
  // Counts the members that are shown, 3 here, and not the ids that the pack names.
  EXPECT_EQ(night.find("totalCharms")->as_u64(), 3u);
  EXPECT_TRUE(night.find("endsAt")->is_null());
  EXPECT_FALSE(night.find("seasonal")->as_bool());
  EXPECT_FALSE(night.find("free")->as_bool());
  EXPECT_TRUE(night.find("canRotate")->as_bool());
  // The hour stays as the catalogue writes it, "7:30" without a leading zero.
  EXPECT_EQ(json::write_compact(*night.find("times")), R"([{"charm":"moon","at":"7:30"}])");

  const json::Value& starting = entry_with(list, "starting");
  // Seconds since the epoch, one day after the fixed clock: 1,750,086,400.
  EXPECT_EQ(starting.find("endsAt")->as_i64(), kNow + 86'400);
  EXPECT_TRUE(starting.find("seasonal")->as_bool());

  // A pack of one charm is still listed, but says it cannot rotate.
  const json::Value& solo = entry_with(list, "solo");
  EXPECT_EQ(solo.find("name")->as_string(), "Just the sun");
  EXPECT_TRUE(solo.find("free")->as_bool());
  EXPECT_THAT(strings_of(*solo.find("charms")), ElementsAre("sun"));
  EXPECT_FALSE(solo.find("canRotate")->as_bool());
}

TEST_F(GalleryTest, PackCharmsKeepThePacksOrderAndNothingForTheWholeCollection) {
  start();
  auto night = swaylet_core::packs::find("night");
  ASSERT_TRUE(night);
  // The timer follows the pack's own order, where list_packs uses gallery order. "card" stays in
  // because it loads, though it is not listed; "ghost" does not load and is dropped.
  EXPECT_THAT(gallery::pack_charms(*night, app->charms),
              ElementsAre("tea", "moon", "card", "lucky-star"));
  auto everything = swaylet_core::packs::find("everything");
  ASSERT_TRUE(everything);
  // Members are filled in so that the empty answer comes from what the pack is, and not from an
  // empty list.
  everything->charms = {"moon", "sun"};
  EXPECT_TRUE(gallery::pack_charms(*everything, app->charms).empty());
  // A clock that reads before 1970 counts as the epoch: every season is in
  // the future then, and no season has ended.
  options.unix_time = [] { return std::int64_t{-5}; };
  app->options.unix_time = options.unix_time;
  // At time 0 "starting" lies in the future and goes, while the end of "ending" has not come yet,
  // so it appears. "night" and "solo" stay in both readings.
  EXPECT_THAT(ids_of(call("list_packs")), ElementsAre("night", "ending", "solo"));
}

// ---- favourites ------------------------------------------------------------------

TEST_F(GalleryTest, TogglingAddsAtTheEndRemovesAndSavesAndTellsTheViews) {
  start();
  // Each answer is the whole new list, so the page needs no second call. "moon" leaves from the
  // front and comes back at the end: a toggle does not remember the old place.
  EXPECT_EQ(json::write_compact(call("toggle_favorite", R"({"id": "moon"})")), R"(["moon"])");
  EXPECT_EQ(json::write_compact(call("toggle_favorite", R"({"id": "sun"})")), R"(["moon","sun"])");
  EXPECT_EQ(json::write_compact(call("toggle_favorite", R"({"id": "moon"})")), R"(["sun"])");
  EXPECT_EQ(json::write_compact(call("toggle_favorite", R"({"id": "moon"})")), R"(["sun","moon"])");
  EXPECT_THAT(saved().favorites, ElementsAre("sun", "moon"));
  auto events = desktop.event_names();
  // Four toggles, four events: removing tells the views just as adding does.
  EXPECT_EQ(std::count(events.begin(), events.end(), "charms-changed"), 4);
}

TEST_F(GalleryTest, FiveUsableFavouritesAreFullButVanishedOnesMakeRoom) {
  start();
  set_favorites({"lucky-star", "moon", "sun", "tea", "emoji"});
  // The sixth is refused and does not push out an older one; the list stays as it was.
  EXPECT_EQ(refused("toggle_favorite", R"({"id": "own-photo"})"), "full");
  EXPECT_THAT(favorites(), ElementsAre("lucky-star", "moon", "sun", "tea", "emoji"));

  // "ghost" no longer loads: four usable, so a fifth is taken and the
  // vanished id goes at the same time.
  set_favorites({"lucky-star", "ghost", "moon", "sun", "tea"});
  // The stored list has five entries but four that load. "emoji" makes five, "ghost" is dropped in
  // the same step, and the others keep their order.
  EXPECT_EQ(json::write_compact(call("toggle_favorite", R"({"id": "emoji"})")),
            R"(["lucky-star","moon","sun","tea","emoji"])");
}

TEST_F(GalleryTest, AFavouriteThatDoesNotLoadIsUnknownAndStays) {
  start();
  set_favorites({"ghost", "moon"});
  // Remembered so that the refusals can be shown to send no event at all.
  auto events_before = desktop.event_names().size();
  // "ghost" is already a favourite, and even so it cannot be toggled off: the id is checked before
  // the list is touched, and a refusal does not tidy up. "Moon" fails because ids are compared
  // with their case.
  for (const char* id : {"ghost", "nothing-here", "Moon"}) {
    EXPECT_EQ(refused("toggle_favorite", fmt::format(R"({{"id": "{}"}})", id)), "unknown") << id;
  }
  EXPECT_THAT(favorites(), ElementsAre("ghost", "moon"));
  EXPECT_EQ(desktop.event_names().size(), events_before);
}

TEST_F(GalleryTest, UsableFavouritesAreTheFirstFiveThatLoad) {
  start();
  const std::vector<std::string> seven = {"moon",  "ghost",     "sun",        "tea",
                                          "emoji", "own-photo", "lucky-star", "card"};
  // "ghost" is skipped without using a place, so the fifth place goes to "own-photo". "lucky-star"
  // and "card" come after it and are left out.
  EXPECT_THAT(gallery::usable_favorites(seven, app->charms),
              ElementsAre("moon", "sun", "tea", "emoji", "own-photo"));
  EXPECT_TRUE(gallery::usable_favorites({"ghost"}, app->charms).empty());
  // A repeated id is one favourite, and does not take a place of its own.
  EXPECT_THAT(gallery::usable_favorites(
                  {"moon", "moon", "sun", "moon", "tea", "emoji", "own-photo"}, app->charms),
              ElementsAre("moon", "sun", "tea", "emoji", "own-photo"));
}

TEST_F(GalleryTest, TheStatusMenuListsTheUsableFavouritesOnly) {
  start();
  // Mixes an unknown id, a repeated one and one too many. After "ghost" and the second "moon" are
  // passed over, "lucky-star" would be sixth and is left out, as in usable_favorites.
  set_favorites({"moon", "ghost", "moon", "sun", "tea", "emoji", "own-photo", "lucky-star"});
  std::vector<std::string> listed;
  // Entries are variants, so get_if picks out the submenus, and the title then finds the right
  // one. The "charm:" prefix leaves out other items in that submenu.
  for (const auto& entry : controller::menu_entries(*app)) {
    const auto* submenu = std::get_if<swaylet_core::MenuEntry::Submenu>(&entry.value);
    if (submenu == nullptr || submenu->title != "Favourite charms")
      continue;
    for (const auto& inner : submenu->entries) {
      const auto* item = std::get_if<swaylet_core::MenuEntry::Item>(&inner.value);
      if (item != nullptr && item->id.starts_with("charm:"))
        listed.push_back(item->id);
    }
  }
  EXPECT_THAT(listed, ElementsAre("charm:moon", "charm:sun", "charm:tea", "charm:emoji",
                                  "charm:own-photo"));
}

// ---- select_emoji ----------------------------------------------------------------

TEST_F(GalleryTest, SelectingAnEmojiHangsTheEmojiCharm) {
  start();
  // The text must be exactly one emoji of the table. Two in a row or a trailing space is refused,
  // and nothing is trimmed.
  for (const char* text : {"🍀🍀", "x", "", "🍀 "})
    EXPECT_EQ(refused("select_emoji", fmt::format(R"({{"character": "{}"}})", text)), "unknown")
        << text;

  EXPECT_TRUE(call("select_emoji", R"({"character": "🍀"})").is_null());
  EXPECT_EQ(saved().charm, "emoji");
  EXPECT_EQ(saved().emoji, "🍀");
  EXPECT_EQ(overlay.shown_charm, "emoji");

  // The fake overlay refuses any other emoji: the refusal is printed and
  // the charm still hangs.
  const auto& other = swaylet_core::emoji::all()[2];
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(call("select_emoji", fmt::format(R"({{"character": "{}"}})", other.emoji)).is_null());
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("[swaylet] could not set emoji: "));
  // The refused emoji is not stored: the state keeps the one that the overlay last accepted, so
  // the two agree.
  EXPECT_EQ(saved().emoji, "🍀");

  builtin::retain_downloaded(std::vector<std::string>{"moon"});
  // A different answer from "unknown": the emoji itself is fine, but the charm that would show it
  // is gone.
  EXPECT_EQ(refused("select_emoji", R"({"character": "🍀"})"), "unavailable");
}

// ---- own charms ------------------------------------------------------------------

TEST_F(GalleryTest, OnlyAnOwnIdThatStaysInsideTheFolderCanBeDeleted) {
  start();
  const fs::path own = options.paths.own_charms;
  // What a crafted id could reach if it were let through.
  write_own_charm(home / "outside", "own-outside");
  // A NUL ends the name where the file system reads it: "own-\0x" would be "own-".
  fs::create_directories(own / "own-");
  for (const char* id :
       {"moon", "own", "", "own-../outside", "own-photo/../../outside", "own-a\\\\b", "own-.",
        "own-x.y", "Own-photo", "lucky-star", "own-\\u0000x", "own-a\\nb"}) {
    EXPECT_EQ(refused("delete_own_charm", fmt::format(R"({{"id": "{}"}})", id)),
              "Only your own charms can be deleted.")
        << id;
  }
  // The refusals must also have left things alone: the folder outside, the bare "own-" folder, and
  // the charms that other ids named.
  EXPECT_TRUE(fs::exists(home / "outside" / "manifest.json"));
  EXPECT_TRUE(fs::exists(own / "own-"));
  EXPECT_TRUE(fs::exists(own / "own-photo" / "manifest.json"));
  EXPECT_TRUE(builtin::load_charm("own-photo"));
  EXPECT_TRUE(builtin::load_charm("moon"));

  // An own id with nothing behind it changes nothing and answers null.
  auto before = saved();
  // Deleting twice is therefore harmless: an id of the right form without a folder succeeds and
  // leaves the saved state as it was.
  EXPECT_TRUE(call("delete_own_charm", R"({"id": "own-nothing"})").is_null());
  EXPECT_EQ(saved(), before);
}

TEST_F(GalleryTest, DeletingTheHangingOwnCharmHangsTheBuiltInOneAndForgetsTheFavourite) {
  start();
  call("select_charm", R"({"id": "own-photo"})");
  // The id is in the list twice, and deletion must take out both.
  set_favorites({"own-photo", "moon", "own-photo"});
  // Clears the calls from selecting, so that the "set_charm lucky-star" found below comes from the
  // deletion.
  overlay.calls.clear();

  EXPECT_TRUE(call("delete_own_charm", R"({"id": "own-photo"})").is_null());
  EXPECT_FALSE(fs::exists(options.paths.own_charms / "own-photo"));
  EXPECT_FALSE(builtin::load_charm("own-photo"));
  EXPECT_THAT(saved().favorites, ElementsAre("moon"));
  EXPECT_EQ(saved().charm, "lucky-star");
  EXPECT_THAT(overlay.calls, ::testing::Contains("set_charm lucky-star"));
  // The event comes last, so a view that asks again on hearing it finds the charm already gone.
  EXPECT_EQ(desktop.event_names().back(), "charms-changed");
}

TEST_F(GalleryTest, DeletingAnOwnCharmThatIsALinkRemovesTheLinkOnly) {
  start();
  write_own_charm(home / "elsewhere", "own-elsewhere");
  // Made after start(), so the scan has not seen it: deletion works on the folder entry even when
  // no charm is registered under the id.
  fs::create_directory_symlink(home / "elsewhere", options.paths.own_charms / "own-link");
  EXPECT_TRUE(call("delete_own_charm", R"({"id": "own-link"})").is_null());
  // symlink_status looks at the link itself. A plain exists() follows it and would also say no if
  // just the target had gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(options.paths.own_charms / "own-link")));
  EXPECT_TRUE(fs::exists(home / "elsewhere" / "artwork.png"));
}

// Tests read_charm_folder alone, with a folder per test and without an app or registry.
class CharmFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() /
             ("swaylet-charm-folder-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  std::vector<std::string> names(const fs::path& path) {
    auto files = own_charms::read_charm_folder(path);
    std::vector<std::string> out;
    if (!files)
      return {"<none>"};
    for (const auto& file : *files)
      out.push_back(file.name);
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path folder;
};

TEST_F(CharmFolderTest, AFolderGivesItsRegularFilesOrNothing) {
  // The folder holds each kind of entry: plain files, a subfolder, a link to a file and a link to
  // nothing. The subfolder and the dangling link are passed over, and the other link counts as a
  // file under its own name.
  write_own_charm(folder / "charm", "own-a");
  fs::create_directories(folder / "charm" / "sub");
  write_text(folder / "charm" / "sub" / "deep.png", "x");
  write_text(folder / "target.wav", "wav");
  fs::create_symlink(folder / "target.wav", folder / "charm" / "ding.wav");
  fs::create_symlink(folder / "gone.wav", folder / "charm" / "dangling.wav");
  EXPECT_THAT(names(folder / "charm"), ElementsAre("artwork.png", "ding.wav", "manifest.json"));
  auto files = own_charms::read_charm_folder(folder / "charm");
  ASSERT_TRUE(files);
  for (const auto& file : *files) {
    if (file.name == "ding.wav") {
      // The bytes are those of the target, so the link was followed.
      EXPECT_EQ(std::string(file.bytes.begin(), file.bytes.end()), "wav");
    }
  }

  // Has artwork but no manifest.json, and without that a folder gives nothing. An empty folder, a
  // missing one and a path that is a file end the same way, without an exception.
  write_text(folder / "bare" / "artwork.png", "x");
  fs::create_directories(folder / "empty");
  EXPECT_THAT(names(folder / "bare"), ElementsAre("<none>"));
  EXPECT_THAT(names(folder / "empty"), ElementsAre("<none>"));
  EXPECT_THAT(names(folder / "missing"), ElementsAre("<none>"));
  EXPECT_THAT(names(folder / "target.wav"), ElementsAre("<none>"));

  write_own_charm(folder / "odd-name", "own-b");
  // The byte 0xff is not valid in UTF-8. Such a name refuses the whole folder; leaving out just
  // that file would give an incomplete charm.
  write_text(folder / "odd-name" / "bad\xff.png", "x");
  EXPECT_THAT(names(folder / "odd-name"), ElementsAre("<none>"));
}

TEST_F(CharmFolderTest, FilesOverTheLimitsAreRefusedBeforeTheyAreRead) {
  // Sparse files: their size is what the file system says, nothing is written.
  auto sized = [](const fs::path& file, std::uintmax_t size) {
    write_text(file, "");
    fs::resize_file(file, size);
  };
  write_own_charm(folder / "at-limit", "own-a");
  // The limit is inclusive: a file of exactly kMaxFileBytes is taken, and one byte more refuses
  // the whole folder.
  sized(folder / "at-limit" / "big.png", own_charms::kMaxFileBytes);
  EXPECT_THAT(names(folder / "at-limit"), ElementsAre("artwork.png", "big.png", "manifest.json"));

  write_own_charm(folder / "over", "own-b");
  sized(folder / "over" / "big.png", own_charms::kMaxFileBytes + 1);
  EXPECT_THAT(names(folder / "over"), ElementsAre("<none>"));

  write_own_charm(folder / "too-much", "own-c");
  // Each file is within the limit for one file, so it is their sum that is refused. The limit for
  // a folder leaves room for one full-sized file beside the small ones, as seen above, but not for
  // two.
  sized(folder / "too-much" / "one.png", own_charms::kMaxFileBytes);
  sized(folder / "too-much" / "two.png", own_charms::kMaxFileBytes);
  EXPECT_THAT(names(folder / "too-much"), ElementsAre("<none>"));
}

TEST_F(GalleryTest, TheScanAtStartRegistersOwnPhotoCharmsOnly) {
  const fs::path own = options.paths.own_charms;
  // A valid saying charm, told apart by its category alone; the scan leaves it out.
  write_own_charm(own / "own-saying", "own-saying", "own");
  write_text(own / "own-broken" / "manifest.json",
             R"({"schemaVersion": 1, "id": "own-broken", "category": "photo"})");
  write_text(own / "stray.txt", "not a folder");
  // A folder that claims a catalogue charm's id must leave that charm alone.
  write_text(own / "impostor" / "manifest.json", photo_manifest("moon"));
  write_text(own / "impostor" / "artwork.png", "\x89PNG\r\n\x1a\nfake");
  // Remembered before the scan, so that the row can be compared afterwards: the same row means the
  // catalogue charm was not replaced by the impostor, which has a complete manifest and picture.
  auto moon_before = builtin::load_charm("moon");
  ASSERT_TRUE(moon_before);

  ::testing::internal::CaptureStderr();
  start();
  std::string printed = ::testing::internal::GetCapturedStderr();

  EXPECT_TRUE(builtin::load_charm("own-photo"));
  EXPECT_FALSE(builtin::load_charm("own-saying"));
  EXPECT_FALSE(builtin::load_charm("own-broken"));
  // The message names the folder, since a broken manifest may not give a usable id. Only its start
  // is compared; the reason after the colon is left open.
  EXPECT_THAT(printed, HasSubstr("[swaylet] saying charm in " + (own / "own-broken").string() +
                                 " is invalid: "));
  auto moon = builtin::load_charm("moon");
  ASSERT_TRUE(moon);
  EXPECT_EQ(moon->row, moon_before->row);
  EXPECT_EQ(moon->manifest.name, "Moon <b>Charm</b>");
  EXPECT_THAT(ids_of(call("list_charms")),
              ElementsAre("lucky-star", "moon", "sun", "tea", "emoji", "own-photo"));
}

// ---- banners and news ------------------------------------------------------------

TEST_F(GalleryTest, TheStripShowsTheFirstThreeBannersOfTodayHereInCatalogueOrder) {
  start();
  json::Value strip = call("gallery_banners");
  // "b-my" is for Malaysia (the locale says India), "b-past" ended
  // yesterday, "b-fifth" is a fourth banner of today.
  EXPECT_THAT(ids_of(strip), ElementsAre("b-first", "b-today", "b-fourth"));
  const json::Value& first = strip.as_array()[0];
  // Pins the keys and their order for the strip. News items have a different set, with "ageDays"
  // and "read" but no button or pictures.
  EXPECT_THAT(keys_of(first), ElementsAre("id", "kind", "title", "text", "button", "target",
                                          "targetId", "pictures", "daysLeft"));
  EXPECT_EQ(first.find("kind")->as_string(), "charms");
  EXPECT_EQ(first.find("title")->as_string(), "New <i>night</i> charms");
  EXPECT_EQ(first.find("button")->as_string(), "Open");
  EXPECT_EQ(first.find("target")->as_string(), "pack");
  EXPECT_EQ(first.find("targetId")->as_string(), "night");
  // "ghost" is not available: two pictures, in the banner's order.
  const auto& pictures = first.find("pictures")->as_array();
  ASSERT_EQ(pictures.size(), 2u);
  EXPECT_THAT(pictures[0].as_string(), StartsWith("data:image/svg+xml;base64,"));
  EXPECT_THAT(pictures[1].as_string(), StartsWith("data:image/png;base64,"));
  // Days are counted to the banner's last day, so a banner that ends today has 0 left and is still
  // shown, as "b-today" is below.
  EXPECT_EQ(first.find("daysLeft")->as_i64(), 5);

  const json::Value& today = strip.as_array()[1];
  EXPECT_EQ(today.find("kind")->as_string(), "buddy");
  EXPECT_EQ(today.find("target")->as_string(), "none");
  EXPECT_EQ(today.find("text")->as_string(), "");
  EXPECT_EQ(today.find("daysLeft")->as_i64(), 0);

  // Without a country in the locale, country lists are not consulted.
  desktop.locale = "C";
  // "b-my" now passes and takes the third place, as it comes before "b-fourth" in the catalogue.
  // The limit of three then pushes "b-fourth" out.
  EXPECT_THAT(ids_of(call("gallery_banners")), ElementsAre("b-first", "b-today", "b-my"));
}

TEST_F(GalleryTest, ABannerClosedThreeTimesLeavesTheStripButNotTheNews) {
  start();
  // Looks before each close, so the banner is seen to be there after none, one and two closes. The
  // third one hides it.
  for (int close = 0; close < 3; ++close) {
    EXPECT_THAT(ids_of(call("gallery_banners")), ::testing::Contains("b-first")) << close;
    EXPECT_TRUE(call("hide_banner", R"({"id": "b-first"})").is_null());
  }
  // The limit of three is applied after hidden banners are taken out, so "b-fifth" moves up into
  // the free place.
  EXPECT_THAT(ids_of(call("gallery_banners")), ElementsAre("b-today", "b-fourth", "b-fifth"));
  EXPECT_THAT(ids_of(call("news_items")), ::testing::Contains("b-first"));
  EXPECT_EQ(saved().preferences.banner_closes.at("b-first"), 3);

  auto before = saved();
  // Ids of the wrong form are answered with null like good ones but are not stored, which keeps
  // junk keys out of the saved state. The 49 letters below are well formed and fail by their
  // length.
  for (const char* id : {"B-first", "-first", "", "b_first"})
    EXPECT_TRUE(call("hide_banner", fmt::format(R"({{"id": "{}"}})", id)).is_null()) << id;
  EXPECT_TRUE(
      call("hide_banner", fmt::format(R"({{"id": "{}"}})", std::string(49, 'a'))).is_null());
  EXPECT_EQ(saved(), before);
}

// One expected news item. Days left count towards the banner's end and age counts from its start;
// the update has 0 for both.
struct NewsRow {
  const char* id;
  const char* kind;
  const char* title;
  std::int64_t days_left;
  std::int64_t age_days;
};

TEST_F(GalleryTest, NewsListsTheUpdateThenTodaysBannersNewestFirst) {
  start();
  json::Value items = call("news_items");
  // The update leads whatever its age, then the banners follow by age: 0, 4, 5 and 14 days. There
  // are four of them, as the strip's limit of three does not apply here.
  const NewsRow rows[] = {
      {"update-0.2.0", "update", "Swaylet 0.2.0 is ready", 0, 0},
      {"b-today", "buddy", "A new buddy", 0, 0},
      {"b-fifth", "charms", "Fifth", 1, 4},
      {"b-first", "charms", "New <i>night</i> charms", 5, 5},
      {"b-fourth", "charms", "Moon again", 16, 14},
  };
  ASSERT_EQ(items.as_array().size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const json::Value& item = items.as_array()[i];
    EXPECT_THAT(keys_of(item), ElementsAre("id", "kind", "title", "text", "target", "targetId",
                                           "daysLeft", "ageDays", "read"));
    EXPECT_EQ(item.find("id")->as_string(), rows[i].id);
    EXPECT_EQ(item.find("kind")->as_string(), rows[i].kind) << rows[i].id;
    EXPECT_EQ(item.find("title")->as_string(), rows[i].title) << rows[i].id;
    EXPECT_EQ(item.find("daysLeft")->as_i64(), rows[i].days_left) << rows[i].id;
    EXPECT_EQ(item.find("ageDays")->as_i64(), rows[i].age_days) << rows[i].id;
    EXPECT_FALSE(item.find("read")->as_bool()) << rows[i].id;
  }
  const json::Value& update = items.as_array()[0];
  EXPECT_EQ(update.find("text")->as_string(), "Faster charms.");
  EXPECT_EQ(update.find("target")->as_string(), "update");
  EXPECT_EQ(update.find("targetId")->as_string(), "");
  EXPECT_EQ(items.as_array()[4].find("target")->as_string(), "charm");
  EXPECT_EQ(items.as_array()[4].find("targetId")->as_string(), "moon");

  call("mark_news_read", R"({"ids": ["update-0.2.0", "b-first"]})");
  std::vector<std::string> read;
  // Kept in a variable because the loop walks a reference into it.
  json::Value after = call("news_items");
  for (const json::Value& item : after.as_array()) {
    if (item.find("read")->as_bool())
      read.push_back(item.find("id")->as_string());
  }
  // The answer keeps the order of the news and not the order of marking, and a read item stays in
  // the list.
  EXPECT_THAT(read, ElementsAre("update-0.2.0", "b-first"));

  // An even newer version is a new, unread item; a version that is not newer none.
  app->options.version = "0.2.0";
  EXPECT_THAT(ids_of(call("news_items")), ::testing::Not(::testing::Contains("update-0.2.0")));
}

TEST_F(GalleryTest, AnUpdateWithAVeryLongVersionCanStillBeMarkedRead) {
  start();
  // Leading zeros keep it a version that reads as 0.3.1.
  swaylet_core::catalog::Catalog catalogue;
  // This catalogue has no banners, so the update is the first item once it is applied.
  catalogue.latest_versions = swaylet_core::catalog::LatestVersions{};
  catalogue.latest_versions->linux_version = "0.3." + std::string(100, '0') + "1";
  catalogue.apply();
  const json::Value items = call("news_items");
  ASSERT_FALSE(items.as_array().empty());
  const std::string id = items.as_array()[0].find("id")->as_string();
  // The version is cut to kMaxVersionChars before it goes into the id. "0.3." uses four of those
  // characters and zeros fill the rest, so the final 1 is lost from the id, though the comparison
  // still saw a newer version.
  EXPECT_EQ(id,
            "update-0.3." + std::string(swaylet_desktop::menu_builder::kMaxVersionChars - 4, '0'));
  // An id above this limit would be dropped when marked as read, and the update would stay unread
  // for good. The two limits have to be changed together.
  EXPECT_LE(id.size(), swaylet_desktop::news::kMaxReadIdBytes);
  call("mark_news_read", fmt::format(R"({{"ids": ["{}"]}})", id));
  EXPECT_TRUE(call("news_items").as_array()[0].find("read")->as_bool());
}

TEST_F(GalleryTest, ReadNewsKeepsTheNewest200ShortIdsOnce) {
  start();
  // The second "a" and the id of 65 characters are dropped, and the remaining ids keep the order
  // in which they came.
  call("mark_news_read",
       fmt::format(R"({{"ids": ["a", "b", "a", "{}", "c"]}})", std::string(65, 'x')));
  EXPECT_THAT(saved().preferences.news_read, ElementsAre("a", "b", "c"));

  std::string many;
  for (int i = 0; i < 210; ++i)
    many += fmt::format(R"({}"n{}")", i ? "," : "", i);
  // There are 3 ids already and 210 are added. "b" is known and keeps its old place, so the total
  // is 213 and the oldest 13 go: a, b, c and n0 to n9. That leaves n10 to n209. If "b" had moved
  // to the end, it would be the last one.
  call("mark_news_read", "{\"ids\": [" + many + ", \"b\"]}");
  auto read = saved().preferences.news_read;
  ASSERT_EQ(read.size(), 200u);
  EXPECT_EQ(read.front(), "n10");
  EXPECT_EQ(read.back(), "n209");

  // Nothing new still saves, and changes nothing.
  call("mark_news_read", R"({"ids": []})");
  EXPECT_EQ(saved().preferences.news_read, read);
}

TEST_F(GalleryTest, ArgumentsAreReadAsTheShellReadsThem) {
  start();
  // The texts are compared in full, since the page may see them as they are. The key is named as
  // the command spells it, "character" for select_emoji and "ids" for the news.
  const std::pair<const char*, const char*> rows[] = {
      {"hide_banner", "command hide_banner missing required key id"},
      {"toggle_favorite", "command toggle_favorite missing required key id"},
      {"select_emoji", "command select_emoji missing required key character"},
      {"delete_own_charm", "command delete_own_charm missing required key id"},
      {"mark_news_read", "command mark_news_read missing required key ids"},
  };
  for (const auto& [name, error] : rows)
    EXPECT_EQ(refused(name, "{}"), error);
  // One wrong element refuses the whole call: "a" comes before it and is still not recorded.
  EXPECT_EQ(refused("mark_news_read", R"({"ids": ["a", 1]})"),
            "invalid args `ids` for command `mark_news_read`: invalid type: integer `1`, expected "
            "a string");
  EXPECT_TRUE(saved().preferences.news_read.empty());
}

// ---- saying templates -----------------------------------------------------------

TEST_F(GalleryTest, SayingTemplatesListTheTemplateCharmsWithTheirDesign) {
  start();
  // Compared as one text, so the order of the members, the "0.0" form of numbers and the nulls for
  // absent colours are all fixed. A field added to the design has to be added here.
  EXPECT_EQ(
      json::write_compact(call("list_saying_templates")),
      R"([{"id":"card","name":"Card","image":"data:image/svg+xml;base64,PHN2Zy8+","template":)"
      R"({"kind":"picture","box":[0.0,0.0,1.0,1.0],"color":"#000000","color2":null,)"
      R"("font":"serif","bold":false,"align":"center","outline":null,"outlineWidth":0.0,)"
      R"("shadow":null,"glow":null,"shape":"straight","spacing":0.0,"uppercase":false,)"
      R"("loopColor":null,"maxChars":20,"maxLines":2,"sample":""}}])");
  clear_registries();
  // Without a template charm the answer is an empty list and not an error.
  EXPECT_EQ(json::write_compact(call("list_saying_templates")), "[]");
}

TEST_F(GalleryTest, MakingASayingCharmChecksThePictureThenRefuses) {
  start();
  const std::string prefix = "data:image/png;base64,";
  // The picture is decoded before the command says that sayings are not available, so a bad one
  // gives its own message. The prefix may be missing or repeated, and an empty picture decodes to
  // nothing and passes. "iVBORw0" has 7 characters and no padding, so it is not accepted as
  // base64, while "iVBORw0=" is.
  const std::pair<std::string, const char*> rows[] = {
      {prefix + "iVBORw0=", "My sayings isn't available yet."},
      {prefix + prefix + "iVBORw0=", "My sayings isn't available yet."},
      {"iVBORw0=", "My sayings isn't available yet."},
      {"", "My sayings isn't available yet."},
      {prefix, "My sayings isn't available yet."},
      {prefix + "not base64!", "The picture couldn't be made."},
      {prefix + "iVBORw0", "The picture couldn't be made."},
  };
  for (const auto& [png, error] : rows) {
    // Built as values and not as JSON text, so the picture strings reach the command without any
    // escaping.
    json::Value args = json::Object{json::Member{"template", {}, json::Value("card")},
                                    json::Member{"text", {}, json::Value("Hi")},
                                    json::Member{"png", {}, json::Value(png)}};
    auto reply = commands::invoke(*app, "make_saying_charm", args);
    ASSERT_FALSE(reply.has_value()) << png;
    EXPECT_EQ(reply.error(), error) << png;
  }
  // A missing key is reported before either of the other answers.
  EXPECT_EQ(refused("make_saying_charm", R"({"template": "card", "text": "Hi"})"),
            "command make_saying_charm missing required key png");
}

}  // namespace
