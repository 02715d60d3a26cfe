/*
 * Covers the small quick-add box from geometry to storage. The first tests check the pure function
 * that turns displays, pointer, window and height into a pixel rectangle. The others run the app
 * on a fake desktop, opening the box directly, from the menu or by shortcut, and compare the
 * ordered list of window calls. Saving goes through the same command entry the page uses, and a
 * refused save must leave the state, the file and the events untouched. The feature flags are
 * shared by the process, so the fixture sets and clears them for each test.
 */
#include "integration/quick_add.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <thread>

#include "commands.hpp"
#include "controller.hpp"
#include "integration/menu.hpp"
#include "integration/quick_add_place.hpp"
#include "integration/shortcuts.hpp"
#include "running_app.hpp"
#include "swaylet_core/app_state.hpp"
#include "swaylet_core/features.hpp"

namespace {

namespace buddy = swaylet_desktop::buddy;
namespace quick_add = swaylet_desktop::quick_add;
namespace commands = swaylet_desktop::commands;
namespace json = swaylet_core::json;
using swaylet_core::display::DisplayInfo;
using swaylet_desktop::PixelPoint;
using swaylet_desktop::PixelRect;

// A display in physical pixels whose usable area is the whole frame, so no panel or dock shifts
// the expected positions.
DisplayInfo screen(std::string id, double x, double y, double width, double height, double scale,
                   bool primary) {
  DisplayInfo display;
  display.id = std::move(id);
  display.frame = {x, y, width, height};
  display.visible_frame = display.frame;
  display.scale = scale;
  display.primary = primary;
  return display;
}

// The box is 600 wide times the scale, centred across, with a third of the free height above it.
// On the first display, scale 2: 1200 by 940, x = (2880 - 1200) / 2 = 840, y = (1800 - 940) / 3 =
// 286.7, rounded to 287. On the second: x = 2880 + 1320 / 2 = 3540, y = 200 + 610 / 3 = 403.
TEST(QuickAddPlace, DisplayChoiceSizeAndPosition) {
  const DisplayInfo retina = screen("a", 0, 0, 2880, 1800, 2, true);
  const DisplayInfo side = screen("b", 2880, 200, 1920, 1080, 1, false);
  // The facts are filled by position: displays, pointer, the window's present rectangle, then its
  // inner height before scaling. An empty result means there is no display to place the box on.
  struct Case {
    const char* what;
    quick_add::PlaceFacts facts;
    std::optional<PixelRect> expected;
  };
  const Case cases[] = {
      {"under the pointer, at its scale",
       {{retina, side}, PixelPoint{100, 100}, std::nullopt, 470.0},
       PixelRect{840, 287, 1200, 940}},
      {"the pointer's display wins over the window's",
       {{retina, side}, PixelPoint{3000, 300}, PixelRect{100, 100, 1200, 940}, 470.0},
       PixelRect{2880 + 660, 200 + 203, 600, 470}},
      {"an inner height that can't be read counts as 470",
       {{retina, side}, PixelPoint{3000, 300}, std::nullopt, std::nullopt},
       PixelRect{3540, 403, 600, 470}},
      {"nor can one of 0",
       {{retina, side}, PixelPoint{3000, 300}, std::nullopt, 0.0},
       PixelRect{3540, 403, 600, 470}},
      {"a taller card than the display stays at its top",
       {{side}, PixelPoint{3000, 300}, std::nullopt, 1500.0},
       PixelRect{3540, 200, 600, 1500}},
      {"no pointer: the display the window is on",
       {{retina, side}, std::nullopt, PixelRect{3000, 500, 600, 470}, 300.0},
       PixelRect{3540, 200 + 260, 600, 300}},
      {"a pointer off every display and no window: the primary",
       {{side, retina}, PixelPoint{-50, -50}, std::nullopt, 470.0},
       PixelRect{840, 287, 1200, 940}},
      {"no primary to fall back on", {{side}, std::nullopt, std::nullopt, 470.0}, std::nullopt},
      {"no display at all", {{}, PixelPoint{10, 10}, std::nullopt, 470.0}, std::nullopt},
  };
  // The description is printed on failure, since the loop alone would not tell which row broke.
  for (const Case& c : cases)
    EXPECT_EQ(quick_add::place(c.facts), c.expected) << c.what;
}

TEST(QuickAddPlace, AScaleBelowOneCountsAsOne) {
  const quick_add::PlaceFacts facts{
      {screen("a", 0, 0, 1000, 900, 0.5, true)}, std::nullopt, std::nullopt, 300.0};
  // Taken as scale 1: x = (1000 - 600) / 2 and y = (900 - 300) / 3, both 200. Using 0.5 would
  // halve the card to 300 by 150.
  EXPECT_EQ(quick_add::place(facts), (PixelRect{200, 200, 600, 300}));
}

class QuickAdd : public test_support::RunningApp {
 protected:
  void SetUp() override {
    RunningApp::SetUp();
    // Turns the feature on before the app starts. With no flags at all the box would not open and
    // the buddy page would come instead.
    swaylet_core::features::set_from({{"buddy", json::Value(true)}});
    unix_time = 20601LL * 86'400 + 8 * 3600;  // 2026-05-28 08:00
  }
  void TearDown() override {
    // The flags outlive the app, so they are emptied for whatever test comes next.
    swaylet_core::features::set_from({});
    RunningApp::TearDown();
  }

  // Starts from a saved state with this buddy part. The text is pasted in as it is, so it has to
  // be a complete JSON object.
  void start_with(std::string_view buddy_object) {
    start_with_state(R"({"charm": "lucky-star", "buddy": )" + std::string(buddy_object) + "}");
  }

  // Sends a reminder the way the page does, as the `own` argument. Text that does not parse fails
  // the test and is sent as null, so that the call still has a value.
  commands::Reply save(std::string_view own) {
    auto value = json::parse(own);
    EXPECT_TRUE(value) << own;
    return commands::invoke(*app, "quick_add_save",
                            json::Object{json::Member{"own", {}, value ? *value : json::Value()}});
  }

  // The desktop calls that mention the text, in their order. It is a substring match, which is why
  // a creation, recorded by its address and not by its label, is found too.
  std::vector<std::string> calls_on(std::string_view label) const {
    std::vector<std::string> found;
    for (const std::string& call : desktop.window_calls) {
      if (call.find(label) != std::string::npos)
        found.push_back(call);
    }
    return found;
  }
};

TEST_F(QuickAdd, OpensOneFocusableWindowUnderThePointerEachTime) {
  start();
  desktop.display_list = {screen("a", 0, 0, 2880, 1800, 2, true),
                          screen("b", 2880, 0, 1920, 1080, 1, false)};
  desktop.pointer_at = PixelPoint{100, 100};
  desktop.inner_heights["quick-add"] = 470.0;
  // The number is the time of the user's action, handed on when the window is presented.
  buddy::open_quick_add(*app, 4242u);

  ASSERT_TRUE(desktop.windows.contains("quick-add"));
  const swaylet_desktop::WindowRequest& request = desktop.windows["quick-add"];
  EXPECT_EQ(request.address, "index.html?page=quick-add");
  // The request is in units before scaling; the resize that follows is in pixels, hence 1200 by
  // 940 for the same box.
  EXPECT_EQ(std::pair(request.width, request.height), std::pair(600, 470));
  EXPECT_TRUE(request.focusable);
  EXPECT_FALSE(request.decorated);
  EXPECT_TRUE(request.transparent);
  EXPECT_TRUE(request.shaped);
  EXPECT_TRUE(request.always_on_top);
  EXPECT_TRUE(request.skip_taskbar);
  EXPECT_FALSE(request.resizable);
  EXPECT_FALSE(request.maximizable);
  EXPECT_FALSE(request.minimizable);
  EXPECT_NE(request.type, swaylet_desktop::WindowType::notification);
  EXPECT_EQ(desktop.protections, (std::vector<std::pair<std::string, bool>>{{"quick-add", true}}));
  // The order is part of the test: size and place come before the window is presented, so it does
  // not appear somewhere else first, and the page is told last to begin a new form.
  EXPECT_EQ(calls_on("quick-add"),
            (std::vector<std::string>{"create index.html?page=quick-add",
                                      "resize quick-add 1200 940", "move quick-add 840 287",
                                      "present quick-add", "quick-add-open quick-add null"}));
  EXPECT_EQ(desktop.present_times, std::vector<std::uint32_t>{4242u});

  // Again from the other display, from the menu: the same window, moved,
  // focused with the server's time, its form reset.
  desktop.window_calls.clear();
  desktop.pointer_at = PixelPoint{3000, 500};
  desktop.inner_heights["quick-add"] = 500.0;
  buddy::open_quick_add(*app);
  // No creation this time. On the second display, with the new height: x = 2880 + 660 and y =
  // (1080 - 500) / 3 = 193.
  EXPECT_EQ(calls_on("quick-add"),
            (std::vector<std::string>{"resize quick-add 600 500", "move quick-add 3540 193",
                                      "present quick-add", "quick-add-open quick-add null"}));
  EXPECT_EQ(desktop.present_times, (std::vector<std::uint32_t>{4242u, 0u}));
  // Protection was applied when the window was made and is not asked for again on reuse.
  EXPECT_EQ(desktop.protections.size(), 1u);
}

// With no display there is no rectangle, so the window keeps its created size and is centred
// without a resize.
TEST_F(QuickAdd, WithoutADisplayTheBoxIsCentredAndStillShown) {
  start();
  desktop.display_list.clear();
  buddy::open_quick_add(*app);
  EXPECT_EQ(calls_on("quick-add"),
            (std::vector<std::string>{"create index.html?page=quick-add", "center quick-add",
                                      "present quick-add", "quick-add-open quick-add null"}));
}

TEST_F(QuickAdd, FallsBackToTheBuddyPage) {
  struct Case {
    const char* what;
    std::map<std::string, json::Value> flags;
    std::string refuse;
    std::vector<std::string> created;  // the pages of the windows it tried to make
  };
  const Case cases[] = {
      {"no catalogue", {}, "", {"buddy-add"}},
      {"own reminders off",
       {{"buddy", json::Value(true)}, {"buddy.own", json::Value(false)}},
       "",
       {"buddy-add"}},
      {"the window can't be made",
       {{"buddy", json::Value(true)}},
       "no display connection",
       {"quick-add", "buddy-add"}},
  };
  for (const Case& c : cases) {
    desktop.window_calls.clear();
    // The flags change under a running app after the first round, so they have to be looked up
    // when the action runs, not just at start.
    swaylet_core::features::set_from(c.flags);
    desktop.refuse_window = c.refuse;
    if (!app)
      start();
    swaylet_desktop::controller::run_menu_action(*app, "buddy:add");
    // Refused attempts are listed as well, so the last case shows the quick box being tried before
    // the page.
    EXPECT_EQ(main_window_pages(), c.created) << c.what;
    EXPECT_FALSE(desktop.windows.contains("quick-add")) << c.what;
    // Removes the page's window, so the next round has to create one and cannot reuse it.
    desktop.windows.clear();
  }
}

// A menu action has no time of its own and presents with 0; a key press carries one, which has to
// reach the window.
TEST_F(QuickAdd, TheShortcutPresentsTheBoxWithTheTimeOfItsKeyPress) {
  start();
  desktop.pressed_at = 777u;
  swaylet_desktop::shortcuts::run_shortcut_action(
      *app, swaylet_desktop::shortcuts::ShortcutAction::add_reminder);
  EXPECT_EQ(desktop.present_times, std::vector<std::uint32_t>{777u});
}

TEST_F(QuickAdd, SaveAppendsThroughThePagesChecks) {
  start_with(R"({"on": true, "own": [{"at": "07:00", "text": "Walk"}]})");
  // Drops the events of the start, so that a "buddy-changed" found later comes from the save.
  desktop.events.clear();
  // The time is 08:00 on the same date, so 09:30 is still ahead. The spaces around time and text
  // are trimmed, and the weekdays are dropped because a reminder for one day does not use them.
  const auto saved = save(R"({"at": " 09:30 ", "text": "  Call Amma ", "days": "once",
                              "date": "2026-05-28", "weekdays": [3]})");
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_TRUE(saved->is_null());
  const auto own = app->shared().snapshot().buddy.settings.own;
  ASSERT_EQ(own.size(), 2u);
  EXPECT_EQ(own[0].text, "Walk");
  EXPECT_EQ(own[1].text, "Call Amma");
  EXPECT_EQ(own[1].at, "09:30");
  EXPECT_TRUE(own[1].weekdays.empty());
  EXPECT_NE(state_file_text().find("Call Amma"), std::string::npos);
  const auto names = desktop.event_names();
  EXPECT_NE(std::find(names.begin(), names.end(), "buddy-changed"), names.end());
}

TEST_F(QuickAdd, ARefusedReminderStoresNothing) {
  // Ten current reminders and one from yesterday that no longer counts.
  std::string own = R"({"at": "08:00", "text": "Old", "days": "once", "date": "2026-05-27"})";
  for (int i = 0; i < 10; ++i)
    own += R"(, {"at": "10:00", "text": "R)" + std::to_string(i) + R"("})";
  start_with(R"({"on": true, "own": [)" + own + "]}");
  // Taken after the start, so whatever loading does to the old reminder is not blamed on the save.
  const std::string file_before = state_file_text();
  const auto before = app->shared().snapshot().buddy;
  desktop.events.clear();
  struct Row {
    const char* own;
    const char* error;
  };
  const Row rows[] = {
      {R"({"at": "11:00", "text": "Eleventh"})", "too_many"},
      {R"({"at": "11:00"})",
       "invalid args `own` for command `quick_add_save`: missing field `text`"},
      {R"({"at": "11:00", "text": "T", "kind": "chore"})",
       "invalid args `own` for command `quick_add_save`: unknown variant `chore`, expected "
       "`task` or `event`"},
      {R"("11:00")",
       "invalid args `own` for command `quick_add_save`: invalid type: string \"11:00\", "
       "expected struct OwnReminder"},
  };
  // Each row is checked against the same starting point, so a row that stored something would also
  // fail the rows after it.
  for (const Row& row : rows) {
    const auto reply = save(row.own);
    ASSERT_FALSE(reply) << row.own;
    EXPECT_EQ(reply.error(), row.error) << row.own;
    EXPECT_EQ(app->shared().snapshot().buddy, before) << row.own;
    EXPECT_EQ(state_file_text(), file_before) << row.own;
  }
  EXPECT_TRUE(desktop.events.empty());
  // Leaving the argument out altogether has its own message, apart from one that is present but
  // malformed.
  const auto missing = commands::invoke(*app, "quick_add_save", json::Object{});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "command quick_add_save missing required key own");
}

TEST_F(QuickAdd, MoreAndCloseAnswerAtOnceAndHideTheBoxOnTheMainThread) {
  start();
  buddy::open_quick_add(*app);
  // The page's commands may come from another thread. Nothing runs posted work until the join
  // returns, so a command that waited for the main thread would hang here.
  std::thread caller([&] {
    const auto closed = commands::invoke(*app, "quick_add_close", json::Object{});
    EXPECT_TRUE(closed && closed->is_null());
  });
  caller.join();
  // Still visible: the command only queued the hiding, which happens in run_posted on this thread.
  EXPECT_TRUE(desktop.window_visible("quick-add"));
  desktop.run_posted();
  EXPECT_FALSE(desktop.window_visible("quick-add"));

  buddy::open_quick_add(*app);
  std::thread more_caller([&] {
    const auto more = commands::invoke(*app, "quick_add_more", json::Object{});
    EXPECT_TRUE(more && more->is_null());
  });
  more_caller.join();
  desktop.run_posted();
  EXPECT_FALSE(desktop.window_visible("quick-add"));
  // The box was opened twice but made once, because hiding keeps the window. "More" then opens the
  // full page.
  EXPECT_EQ(main_window_pages(), (std::vector<std::string>{"quick-add", "buddy-add"}));
}

}  // namespace
