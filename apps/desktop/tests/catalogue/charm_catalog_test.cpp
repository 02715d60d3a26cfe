/*
 * Tests the choice of catalogue key and sync timing, the loading of a cached catalogue from disk,
 * and the app's own sync for new charms. Fake charms are signed into an envelope, which is either
 * written straight into a cache folder or published by a storage server; the tests then look at
 * the charm registry, the files on disk and what the fake overlay and desktop recorded. The
 * registry outlives each test, so the fixtures empty it of downloaded charms on the way out. The
 * app tests must have the key variable and the paths in place before start(), and destroy the app
 * before the folder goes.
 */
#include "catalogue/charm_catalog.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app_fakes.hpp"
#include "catalog_signing.hpp"
#include "commands.hpp"
#include "controller.hpp"
#include "storage_fixture.hpp"
#include "swaylet_core/builtin.hpp"
#include "swaylet_core/packs.hpp"

namespace {

namespace fs = std::filesystem;
namespace builtin = swaylet_core::builtin;
using namespace swaylet_desktop;
using test_support::FakeCharm;
using test_support::loadable_charm;

// Replaces a file that is already there, which the tests use to damage one picture or swap the
// envelope after write_cache. The stream is a temporary, so the content is flushed and closed
// before the function returns.
void write_file(const fs::path& path, std::string_view content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// What the sync leaves in a cache folder: the envelope and each charm's files.
void write_cache(const fs::path& cache, const std::vector<FakeCharm>& charms,
                 const catalog_signing::TestKey& key = catalog_signing::test_key()) {
  // The key signs the envelope but leaves the charm files alone. Files go to
  // <cache>/<id>/<version>/<path>, so version 3 of "cached-moon" has its picture under
  // cached-moon/3/.
  write_file(cache / "catalog.json", test_support::envelope_text(charms, key));
  for (const FakeCharm& c : charms) {
    for (const auto& f : c.files)
      write_file(cache / c.id / std::to_string(c.version) / f.path, f.content);
  }
}

bool said(const std::vector<std::string>& calls, const std::string& call) {
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// Asked separately from load(): a charm can load and still be kept out of the gallery, so neither
// answer stands in for the other.
bool is_listed(const std::string& id) {
  const auto ids = builtin_charms().listable();
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

class TempFolder : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the name it chose over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/swaylet-catalog-XXXXXX";
    root_ = ::mkdtemp(pattern);
  }
  void TearDown() override {
    // The charm registry is the process's: leave it as the next test expects.
    builtin::retain_downloaded({});
    fs::remove_all(root_);
  }
  fs::path root_;
};

// The key decides whose catalogues are accepted. An override therefore counts when the endpoints
// are loopback and the text is not empty; the other cases fall back to the key built into the
// program.
TEST(CatalogPublicKey, OnlyATestServerOnThisMachineMayBringItsOwnKey) {
  const std::string build_key(swaylet_core::catalog::configured_public_key());
  const std::string test_key = catalog_signing::test_key().public_base64();
  const server::Endpoints production = server::endpoints_from("https://api.example.com", "");
  const server::Endpoints loopback = server::endpoints_from("http://127.0.0.1:8080", "");
  struct Case {
    const char* what;
    server::Endpoints endpoints;
    // Empty optional means no override was given, which is a different case from an override that
    // is the empty string. Both end at the build's key.
    std::optional<std::string_view> override;
    std::string expected;
  };
  const Case cases[] = {
      {"production ignores the override", production, test_key, build_key},
      {"loopback takes it", loopback, test_key, test_key},
      {"loopback without one", loopback, std::nullopt, build_key},
      {"an empty override", loopback, "", build_key},
      {"no server at all", server::Endpoints{}, test_key, build_key},
  };
  for (const Case& c : cases)
    EXPECT_EQ(charm_catalog::catalog_public_key(c.endpoints, c.override), c.expected) << c.what;
}

// The period is read as whole seconds and has to be a positive number from end to end: "2" gives 2
// s and "90" gives 90 s on loopback, while "2x", "0", "-1" and "" give the hourly 3600 s.
// Production stays hourly even with "2".
TEST(LoopTiming, FiveSecondsThenHourlyUnlessATestServerAsksForLess) {
  using namespace std::chrono_literals;
  const server::Endpoints production = server::endpoints_from("https://api.example.com", "");
  const server::Endpoints loopback = server::endpoints_from("http://127.0.0.1:8080", "");
  struct Case {
    server::Endpoints endpoints;
    std::optional<std::string_view> period;
    std::chrono::milliseconds expected;
  };
  const Case cases[] = {
      {production, "2", 3600s}, {loopback, "2", 2s},     {loopback, std::nullopt, 3600s},
      {loopback, "0", 3600s},   {loopback, "2x", 3600s}, {loopback, "-1", 3600s},
      {loopback, "", 3600s},    {loopback, "90", 90s},
  };
  for (const Case& c : cases) {
    const auto timing = charm_catalog::loop_timing(c.endpoints, c.period);
    // The wait before the first sync is 5 s in each case; an override shortens the period and not
    // this wait.
    EXPECT_EQ(timing.first, 5s);
    EXPECT_EQ(timing.period, c.expected) << c.period.value_or("(none)");
  }
}

using CachedCatalogueTest = TempFolder;

TEST_F(CachedCatalogueTest, AVerifiedCacheRegistersItsIntactCharmsForHangingAndListing) {
  const fs::path cache = root_ / "charms";
  write_cache(cache, {loadable_charm("cached-moon", 3, "Cached Moon"),
                      loadable_charm("cached-sun", 1, "Cached Sun")});
  // One charm's picture was damaged on disk: it stays out.
  write_file(cache / "cached-sun" / "1" / "art.svg", "<svg/>");

  // The picture was overwritten after the envelope was signed, so the signature still holds and
  // the mismatch shows up per charm. One damaged charm does not turn the outcome into a rejection.
  const auto outcome = charm_catalog::install_cached_catalogue(
      cache, catalog_signing::test_key().public_base64(), "1.0.0", charm_catalog::core_registry());

  EXPECT_EQ(outcome, charm_catalog::CachedCatalogue::installed);
  const auto moon = builtin_charms().load("cached-moon");
  ASSERT_TRUE(moon) << moon.error();
  EXPECT_FLOAT_EQ(moon->size, 40.0f);
  EXPECT_TRUE(is_listed("cached-moon"));
  EXPECT_FALSE(builtin_charms().load("cached-sun"));
  EXPECT_FALSE(is_listed("cached-sun"));
}

// Separates a cache that is refused from one that is not there. A wrong signature is reported on
// stderr as rejected; a missing or malformed envelope counts as no cache at all and prints
// nothing.
TEST_F(CachedCatalogueTest, ARejectedOrUnreadableCacheRegistersNothing) {
  const fs::path cache = root_ / "charms";
  const std::string key = catalog_signing::test_key().public_base64();
  struct Case {
    const char* what;
    std::optional<std::string> envelope;  // none: no "catalog.json"
    charm_catalog::CachedCatalogue outcome;
    std::string printed;
  };
  const std::vector<FakeCharm> charms = {loadable_charm("cached-star", 1, "Cached Star")};
  const Case cases[] = {
      {"another signer", test_support::envelope_text(charms, catalog_signing::stranger_key()),
       charm_catalog::CachedCatalogue::rejected,
       "[swaylet] cached catalogue rejected: catalogue signature: the catalogue's signature is "
       "not valid\n"},
      {"no file", std::nullopt, charm_catalog::CachedCatalogue::none, ""},
      {"not an envelope", std::string("{\"payload\": 1}"), charm_catalog::CachedCatalogue::none,
       ""},
  };
  for (const Case& c : cases) {
    // Each case starts again from a complete, correctly signed cache, so the envelope is the one
    // thing that differs and intact charm files alone are shown not to be enough.
    fs::remove_all(cache);
    write_cache(cache, charms);
    if (c.envelope)
      write_file(cache / "catalog.json", *c.envelope);
    else
      fs::remove(cache / "catalog.json");
    // Capturing has to begin before the call and is ended by GetCapturedStderr, so each case sees
    // its own output. The empty expectation is a real check: those cases must stay silent.
    testing::internal::CaptureStderr();
    const auto outcome = charm_catalog::install_cached_catalogue(cache, key, "1.0.0",
                                                                 charm_catalog::core_registry());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.printed) << c.what;
    EXPECT_EQ(outcome, c.outcome) << c.what;
    EXPECT_FALSE(builtin_charms().load("cached-star")) << c.what;
  }
}

// Exercises the registry functions that the install and the sync are given, against the real
// registry. Registering answers with the id read from the manifest, not one the caller passes in.
TEST_F(CachedCatalogueTest, CoreRegistryNamesOnlyPlainCharmsAsNew) {
  const auto registry = charm_catalog::core_registry();
  const auto plain = loadable_charm("plain-charm", 1, "Plain");
  server::CharmFiles files;
  for (const auto& f : plain.files)
    files.emplace_back(f.path, f.content);
  ASSERT_EQ(registry.register_downloaded(files), "plain-charm");
  EXPECT_TRUE(registry.loads_as_plain_charm("plain-charm"));
  EXPECT_FALSE(registry.loads_as_plain_charm("not-registered"));

  // An empty JSON object is a readable manifest without the needed fields. It has to come back as
  // an error with a text.
  const auto refused = registry.register_downloaded({{"manifest.json", "{}"}});
  ASSERT_FALSE(refused);
  EXPECT_FALSE(refused.error().empty());

  // Retaining an empty list drops each downloaded charm, which is also how TempFolder cleans up.
  registry.retain_downloaded({});
  EXPECT_FALSE(builtin_charms().load("plain-charm"));
}

// The application with its sync pointed at a loopback storage server.
class AppSyncTest : public TempFolder {
 protected:
  void SetUp() override {
    TempFolder::SetUp();
    ::setenv("SWAYLET_CATALOG_PUBLIC_KEY", catalog_signing::test_key().public_base64().c_str(), 1);
    auto paths = app_paths(std::nullopt, (root_ / "home").string());
    options.paths = *paths;
    options.version = "1.0.0";
    options.endpoints = storage.endpoints();
    // An hour is far longer than a test runs, so work on these periods does not come round again
    // in the middle of one and disturb the request counts.
    options.periods = {std::chrono::hours(1), std::chrono::hours(1), std::chrono::hours(1),
                       std::chrono::hours(1), std::chrono::hours(1)};
  }
  void TearDown() override {
    // The app goes first because it still uses the fakes, the variable and the folder. The base
    // class then empties the registry and deletes the folder.
    app.reset();
    ::unsetenv("SWAYLET_CATALOG_PUBLIC_KEY");
    TempFolder::TearDown();
  }
  void start() {
    app = std::make_unique<controller::App>(overlay, desktop, builtin_charms(), options);
    ASSERT_TRUE(controller::setup(*app));
  }
  // Runs the sync within the call, so the files, the registry and the notifications can be checked
  // as soon as it returns.
  commands::Reply check() { return commands::invoke(*app, "check_for_new_charms", nullptr); }
  // Counts the fetches of the catalogue itself; requests for a charm's files do not match and are
  // left out.
  std::size_t catalogue_requests() const {
    std::size_t count = 0;
    for (const auto& r : storage.relay_requests())
      count += r.target.find("catalog.json") != std::string::npos;
    return count;
  }

  test_support::Storage storage;
  controller::AppOptions options;
  test_support::FakeOverlay overlay;
  test_support::FakeDesktop desktop;
  // Declared after the fakes and the storage, so that it is destroyed before them even if nobody
  // resets it.
  std::unique_ptr<controller::App> app;
};

TEST_F(AppSyncTest, CheckForNewCharmsNamesTheNewOnesAndTellsTheViews) {
  storage.publish({loadable_charm("first-charm", 1, "First Charm")}, "\"a\"");
  start();
  // No earlier catalogue: nothing counts as new, but the charm arrived.
  ASSERT_EQ(check(), swaylet_core::json::Value(swaylet_core::json::Object{
                         {"newCharms", {}, swaylet_core::json::Array{}}}));
  EXPECT_TRUE(fs::exists(options.paths.charms / "first-charm" / "1" / "art.svg"));
  EXPECT_TRUE(app->charms.load("first-charm"));

  // The first charm is published again unchanged, so the answer must name the difference between
  // the two catalogues and not the whole list.
  storage.publish({loadable_charm("first-charm", 1, "First Charm"),
                   loadable_charm("second-charm", 1, "Second Charm")},
                  "\"b\"");
  // Drops the event of the first check; otherwise the exact comparison at the end would see two.
  desktop.events.clear();
  testing::internal::CaptureStderr();
  const auto reply = check();
  const std::string printed = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(reply) << reply.error();
  const auto* names = reply->find("newCharms");
  ASSERT_NE(names, nullptr);
  ASSERT_EQ(names->as_array().size(), 1u);
  EXPECT_EQ(names->as_array()[0].as_string(), "Second Charm");
  EXPECT_NE(printed.find("[swaylet] charm list updated; 1 new\n"), std::string::npos);
  ASSERT_FALSE(desktop.notifications.empty());
  EXPECT_EQ(desktop.notifications.back().first, "New charm: Second Charm");
  // The menu and the views hear of it on the main thread (here: at once).
  EXPECT_EQ(desktop.event_names(), std::vector<std::string>{"charms-changed"});
}

TEST_F(AppSyncTest, AHangingCharmTheCatalogueDropsIsReplacedByTheStar) {
  storage.publish({loadable_charm("gone-charm", 1, "Gone")}, "\"a\"");
  start();
  ASSERT_TRUE(check());
  ASSERT_TRUE(controller::select_charm(*app, "gone-charm"));
  // Selecting stores the choice, and applying puts it on the overlay. The test needs the charm
  // really hanging before the catalogue drops it.
  controller::apply_current_charm(*app);
  ASSERT_EQ(overlay.shown_charm, "gone-charm");

  // A signed catalogue without charms is a valid one, so this withdraws the charm and does not
  // count as a failed sync. The overlay, the state and the cache folder must all follow.
  storage.publish({}, "\"b\"");
  testing::internal::CaptureStderr();
  ASSERT_TRUE(check());
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("[swaylet] gone-charm is no longer available; switching to lucky-star"),
            std::string::npos);
  EXPECT_EQ(overlay.shown_charm, "lucky-star");
  EXPECT_EQ(app->shared().snapshot().charm, "lucky-star");
  EXPECT_FALSE(fs::exists(options.paths.charms / "gone-charm"));
}

TEST_F(AppSyncTest, SetupInstallsTheCachedCatalogueSoASavedDownloadedCharmHangsAgain) {
  // Nothing is published on the server here, so the charm can come only from the disk. Setup has
  // to install the cache before it applies the saved state, or "saved-charm" would not load and
  // could not hang.
  write_cache(options.paths.charms, {loadable_charm("saved-charm", 2, "Saved")});
  write_file(options.paths.state_file, R"({"charm": "saved-charm"})");
  start();
  EXPECT_EQ(overlay.shown_charm, "saved-charm");
  EXPECT_EQ(app->shared().snapshot().charm, "saved-charm");
}

TEST_F(AppSyncTest, TheGalleryOpensAtOnceAndSyncsOnlyWhenNoneFinishedLately) {
  storage.publish({loadable_charm("gallery-charm", 1, "Gallery")}, "\"a\"");
  start();
  ASSERT_TRUE(commands::invoke(*app, "open_gallery", nullptr));
  EXPECT_TRUE(said(desktop.window_calls, "create index.html?page=gallery"));
  // The gallery's sync runs on the app's threads; stopping them waits for it.
  app->threads.stop();
  EXPECT_EQ(catalogue_requests(), 1u);

  // The second opening comes right after a finished sync. It navigates the existing window and the
  // request count stays at 1; the threads are stopped before counting so that a late request would
  // be seen.
  ASSERT_TRUE(commands::invoke(*app, "open_gallery", nullptr));
  app->threads.stop();
  EXPECT_TRUE(said(desktop.window_calls, R"(navigate main "gallery")"));
  EXPECT_EQ(catalogue_requests(), 1u);
}

// The options get no endpoints, unlike in AppSyncTest. The check must then answer with an error
// and not with an empty list of new charms, and must not create the charm folder.
TEST(UnconfiguredSync, SaysSoAndAnswersTheCheckWithIt) {
  char pattern[] = "/tmp/swaylet-catalog-XXXXXX";
  const fs::path root = ::mkdtemp(pattern);
  controller::AppOptions options;
  options.paths = *app_paths(std::nullopt, (root / "home").string());
  options.version = "1.0.0";
  test_support::FakeOverlay overlay;
  test_support::FakeDesktop desktop;
  {
    // Lives in its own block so that it is gone before the folder is deleted.
    controller::App app(overlay, desktop, builtin_charms(), options);
    const auto reply = commands::invoke(app, "check_for_new_charms", nullptr);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "no charm server is configured");
    EXPECT_FALSE(fs::exists(options.paths.charms));
  }
  fs::remove_all(root);
}

}  // namespace
