// The create page's style list, the sample pictures through the test
// storage server and its relay with their cache, the assistants' web apps,
// and the picture types.

#include "photo/prompts.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <limits>
#include <thread>

#include "app_fakes.hpp"
#include "catalogue/catalog_sync.hpp"
#include "commands.hpp"
#include "controller.hpp"
#include "controller_fixture.hpp"
#include "server/server.hpp"
#include "storage_fixture.hpp"
#include "swaylet_core/crypto.hpp"

namespace {

namespace fs = std::filesystem;
namespace commands = swaylet_desktop::commands;
namespace controller = swaylet_desktop::controller;
namespace json = swaylet_core::json;
namespace photo = swaylet_core::photo;
namespace prompts = swaylet_desktop::prompts;
using test_support::read_file;
using ::testing::HasSubstr;

// Checks a style's path from the catalogue to the create page: how the list is written as JSON,
// how its sample pictures are fetched and cached, and which address each assistant opens. The list
// tests hand their data and a fixed clock straight to the function. The picture tests publish one
// style, then invoke the command on a running app and compare the reply, the request counts and
// the cache folder. The published styles live in process-wide state behind photo::set_from, so the
// tests that fill it empty it again. Options must be set before the app is built from them.
constexpr std::int64_t kNow = 1'750'000'000;

// Leaves category, pictures, effect, sound and time unset, so a list made from it shows the
// defaults: effect "hop", sound "chime.wav", category null and addedAt 0.
photo::CharmPrompt style(std::string id) {
  photo::CharmPrompt p;
  p.id = std::move(id);
  // Built from p.id because the parameter was moved from on the line above.
  p.title = "Title of " + p.id;
  p.prompt = "A prompt long enough.";
  return p;
}

// The name is padded on purpose: " Shelf cute " must come out as "Shelf cute".
photo::PromptCategory shelf(std::string id) {
  photo::PromptCategory c;
  c.id = std::move(id);
  c.name = " Shelf " + c.id + " ";
  return c;
}

TEST(PromptList, ItemsAndTheShelvesInUse) {
  photo::CharmPrompt plain = style("plain");
  photo::CharmPrompt full = style("full");
  full.title = " Full ";
  // The English translation wins over the style's own title and is trimmed as well, so " Full "
  // does not appear in the output.
  full.translations = {{"en", {" English title "}}};
  // The trimming must take the ideographic space U+3000 along with the ASCII white space at both
  // ends, but leave the two spaces inside the text.
  full.prompt = " \n\tKeep  inside \u3000\n";
  full.before = photo::PromptImage{"uploads/a.png", std::string(64, 'a'), 1};
  full.effect = "spin";
  full.sound = "none";
  full.category = "cute";
  full.added_at = kNow;
  photo::CharmPrompt lost = style("lost");
  // No shelf has this id, so the item's category becomes null instead of pointing at a shelf the
  // page doesn't get.
  lost.category = "nowhere";
  lost.after = photo::PromptImage{"uploads/a.png", std::string(64, 'a'), 1};

  const json::Value list =
      prompts::prompt_list({plain, full, lost}, {shelf("unused"), shelf("cute")}, kNow);
  // Comparing the whole text also fixes the order of the keys and of the styles. The shelf
  // "unused" is absent because no style names it.
  EXPECT_EQ(json::write_compact(list),
            R"({"categories":[{"id":"cute","name":"Shelf cute"}],"prompts":[)"
            R"({"id":"plain","title":"Title of plain","prompt":"A prompt long enough.",)"
            R"("hasBefore":false,"hasAfter":false,"effect":"hop","sound":"chime.wav",)"
            R"("category":null,"isNew":false,"addedAt":0},)"
            R"({"id":"full","title":"English title","prompt":"Keep  inside",)"
            R"("hasBefore":true,"hasAfter":false,"effect":"spin","sound":"none",)"
            R"("category":"cute","isNew":true,"addedAt":1750000000},)"
            R"({"id":"lost","title":"Title of lost","prompt":"A prompt long enough.",)"
            R"("hasBefore":false,"hasAfter":true,"effect":"hop","sound":"chime.wav",)"
            R"("category":null,"isNew":false,"addedAt":0}]})");
}

// Two weeks are 14 * 86,400 = 1,209,600 seconds. An age from 0 to 1,209,599 counts as new; the
// full two weeks and a time in the future do not.
TEST(PromptList, NewForTwoWeeksFromItsTime) {
  struct Case {
    std::optional<std::int64_t> added;
    bool is_new;
  };
  // The smallest number is there for the arithmetic: kNow minus it lies beyond the range of int64,
  // so a plain subtraction would overflow.
  const Case cases[] = {
      {kNow, true},
      {kNow - 1'209'599, true},
      {kNow - 1'209'600, false},
      {kNow + 1, false},
      {std::nullopt, false},
      {-5, false},
      // The catalogue's number at the ends of its range.
      {std::numeric_limits<std::int64_t>::min(), false},
      {std::numeric_limits<std::int64_t>::max(), false},
  };
  for (const Case& c : cases) {
    photo::CharmPrompt p = style("s");
    p.added_at = c.added;
    // Kept in a variable because the item below is a reference into it.
    const json::Value list = prompts::prompt_list({p}, {}, kNow);
    const json::Value& item = list.find("prompts")->as_array().at(0);
    EXPECT_EQ(item.find("isNew")->as_bool(), c.is_new) << c.added.value_or(0);
    // The time is passed on unchanged even when it makes no sense, such as -5; only a missing one
    // turns into 0.
    EXPECT_EQ(*item.find("addedAt")->as_i64(), c.added.value_or(0));
  }
}

// The ending is compared with its case, and whatever is neither ".png" nor ".jpg" here falls back
// to WebP. "png" and the empty path are shorter than the four bytes compared, while ".jpg" is
// exactly that long.
TEST(ImageMimeType, ByTheLastFourBytes) {
  struct Case {
    const char* path;
    const char* type;
  };
  const Case cases[] = {{"uploads/a.png", "image/png"},
                        {"uploads/a.jpg", "image/jpeg"},
                        {"uploads/a.webp", "image/webp"},
                        {"uploads/a.PNG", "image/webp"},
                        {"png", "image/webp"},
                        {"", "image/webp"},
                        {".jpg", "image/jpeg"}};
  for (const Case& c : cases)
    EXPECT_EQ(server::image_mime_type(c.path), c.type) << c.path;
}

// ---- sample pictures ------------------------------------------------------------------

class SamplePictureTest : public ::testing::Test {
 protected:
  // The endpoints go into the options first, since the app is built from them. The style is
  // published last, once setup has run.
  void SetUp() override {
    home.options.endpoints = storage.endpoints();
    start_app();
    publish(picture);
  }
  void start_app() {
    // Without this, a second call would build the new app while the old one still runs on the same
    // home, because an assignment destroys the old object only after the new one exists.
    app.reset();
    app = std::make_unique<controller::App>(overlay, desktop, swaylet_desktop::builtin_charms(),
                                            home.options);
    auto ready = controller::setup(*app);
    ASSERT_TRUE(ready) << ready.error();
  }
  // The app goes before the list is emptied, and the emptying keeps "clay" out of later tests in
  // the same process.
  void TearDown() override {
    app.reset();
    photo::set_from({});
  }

  // The style "clay" with its "before" picture as the catalogue describes it
  // (size and digest of `described`), served by the relay as `served`.
  void publish(const std::string& described, std::optional<std::string> served = std::nullopt) {
    // Taken from the described bytes and not from the served ones, so passing a different `served`
    // yields an answer that fails the check.
    const std::string digest = server::sha256_hex(described);
    photo::set_from({json::Object{
        {"id", {}, "clay"},
        {"title", {}, "Clay"},
        {"prompt", {}, "Make it clay, please."},
        {"before",
         {},
         json::Object{{"path", {}, "uploads/clay-before.jpg"},
                      {"sha256", {}, digest},
                      {"size", {}, described.size()}}},
    }});
    // The cache names a picture by its digest, so publishing the same description again leads to
    // the same file.
    cache_file = home.options.paths.charms / "prompts" / (digest + ".jpg");
    // The body is captured by value because the requests arrive after publish has returned.
    storage.set_fault(
        [body = served.value_or(described)](
            bool relay,
            const test_support::HttpRequest& r) -> std::optional<test_support::HttpReply> {
          // Only the relay's address for this picture is answered here. A direct request gets
          // nothing from this function, which lets the counts tell the two ways apart.
          if (relay && r.target == "/swaylet-api" + std::string(test_support::kBase) +
                                       "/uploads/clay-before.jpg")
            return test_support::HttpReply(200, body);
          return std::nullopt;
        });
  }

  commands::Reply image(std::string_view id = "clay", std::string_view which = "before") {
    return commands::invoke(*app, "charm_prompt_image",
                            json::Object{{"id", {}, id}, {"which", {}, which}});
  }
  // Gives an empty text for an unexpected success, so the caller's comparison fails too and
  // error() is not read from a reply that holds a value.
  std::string refusal(const commands::Reply& reply) {
    EXPECT_FALSE(reply);
    return reply ? "" : reply.error();
  }
  // Requests for the picture; the app's start sends requests of its own
  // (the install report) at a time of its choosing.
  static std::size_t for_picture(const std::vector<test_support::HttpRequest>& requests) {
    return static_cast<std::size_t>(
        std::ranges::count_if(requests, [](const test_support::HttpRequest& r) {
          // The relay puts a prefix before the path, so comparing the end matches relayed and
          // direct requests alike.
          return r.target.ends_with("/uploads/clay-before.jpg");
        }));
  }
  std::size_t relay_requests() const { return for_picture(storage.relay_requests()); }
  // When this equals relay_requests(), the direct address was not asked.
  std::size_t requests() const {
    return relay_requests() + for_picture(storage.backend_requests());
  }

  test_support::Storage storage;
  test_support::TestHome home{"prompts"};
  test_support::FakeOverlay overlay;
  test_support::FakeDesktop desktop;
  // Declared after the storage server, the home and the fakes, so it is destroyed before them even
  // if TearDown did not run.
  std::unique_ptr<controller::App> app;
  // 317 bytes: a head of 17 that begins like a JPEG, then 300 times 'j'.
  const std::string picture =
      std::string("\xFF\xD8\xFF\xE0 a small jpeg ", 17) + std::string(300, 'j');
  // Must stay below `picture`, since members are initialised in the order they are declared.
  const std::string url = "data:image/jpeg;base64," + swaylet_core::crypto::base64_encode(
                                                          swaylet_core::crypto::as_bytes(picture));
  fs::path cache_file;
};

TEST_F(SamplePictureTest, ComesThroughTheRelayAndIsThenServedFromTheCache) {
  auto first = image();
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->as_string(), url);
  EXPECT_EQ(relay_requests(), 1u);
  EXPECT_EQ(requests(), 1u);
  EXPECT_EQ(read_file(cache_file), picture);
  // Nothing but the picture itself is left in the cache.
  EXPECT_EQ(
      std::distance(fs::directory_iterator(cache_file.parent_path()), fs::directory_iterator()), 1);

  auto second = image();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->as_string(), url);
  // Still one request after two calls, so the second answer came from the file.
  EXPECT_EQ(relay_requests(), 1u);
}

TEST_F(SamplePictureTest, TheSyncsPruningTakesThePicturesAndTheyComeAgain) {
  ASSERT_TRUE(image());
  // With nothing named to keep, the pruning removes the whole folder of sample pictures; the next
  // call has to make the folder again as well as the file.
  server::prune_charm_folders(home.options.paths.charms, {});
  EXPECT_FALSE(fs::exists(cache_file.parent_path()));
  auto again = image();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->as_string(), url);
  EXPECT_EQ(relay_requests(), 2u);
  EXPECT_TRUE(fs::exists(cache_file));
}

TEST_F(SamplePictureTest, AChangedCacheFileIsBypassedAndRewritten) {
  ASSERT_TRUE(image());
  // Fifteen bytes in place of 317. The temporary stream closes at the end of the statement, so the
  // text is on disk before the next call reads it.
  std::ofstream(cache_file, std::ios::binary) << "changed by hand";
  auto again = image();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->as_string(), url);
  EXPECT_EQ(relay_requests(), 2u);
  EXPECT_EQ(read_file(cache_file), picture);
}

TEST_F(SamplePictureTest, AnAnswerThatDoesNotMatchCachesNothing) {
  std::string wrong = picture;
  wrong[20] = 'x';
  // One byte too many, one too few, and one changed at the right length. Only the digest can tell
  // the last from the real picture.
  const std::string cases[] = {picture + "!", picture.substr(0, picture.size() - 1), wrong};
  for (const std::string& served : cases) {
    publish(picture, served);
    EXPECT_EQ(refusal(image()), "The sample picture doesn't match.") << served.size();
    EXPECT_FALSE(fs::exists(cache_file));
  }
}

TEST_F(SamplePictureTest, RefusalsBeforeAnyRequest) {
  // "After" fails because the word is matched with its case; "after" is a proper choice, but this
  // style has no such picture. Both get the same text.
  EXPECT_EQ(refusal(image("clay", "After")), "No sample picture.");
  EXPECT_EQ(refusal(image("clay", "after")), "No sample picture.");
  EXPECT_EQ(refusal(image("clay", "")), "No sample picture.");
  EXPECT_EQ(refusal(image("Clay")), "This prompt isn't available any more.");
  EXPECT_EQ(requests(), 0u);
}

TEST_F(SamplePictureTest, AFileInTheCacheFoldersPlaceStillGivesThePicture) {
  // Makes the charms folder only, so that a plain file can take the place of the "prompts" folder
  // inside it.
  fs::create_directories(cache_file.parent_path().parent_path());
  std::ofstream(cache_file.parent_path()) << "not a folder";
  for (int i = 1; i <= 2; ++i) {
    auto reply = image();
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(reply->as_string(), url);
    // One more request each round: nothing could be cached, yet the picture is still answered.
    EXPECT_EQ(relay_requests(), static_cast<std::size_t>(i));
  }
}

TEST_F(SamplePictureTest, ServerRefusalIsWordedOnce) {
  // Ignores which way a request came, so relay and direct address both refuse. The exact
  // comparison below shows that the user still reads a single sentence.
  storage.set_fault([](bool, const test_support::HttpRequest&) {
    return std::optional<test_support::HttpReply>(test_support::HttpReply(403));
  });
  EXPECT_EQ(refusal(image()), "Swaylet's server couldn't answer that (403). Try again later.");
  EXPECT_FALSE(fs::exists(cache_file));
}

TEST_F(SamplePictureTest, QuittingEndsADownloadThatTrickles) {
  // One byte a second, under a time limit far longer than the wait below.
  home.options.endpoints.request_timeout = std::chrono::seconds(20);
  // The running app was built with the old time limit, so it has to be built again.
  start_app();
  // At one byte a second the 317 bytes take over five minutes, so neither the end of the picture
  // nor the time limit of 20 seconds can explain an answer within the 5 seconds waited below.
  storage.set_fault([this](bool, const test_support::HttpRequest& r) {
    std::optional<test_support::HttpReply> reply;
    if (r.target.ends_with("/uploads/clay-before.jpg")) {
      reply.emplace(200, picture);
      reply->byte_interval = std::chrono::seconds(1);
    }
    return reply;
  });
  // The call blocks, so it needs a thread of its own. The future joins that thread when destroyed,
  // which keeps the fixture alive for it even if an assertion returns early.
  auto reply = std::async(std::launch::async, [this] { return image(); });
  // Waits until the relay has been asked; otherwise the stop could come before there is a download
  // to end.
  while (relay_requests() == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  app->threads.abandon();
  ASSERT_EQ(reply.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(refusal(reply.get()), server::kStoppedText);
  // The direct address was not tried, and nothing half-read was kept.
  EXPECT_EQ(requests(), 1u);
  EXPECT_FALSE(fs::exists(cache_file));
}

TEST(SamplePictureCache, NoFolderWithoutAHome) {
  test_support::FakeOverlay overlay;
  test_support::FakeDesktop desktop;
  // The paths stay unset, which is the case under test.
  controller::AppOptions options;
  options.version = "0.1.11";
  controller::App app(overlay, desktop, swaylet_desktop::builtin_charms(), options);
  photo::set_from({json::Object{
      {"id", {}, "clay"},
      {"title", {}, "Clay"},
      {"prompt", {}, "Make it clay, please."},
      {"after",
       {},
       json::Object{
           {"path", {}, "uploads/a.png"}, {"sha256", {}, std::string(64, 'a')}, {"size", {}, 10}}},
  }});
  auto reply = prompts::charm_prompt_image(app, "clay", "after");
  // Emptied before the assertion, which would return from the test on failure and leave the style
  // behind.
  photo::set_from({});
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), "No cache folder.");
}

// ---- the assistants ---------------------------------------------------------------------

TEST(AiSites, OpenTheConfiguredAddress) {
  test_support::TestHome home("ai-sites");
  test_support::FakeOverlay overlay;
  test_support::FakeDesktop desktop;
  controller::App app(overlay, desktop, swaylet_desktop::builtin_charms(), home.options);
  ASSERT_TRUE(controller::setup(app));

  for (const char* site : {"chatgpt", "gemini"}) {
    auto address = prompts::ai_site_address(site);
    ASSERT_TRUE(address) << site;
    EXPECT_TRUE(address->starts_with("https://")) << *address;
    auto reply = commands::invoke(app, "open_ai_site", json::Object{{"site", {}, site}});
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_TRUE(reply->is_null());
    // The fake records what it was asked to open, so the browser must get the same address that
    // the lookup gives.
    EXPECT_EQ(desktop.opened.back(), *address);
  }
  EXPECT_TRUE(prompts::ai_site_address("chatgpt")->ends_with("/"));
  EXPECT_TRUE(prompts::ai_site_address("gemini")->ends_with("/app"));

  desktop.refuse_open.insert(std::string(*prompts::ai_site_address("gemini")));
  auto refused = commands::invoke(app, "open_ai_site", json::Object{{"site", {}, "gemini"}});
  ASSERT_FALSE(refused);
  // The part after the colon is the fake desktop's own reason, passed on to the user.
  EXPECT_EQ(refused.error(), "Couldn't open the browser: no program for " +
                                 std::string(*prompts::ai_site_address("gemini")));

  // Counted after the refusal above, so the check at the end covers the unknown names alone.
  const std::size_t opened = desktop.opened.size();
  for (const char* site : {"ChatGPT", "", "bard"}) {
    auto unknown = commands::invoke(app, "open_ai_site", json::Object{{"site", {}, site}});
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "Unknown site.");
  }
  EXPECT_EQ(desktop.opened.size(), opened);
}

}  // namespace
