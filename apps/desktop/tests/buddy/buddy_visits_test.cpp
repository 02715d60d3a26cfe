/*
 * Follows the buddy's visits from call or reminder to departure, using a fake desktop that records
 * its window calls as strings. A visit begins with buddy_call or when buddy::tick finds a reminder
 * due; buddy_current describes it, and buddy_answer and buddy_leave must quote its serial. The
 * walk in is made of steps posted to the desktop, which run only when a test calls run_posted. Two
 * clocks are moved by hand: unix_time for reminders and pauses, and monotonic for how long a visit
 * has stood. Other tests cover the pause menu, the capture preference and who walks in.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <thread>

#include "app/preferences.hpp"
#include "buddy/buddy.hpp"
#include "buddy/buddy_page.hpp"
#include "buddy_character.hpp"
#include "catalogue/gallery.hpp"
#include "commands.hpp"
#include "integration/menu.hpp"
#include "running_app.hpp"
#include "swaylet_core/buddy_habits.hpp"
#include "swaylet_core/builtin.hpp"
#include "swaylet_core/crypto.hpp"
#include "swaylet_core/features.hpp"

namespace {

namespace buddy = swaylet_desktop::buddy;
namespace builtin = swaylet_core::builtin;
namespace core = swaylet_core::buddy;
namespace commands = swaylet_desktop::commands;
namespace json = swaylet_core::json;
using namespace std::chrono_literals;

std::string data_url(std::string_view type, std::string_view bytes) {
  return "data:" + std::string(type) + ";base64," +
         swaylet_core::crypto::base64_encode(swaylet_core::crypto::as_bytes(bytes));
}

// The picture a charm walks in with, as the walker receives it.
std::string picture_of(std::string_view id) {
  const auto charm = builtin::load_charm(id);
  EXPECT_TRUE(charm) << id;
  return charm ? swaylet_desktop::gallery::artwork_uri(*charm) : std::string();
}

// A downloaded charm that is no buddy character, with this artwork and category.
void register_charm(std::string_view id, std::string_view artwork, std::string_view category) {
  // The artwork is pasted in as a JSON object. The SVG file is supplied for each charm, even an
  // emoji one that does not refer to it.
  const std::string manifest = R"({"schemaVersion": 1, "id": ")" + std::string(id) +
                               R"(", "name": "Hanging", "description": "", "origin": "",
      "category": ")" + std::string(category) +
                               R"(", "artwork": )" + std::string(artwork) + R"(, "size": 40})";
  auto registered = builtin::register_downloaded(
      {{"manifest.json", test_support::text_bytes(manifest)},
       {"art.svg", test_support::text_bytes(R"(<svg xmlns="http://www.w3.org/2000/svg" )"
                                            R"(width="8" height="8"/>)")}});
  // A fatal failure here leaves only this helper; the calling test carries on without the charm.
  ASSERT_TRUE(registered) << registered.error().message();
}

std::string read_text(const std::filesystem::path& path) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the app with the buddy feature on and a monotonic clock that stands still until a test
// advances it.
class BuddyVisits : public test_support::RunningApp {
 protected:
  void SetUp() override {
    RunningApp::SetUp();
    builtin::retain_downloaded({});
    core::set_health_from(std::nullopt);
    // The catalogue switches the buddy on; without one it is off.
    swaylet_core::features::set_from({{"buddy", json::Value(true)}});
    // The lambda reads the member anew at each call, so adding to monotonic moves the clock of an
    // app that is already running.
    options.monotonic_now = [this] { return monotonic; };
  }
  void TearDown() override {
    RunningApp::TearDown();
    builtin::retain_downloaded({});
    core::set_health_from(std::nullopt);
    swaylet_core::features::set_from({});
  }

  // The feature only makes the buddy available. Its own setting is off by default, so it is
  // switched on here in the running app's state.
  void start_on() {
    start();
    app->shared().with_state([](auto& s) { s.buddy.settings.on = true; });
  }

  commands::Reply invoke(std::string_view name, json::Value args = json::Object{}) {
    return commands::invoke(*app, name, args);
  }

  // The value is null when no visit is under way, which is how the tests tell that one has ended.
  json::Value current() {
    auto reply = invoke("buddy_current");
    EXPECT_TRUE(reply);
    return reply ? *reply : json::Value();
  }

  // Compares whole strings with all the calls recorded so far, so a match may come from an earlier
  // visit in the same test.
  bool called(std::string_view call) const {
    return std::ranges::count(desktop.window_calls, std::string(call)) > 0;
  }

  // Runs what the slide posts until `call` is among the window calls.
  bool run_slide_until(std::string_view call) {
    // Real time, unlike the fixture's monotonic, which would never reach a deadline by itself.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
      // The steps run here on the test's own thread. Without this call they would stay queued and
      // the window would never move.
      desktop.run_posted();
      if (called(call))
        return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }

  void controller_action(std::string_view id) {
    swaylet_desktop::controller::run_menu_action(*app, id);
  }

  // The day's glass count as the state file holds it.
  std::uint64_t saved_water() {
    // A file that does not parse or a missing key gives 0, so 0 does not prove that a log was
    // written.
    const auto saved = json::parse(read_text(options.paths.state_file));
    const json::Value* log = saved ? saved->find("buddy") : nullptr;
    log = log ? log->find("log") : nullptr;
    const json::Value* water = log ? log->find("water") : nullptr;
    return water ? water->as_u64().value_or(0) : 0;
  }

  std::chrono::steady_clock::time_point monotonic{};
};

TEST_F(BuddyVisits, CallWalksTheBuddyInAtTheBottomOfTheCharmsDisplay) {
  // Set before the call so that the walk is a single jump whose one position can be checked.
  desktop.reduces_motion = true;
  start_on();
  auto reply = invoke("buddy_call");
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_TRUE(reply->is_null());

  ASSERT_TRUE(desktop.windows.contains("buddy"));
  const auto& request = desktop.windows.at("buddy");
  EXPECT_EQ(request.address, "index.html?page=buddy-walk");
  EXPECT_FALSE(request.focusable);
  EXPECT_TRUE(request.shaped);
  EXPECT_EQ(request.type, swaylet_desktop::WindowType::notification);
  // 1280 × 800 at scale 1: 340 × 440, standing on the bottom edge, in from off the left.
  EXPECT_TRUE(called("resize buddy 340 440"));
  // The top is 800 - 440 = 360. The left is minus one window width, so the window starts just
  // outside the display.
  EXPECT_TRUE(called("move buddy -340 360"));
  EXPECT_TRUE(called("show buddy"));
  // Reduced motion: one jump to the middle, and the arrival at once.
  ASSERT_TRUE(run_slide_until("buddy-arrived buddy 1"));
  // Centred across the display: (1280 - 340) / 2 = 470.
  EXPECT_TRUE(called("move buddy 470 360"));

  const json::Value visit = current();
  ASSERT_TRUE(visit.find("image"));
  // The image is long, so it is compared with itself and only its place among the keys is pinned.
  // A greeting asks nothing, so "done" and "later" are null.
  EXPECT_EQ(json::write_compact(visit),
            R"({"serial":1,"image":)" + json::write_compact(*visit.find("image")) +
                R"(,"character":null,"buddyName":"Buddy","height":128.0,"text":"Hi! 👋",)"
                R"("done":null,"later":null,"wait":60,"laterChoices":[],"here":true})");

  // A second call while the buddy stands changes nothing.
  ASSERT_TRUE(invoke("buddy_call"));
  EXPECT_EQ(current().find("serial")->as_u64(), 1u);

  // The name setting names every walker; "Small" is not "small".
  buddy::end_visit(*app);
  // The visit was ended first because a call during a visit changes nothing, and the new name and
  // size would not show.
  app->shared().with_state([](auto& s) {
    s.buddy.settings.name = "Sam";
    s.buddy.settings.size = "Small";
  });
  ASSERT_TRUE(invoke("buddy_call"));
  EXPECT_EQ(current().find("buddyName")->as_string(), "Sam");
  // An unknown size falls back to medium, which is 128 for a charm.
  EXPECT_EQ(current().find("height")->as_f64(), 128.0);
}

TEST_F(BuddyVisits, AnswersToAGreetingAndLeaving) {
  start_on();
  ASSERT_TRUE(invoke("buddy_call"));
  const std::string before = read_text(options.paths.state_file);

  const auto greeting =
      invoke("buddy_answer", json::Object{{"serial", {}, 1u}, {"answer", {}, "done"}});
  ASSERT_TRUE(greeting);
  EXPECT_EQ(greeting->as_string(), "");
  // Answering "done" to a greeting logs nothing, so the state file must keep exactly the same
  // text.
  EXPECT_EQ(read_text(options.paths.state_file), before);

  // Serial 7 was never given out, so the answer belongs to no standing visit and is refused with a
  // text for the user.
  const auto stale =
      invoke("buddy_answer", json::Object{{"serial", {}, 7u}, {"answer", {}, "done"}});
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error(), "This reminder is over.");

  // An older serial leaves the visit standing; a window gone ends it at once.
  ASSERT_TRUE(invoke("buddy_leave", json::Object{{"serial", {}, 0u}}));
  EXPECT_FALSE(current().is_null());
  // Takes the window away behind the app's back, so there is nothing left that could walk out.
  desktop.windows.erase("buddy");
  ASSERT_TRUE(invoke("buddy_leave", json::Object{{"serial", {}, 1u}}));
  EXPECT_TRUE(current().is_null());

  // The next visit builds the window again, with the next serial.
  ASSERT_TRUE(invoke("buddy_call"));
  // The count is 2 because the first window was erased; the call has to create it again instead of
  // showing it.
  EXPECT_EQ(std::ranges::count(desktop.window_calls, "create index.html?page=buddy-walk"), 2);
  EXPECT_EQ(current().find("serial")->as_u64(), 2u);
}

TEST_F(BuddyVisits, TickEndsAVisitOnlyAfterMoreThan240Seconds) {
  start_on();
  ASSERT_TRUE(invoke("buddy_call"));
  // Exactly 240 seconds is still within the limit; the one second added below makes 241 and ends
  // the visit.
  monotonic += 240s;
  buddy::tick(*app);
  EXPECT_FALSE(current().is_null());
  monotonic += 1s;
  buddy::tick(*app);
  EXPECT_TRUE(current().is_null());
  // No posted steps are run before this check, so the window must be hidden by the tick itself.
  EXPECT_FALSE(desktop.window_visible("buddy"));
}

TEST_F(BuddyVisits, DueWaterVisitAnsweredDoneCountsTheGlass) {
  const auto water = json::parse(
      R"({"id": "water", "emoji": "💧", "name": "Water", "question": "Water?", "every": 60})");
  ASSERT_TRUE(water);
  core::set_health_from(json::Array{*water});
  start_on();
  // Opens the day to its widest and allows weekends, so that only the interval decides whether
  // water is due.
  app->shared().with_state([](auto& s) {
    s.buddy.settings.start = "00:00";
    s.buddy.settings.end = "23:59";
    s.buddy.settings.weekdays_only = false;
  });
  unix_time += 61 * 60;  // the greeting's minutes are over; water is due
  buddy::tick(*app);
  const json::Value visit = current();
  ASSERT_FALSE(visit.is_null());
  // The text is a greeting followed by the habit's question, and the button below takes the
  // habit's emoji.
  EXPECT_EQ(visit.find("text")->as_string(), "Hey! Water?");
  EXPECT_EQ(visit.find("done")->as_string(), "Done 💧");

  const auto done =
      invoke("buddy_answer", json::Object{{"serial", {}, 1u}, {"answer", {}, "done"}});
  ASSERT_TRUE(done) << done.error();
  // The glass just confirmed is already counted in the reply, against the goal of 8.
  EXPECT_EQ(done->as_string(), "Super! 1 of 8 glasses today 💪");
  // Read from the state file, so the glass would survive a restart.
  EXPECT_EQ(saved_water(), 1u);
}

TEST_F(BuddyVisits, PauseAndResumeRetitleTheSubmenu) {
  start_on();
  const auto buddy_title = [this] {
    // The last menu is the current one. Earlier menus stay in the list with their old titles.
    for (const auto& entry : desktop.menus.back()) {
      if (const auto* sub = std::get_if<swaylet_core::MenuEntry::Submenu>(&entry.value);
          sub && sub->title.starts_with("Desk buddy"))
        return sub->title;
    }
    return std::string("none");
  };
  controller_action("buddy:pause-hour");
  EXPECT_EQ(buddy_title(), "Desk buddy (paused)");
  controller_action("buddy:pause-hour");  // replaces, does not add
  // The end is kept in minutes. The clock has not moved between the two presses, so both give now
  // + 60; adding them up would give now + 120.
  EXPECT_EQ(app->shared().snapshot().buddy.paused_until, unix_time / 60 + 60);
  controller_action("buddy:resume");
  EXPECT_EQ(buddy_title(), "Desk buddy");
}

// The clocks go back half an hour into an hour's pause: it still ends an
// hour after it began, and the submenu offers the pause items again.
TEST_F(BuddyVisits, AnHoursPauseLastsAnHourWhenTheClocksGoBack) {
  utc_offset = 3600;
  start_on();
  const auto paused_title = [this] {
    for (const auto& entry : desktop.menus.back()) {
      if (const auto* sub = std::get_if<swaylet_core::MenuEntry::Submenu>(&entry.value);
          sub && sub->title.starts_with("Desk buddy"))
        return sub->title == "Desk buddy (paused)";
    }
    return false;
  };
  controller_action("buddy:pause-hour");
  EXPECT_TRUE(paused_title());
  unix_time += 30 * 60;
  utc_offset = 0;
  // Lets the app see the new offset in the middle of the pause.
  buddy::tick(*app);
  // 30 + 29 = 59 minutes of real time have passed, so the pause must still hold for one more.
  unix_time += 29 * 60;
  buddy::tick(*app);
  EXPECT_TRUE(paused_title());
  EXPECT_TRUE(app->shared().snapshot().buddy.paused(buddy::now_minute(*app), unix_time));
  // This makes 60 real minutes. The offset fell by 60 minutes meanwhile, so a pause measured by
  // wall-clock minutes alone would run for another hour, which is why paused() also takes
  // unix_time.
  unix_time += 60;
  buddy::tick(*app);
  // No menu action came in between, so it is the tick that must notice the end and rebuild the
  // menu.
  EXPECT_FALSE(paused_title());
  EXPECT_FALSE(app->shared().snapshot().buddy.paused(buddy::now_minute(*app), unix_time));
}

TEST_F(BuddyVisits, WithoutASlideThreadTheWalkerStepsInAndOutAtOnce) {
  start_on();
  app->threads.stop();  // from here on no thread starts
  ASSERT_TRUE(invoke("buddy_call"));
  // Reduced motion is not set and no posted steps are run, so the command itself must make the
  // jump and report the arrival.
  EXPECT_TRUE(called("move buddy 470 360"));
  EXPECT_TRUE(called("buddy-arrived buddy 1"));
  EXPECT_TRUE(current().find("here")->as_bool());

  ASSERT_TRUE(invoke("buddy_leave", json::Object{{"serial", {}, 1u}}));
  EXPECT_TRUE(current().is_null());
  EXPECT_FALSE(desktop.window_visible("buddy"));
}

TEST_F(BuddyVisits, TheWalkerWindowFollowsTheCapturePreference) {
  for (const bool hide : {true, false}) {
    SCOPED_TRACE(hide);
    start_on();
    // Clears what the start may have recorded, so the comparison below sees only what the call
    // does.
    desktop.protections.clear();
    app->shared().with_state([hide](auto& s) { s.preferences.hide_from_capture = hide; });
    ASSERT_TRUE(invoke("buddy_call"));
    EXPECT_EQ(desktop.protections, (std::vector<std::pair<std::string, bool>>{{"buddy", hide}}));

    // A saved change reaches the walker that is already built.
    auto preferences = app->shared().snapshot().preferences;
    preferences.hide_from_capture = !hide;
    swaylet_desktop::controller::apply_preferences(*app, preferences);
    // Only the latest record is compared, as the first one from the call is still in the list.
    EXPECT_EQ(desktop.protections.back(), (std::pair<std::string, bool>{"buddy", !hide}));
    app.reset();
    // The fake desktop outlives the app. Without this the next round would find the old walker
    // window already there.
    desktop.windows.clear();
  }
}

TEST_F(BuddyVisits, ABuddyCharacterWalksInWithItsClips) {
  // Registered first and also first by name, so "limper" is the first character by either order.
  // Its missing happy sheet leaves it without clips.
  test_support::register_buddy_character("limper", "happy.png");
  test_support::register_buddy_character("walker");
  start_on();
  const auto clip = [](std::string_view type, std::string_view bytes) {
    return R"({"url":")" + data_url(type, bytes) +
           R"(","frames":4,"columns":2,"fps":6.0,"width":32,"height":48,"bottom":3})";
  };
  // All four clips are expected, in this order. Each sheet holds its own name as bytes, so a
  // mixed-up file would show in the URL.
  const std::string walker_clips =
      R"({"walk":)" + clip("image/webp", "walk") + R"(,"talk":)" + clip("image/png", "talk") +
      R"(,"happy":)" + clip("image/png", "happy") + R"(,"wave":)" + clip("image/png", "wave") + "}";
  struct Case {
    std::optional<std::string> chosen;
    std::string name;
    std::string size;
    std::string image;
    std::string character;
    std::string buddy_name;
    double height;
  };
  // Characters stand 150, 200 or 260 high for small, medium and large. The last two cases fall
  // back to "limper", which is why their clips are null although "walker" has a full set.
  const Case cases[] = {
      {"walker", "", "medium", data_url("image/png", "picture"), walker_clips, "Walker", 200},
      {"walker", "Sam", "large", data_url("image/png", "picture"), walker_clips, "Sam", 260},
      // A sheet missing: the picture walks in, still as tall as a character.
      {"limper", "", "small", data_url("image/png", "picture"), "null", "Walker", 150},
      // Nothing chosen, or a chosen one that is gone: the first character.
      {std::nullopt, "", "medium", data_url("image/png", "picture"), "null", "Walker", 200},
      {"gone", "", "medium", data_url("image/png", "picture"), "null", "Walker", 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen.value_or("none"));
    // Ends the previous case's visit, since a call would otherwise leave it standing. In the first
    // round there is no visit to end.
    buddy::end_visit(*app);
    app->shared().with_state([&c](auto& s) {
      s.buddy.settings.charm = c.chosen;
      s.buddy.settings.name = c.name;
      s.buddy.settings.size = c.size;
    });
    ASSERT_TRUE(invoke("buddy_call"));
    const json::Value visit = current();
    EXPECT_EQ(visit.find("image")->as_string(), c.image);
    EXPECT_EQ(json::write_compact(*visit.find("character")), c.character);
    EXPECT_EQ(visit.find("buddyName")->as_string(), c.buddy_name);
    EXPECT_EQ(visit.find("height")->as_f64(), c.height);
  }
}

TEST_F(BuddyVisits, WithoutACharacterTheHangingCharmWalksInUnlessItIsAnEmojiOrAPhoto) {
  // "photo-day" and "drawn-cat" share the same artwork and differ in category, so it is the
  // category that rules out the photo.
  register_charm("emoji-cat", R"({"kind": "emoji", "default": "🐱"})", "animals");
  register_charm("photo-day", R"({"kind": "svg", "path": "art.svg"})", "photo");
  register_charm("drawn-cat", R"({"kind": "svg", "path": "art.svg"})", "animals");
  start_on();
  // "lucky-star" is the fallback for a charm that may not walk and also for "not-loading", an id
  // that was never registered.
  const std::pair<std::string, std::string> cases[] = {
      {"emoji-cat", "lucky-star"},
      {"photo-day", "lucky-star"},
      {"drawn-cat", "drawn-cat"},
      {"not-loading", "lucky-star"},
  };
  for (const auto& [hanging, walker] : cases) {
    SCOPED_TRACE(hanging);
    buddy::end_visit(*app);
    overlay.shown_charm = hanging;
    ASSERT_TRUE(invoke("buddy_call"));
    const json::Value visit = current();
    EXPECT_EQ(visit.find("image")->as_string(), picture_of(walker));
    // picture_of gives an empty string when a charm does not load, so this keeps two empty
    // pictures from passing as equal.
    EXPECT_FALSE(visit.find("image")->as_string().empty());
    EXPECT_TRUE(visit.find("character")->is_null());
    EXPECT_EQ(visit.find("buddyName")->as_string(), "Buddy");
    EXPECT_EQ(visit.find("height")->as_f64(), 128.0);
  }
}

}  // namespace
