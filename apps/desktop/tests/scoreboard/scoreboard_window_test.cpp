/*
 * Checks the scoreboard window by running its update against a fake desktop that records window
 * calls as text. Tests put matches in the cache with feed(), choose one with hang(), then call
 * update() and compare the calls it made. Whether the board shows depends on the hung match being
 * in the cache, on the feature switch and on full-screen state; where it goes depends on the
 * displays, the place and the reported size. No fetch is involved, so a result follows from the
 * state set just before the update.
 */
#include "scoreboard/scoreboard_window.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controller_fixture.hpp"
#include "swaylet_core/features.hpp"
#include "swaylet_core/scores.hpp"

namespace {

namespace controller = swaylet_desktop::controller;
namespace features = swaylet_core::features;
namespace json = swaylet_core::json;
using swaylet_core::display::DisplayInfo;
using swaylet_desktop::score_feed::ScoreList;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Makes a match through the same reader the app's feed format uses, so it has to be valid for that
// reader. A refused one records a failure but is still dereferenced.
swaylet_core::scores::Match match(const std::string& id) {
  auto value = json::parse(R"({"id": ")" + id +
                           R"(", "status": "live", "teams": [{"short": "IND"}, {"short": "AUS"}],
                             "moment": {"seq": 6, "kind": "six"}})");
  auto read = swaylet_core::scores::match_from_value(*value);
  EXPECT_TRUE(read.has_value());
  return *read;
}

// The visible frame starts 50 below the top of the full frame and keeps its horizontal extent, so
// a y of 50 in a test shows that the visible frame was used. Frames are in physical pixels; board
// sizes are multiplied by the scale to match.
DisplayInfo display(std::string id, double x, double width, double scale, bool primary) {
  DisplayInfo info;
  info.id = std::move(id);
  info.frame = {x, 0, width, 1964};
  info.visible_frame = {x, 50, width, 1914};
  info.scale = scale;
  info.primary = primary;
  return info;
}

// Starts the app for each test with the switch on and one display of 3024 pixels at scale 2, so a
// board of 320 by 260 takes 640 by 520 pixels.
class ScoreboardWindowTest : public test_support::ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    start();
    // Without a catalogue the scoreboard is off.
    features::set_from({{"scoreboard", json::Value(true)}});
    desktop.display_list = {display("wide", 0, 3024, 2, true)};
  }
  // The switches outlive the fixture, so they are cleared for the tests that follow.
  void TearDown() override {
    features::set_from({});
    ControllerTest::TearDown();
  }

  // Replaces the whole cached list, so a match missing from the new ids has left the feed. The
  // store needs the ticket from begin_fetch, as a real fetch would have.
  void feed(const std::vector<std::string>& ids) {
    ScoreList list;
    for (const std::string& id : ids)
      list.matches.push_back(match(id));
    list.updated_at = 1'700'000'000;
    app->scores.cache.store(app->scores.cache.begin_fetch(), list);
  }
  // Sets all three settings at once without the save command's checks. That lets a test use a
  // place or design that saving would not have stored.
  void hang(std::optional<std::string> id, std::string place = "right",
            std::string design = "classic") {
    app->shared().with_state([&](controller::AppState& s) {
      s.scoreboard = {std::move(id), std::move(design), std::move(place)};
    });
  }
  // The window calls of one update, from a clean record.
  std::vector<std::string> update() {
    desktop.window_calls.clear();
    controller::show_scoreboard_main(*app);
    return desktop.window_calls;
  }
  // Filters the last record by its first word. Window calls begin with a verb such as "move",
  // while an event begins with the window's name, so "scoreboard " with its space picks out the
  // events.
  std::vector<std::string> calls_starting(const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& call : desktop.window_calls) {
      if (call.starts_with(prefix))
        found.push_back(call);
    }
    return found;
  }
  bool shown() const { return desktop.window_visible("scoreboard"); }
};

// The first update creates the window, sends it the match and shows it; later ones reuse it. It
// must not take the focus, since it would otherwise pull typing away from the window the user is
// working in.
TEST_F(ScoreboardWindowTest, FirstShowBuildsAFixedBoardThatNeverTakesTheFocusAndSendsItTheMatch) {
  app->shared().with_state(
      [](controller::AppState& s) { s.preferences.hide_from_capture = false; });
  feed({"ind-aus-1"});
  hang("ind-aus-1", "right", "neon");
  update();

  ASSERT_TRUE(desktop.windows.contains("scoreboard"));
  const auto& request = desktop.windows.at("scoreboard");
  EXPECT_EQ(request.address, "index.html?page=scoreboard");
  EXPECT_EQ(request.title, "Swaylet");
  // The window is requested in logical units. The scale is applied only by the resize that
  // follows, as the placement tests show.
  EXPECT_EQ(std::pair(request.width, request.height), std::pair(320, 260));
  EXPECT_FALSE(request.focusable);
  EXPECT_FALSE(request.focused);
  EXPECT_FALSE(request.sticky);
  EXPECT_FALSE(request.resizable);
  EXPECT_FALSE(request.decorated);
  EXPECT_TRUE(request.transparent);
  EXPECT_TRUE(request.shaped);
  EXPECT_TRUE(request.always_on_top);
  // Capture protection is passed on even when it is off, so the window's state matches the
  // preference from the start.
  EXPECT_EQ(desktop.protections,
            (std::vector<std::pair<std::string, bool>>{{"scoreboard", false}}));
  const auto events = calls_starting("scoreboard ");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_THAT(events[0], HasSubstr(R"(scoreboard scoreboard {"match":{"id":"ind-aus-1",)"));
  EXPECT_THAT(events[0], HasSubstr(R"("design":"neon","updatedAt":1700000000})"));
  EXPECT_TRUE(shown());
  // Being shown must not go through "present", which the test keeps apart from a plain show.
  EXPECT_THAT(calls_starting("present"), IsEmpty());

  // Later updates send and place again, build nothing and show nothing twice.
  update();
  EXPECT_THAT(calls_starting("create"), IsEmpty());
  EXPECT_THAT(calls_starting("show"), IsEmpty());
  EXPECT_EQ(calls_starting("scoreboard ").size(), 1u);
}

// The board's centre sits a sixth, a half or five sixths of the way across. On 3024 pixels with a
// board 640 wide, left is 504 - 320 = 184, middle is 1512 - 320 = 1192 and right is 2520 - 320 =
// 2200. An unknown place counts as right.
TEST_F(ScoreboardWindowTest, HangsFromTheTopOfTheVisibleFrameAtItsPlace) {
  feed({"ind-aus-1"});
  struct Case {
    std::string place;
    std::int64_t x;
  };
  for (const Case& c :
       std::vector<Case>{{"left", 184}, {"middle", 1192}, {"right", 2200}, {"anywhere", 2200}}) {
    hang("ind-aus-1", c.place);
    update();
    EXPECT_EQ(calls_starting("resize"), std::vector<std::string>{"resize scoreboard 640 520"});
    EXPECT_EQ(calls_starting("move"),
              std::vector<std::string>{"move scoreboard " + std::to_string(c.x) + " 50"})
        << c.place;
  }
}

// The charm's display comes first, then the primary, then the first in the list. The position is
// then kept inside the frame, with the left edge winning when the board is too wide to fit.
TEST_F(ScoreboardWindowTest, ChoosesTheDisplayAndKeepsTheBoardInsideIt) {
  feed({"ind-aus-1"});
  using Size = swaylet_desktop::scoreboard::BoardSize;
  struct Case {
    std::string name;
    std::vector<DisplayInfo> displays;
    std::optional<std::string> charm_display;
    std::string place;
    Size size;
    std::string resize;
    std::string move;
  };
  // The second display begins where the first ends, so its x offset has to be added: 3024 + 1920 *
  // 5 / 6 - 160 = 4464. In the row where the charm's display is gone, the primary stands second in
  // the list, so taking the first would fail.
  const DisplayInfo wide = display("wide", 0, 3024, 2, true);
  const DisplayInfo side = display("side", 3024, 1920, 1, false);
  const std::vector<Case> cases = {
      {"the charm's display",
       {wide, side},
       "side",
       "right",
       {320, 260},
       "resize scoreboard 320 260",
       "move scoreboard 4464 50"},
      {"the charm's display gone: the primary",
       {side, wide},
       "gone",
       "right",
       {320, 260},
       "resize scoreboard 640 520",
       "move scoreboard 2200 50"},
      {"no primary: the first",
       {display("a", 0, 1000, 1, false), side},
       std::nullopt,
       "left",
       {320, 260},
       "resize scoreboard 320 260",
       "move scoreboard 7 50"},
      {"scale 0.5 counts as 1",
       {display("half", 0, 1200, 0.5, true)},
       std::nullopt,
       "right",
       {320, 260},
       "resize scoreboard 320 260",
       "move scoreboard 840 50"},
      {"wider than the frame: its left edge",
       {display("narrow", 100, 800, 2, true)},
       std::nullopt,
       "middle",
       {520, 260},
       "resize scoreboard 1040 520",
       "move scoreboard 100 50"},
      {"at the right edge it stays inside",
       {display("small", 0, 500, 1, true)},
       std::nullopt,
       "right",
       {320, 260},
       "resize scoreboard 320 260",
       "move scoreboard 180 50"},
      {"halves round away from zero",
       {display("odd", 0, 1001, 1.5, true)},
       std::nullopt,
       "middle",
       {301, 101},
       "resize scoreboard 452 152",
       "move scoreboard 275 50"},
  };
  // On the 500-pixel display, right would be about 257, but 500 - 320 leaves 180 as the furthest
  // position. The narrow display would give 100 + 400 - 520 = -20, so the board starts at its left
  // edge, 100. At scale 1.5, 301 by 101 is 451.5 by 151.5 and becomes 452 by 152.
  for (const Case& c : cases) {
    desktop.display_list = c.displays;
    overlay.chosen_display = c.charm_display;
    app->scores.set_board_size(c.size);
    hang("ind-aus-1", c.place);
    update();
    EXPECT_EQ(calls_starting("resize"), std::vector<std::string>{c.resize}) << c.name;
    EXPECT_EQ(calls_starting("move"), std::vector<std::string>{c.move}) << c.name;
  }
}

// The report itself must place the board, with no update in between. The height 600.2 goes up to
// 601 before scaling, which gives 1202, and the wider board moves left to 504 - 400 = 104 so that
// its centre stays put.
TEST_F(ScoreboardWindowTest, ANewSizeReportPlacesTheBoardAgain) {
  feed({"ind-aus-1"});
  hang("ind-aus-1", "left");
  update();
  desktop.window_calls.clear();
  swaylet_desktop::scoreboard::scoreboard_size(*app, 400, 600.2);
  EXPECT_EQ(desktop.window_calls,
            (std::vector<std::string>{"resize scoreboard 800 1202", "move scoreboard 104 50"}));
}

// An update with nothing to show does not create a window just to hide it. Once one exists it is
// hidden and kept, and the hide is sent a single time, not at each update.
TEST_F(ScoreboardWindowTest, NothingToShowBuildsNoWindowAndHidesAShownOneWithoutClosingIt) {
  feed({"ind-aus-1"});
  hang(std::nullopt);
  EXPECT_THAT(update(), IsEmpty());
  EXPECT_FALSE(desktop.windows.contains("scoreboard"));

  hang("ind-aus-1");
  update();
  ASSERT_TRUE(shown());
  hang(std::nullopt);
  EXPECT_EQ(update(), std::vector<std::string>{"hide scoreboard"});
  EXPECT_TRUE(desktop.windows.contains("scoreboard"));
  // Hidden already: nothing more.
  EXPECT_THAT(update(), IsEmpty());
}

// The setting still names the match while the feed lacks it, so the board returns by itself when
// the match does. It is shown again without a new create.
TEST_F(ScoreboardWindowTest, AMatchThatLeavesTheFeedHidesTheBoardAndTheSameWindowComesBack) {
  feed({"ind-aus-1", "eng-nz-2"});
  hang("eng-nz-2");
  update();
  ASSERT_TRUE(shown());
  feed({"ind-aus-1"});
  EXPECT_EQ(update(), std::vector<std::string>{"hide scoreboard"});
  feed({"eng-nz-2"});
  update();
  EXPECT_TRUE(shown());
  EXPECT_THAT(calls_starting("create"), IsEmpty());
  EXPECT_EQ(calls_starting("show"), std::vector<std::string>{"show scoreboard"});
}

TEST_F(ScoreboardWindowTest, TheFeatureSwitchedOffHidesTheBoardThoughTheMatchIsHung) {
  feed({"ind-aus-1"});
  hang("ind-aus-1");
  update();
  ASSERT_TRUE(shown());
  features::set_from({{"scoreboard", json::Value(false)}});
  EXPECT_EQ(update(), std::vector<std::string>{"hide scoreboard"});
  features::set_from({{"scoreboard", json::Value(true)}});
  update();
  EXPECT_TRUE(shown());
}

// The board follows the overlay's full-screen watch, not the next poll: it
// hides the moment a full-screen window comes to the charm's display and
// shows again the moment it goes, as the charm does.
TEST_F(ScoreboardWindowTest, AFullScreenWindowHidesItAtOnceUntilItEnds) {
  feed({"ind-aus-1"});
  hang("ind-aus-1");
  update();
  ASSERT_TRUE(shown());
  // The app must have registered this callback by now; calling an empty std::function would throw.
  ASSERT_TRUE(overlay.on_full_screen);

  desktop.window_calls.clear();
  // Both the flag and the callback are needed: the callback reports the change, and the flag is
  // what a later update finds when it looks for itself.
  overlay.is_full_screen_active = true;
  overlay.on_full_screen(true);
  // No update() ran between the callback and this check, so the hide comes from the callback
  // alone.
  EXPECT_EQ(desktop.window_calls, std::vector<std::string>{"hide scoreboard"});
  EXPECT_FALSE(shown());
  update();  // a poll meanwhile keeps it hidden
  EXPECT_FALSE(shown());

  overlay.is_full_screen_active = false;
  overlay.on_full_screen(false);
  EXPECT_TRUE(shown());

  // With full-screen hiding off the board stays, as the charm does.
  app->shared().with_state(
      [](controller::AppState& s) { s.preferences.hide_in_full_screen = false; });
  overlay.is_full_screen_active = true;
  overlay.on_full_screen(true);
  EXPECT_TRUE(shown());
}

// A failed build leaves no half-made window behind and sends no event to it, so the next update
// starts again from nothing. The reason the desktop gave ends up in the message.
TEST_F(ScoreboardWindowTest, AFailedBuildIsReportedAndTriedAgainAtTheNextUpdate) {
  feed({"ind-aus-1"});
  hang("ind-aus-1");
  desktop.refuse_window = "no display";
  ::testing::internal::CaptureStderr();
  update();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[swaylet] could not open the scoreboard: no display\n");
  EXPECT_FALSE(desktop.windows.contains("scoreboard"));
  EXPECT_THAT(calls_starting("scoreboard "), IsEmpty());

  // An empty refusal text means the fake desktop accepts windows again.
  desktop.refuse_window.clear();
  update();
  EXPECT_TRUE(shown());
}

}  // namespace
