// The menu's actions, the main window's opening and fitting, and the version
// and about commands, against the recording overlay and desktop.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <sstream>

#include "app_fakes.hpp"
#include "commands.hpp"
#include "controller.hpp"
#include "integration/menu.hpp"
#include "swaylet_core/catalog.hpp"
#include "swaylet_core/json.hpp"

namespace {

namespace controller = swaylet_desktop::controller;
namespace catalog = swaylet_core::catalog;
namespace json = swaylet_core::json;
using swaylet_core::MenuEntry;
using swaylet_core::display::DisplayInfo;
using test_support::FakeDesktop;
using test_support::FakeOverlay;
using ::testing::ElementsAre;

// Charms "a" and "b" besides the built-in star.
swaylet_desktop::CharmSource two_charms() {
  // The star can be loaded but is absent from listable, which names just "a" and "b". An unknown
  // id comes back as an error value, not an exception, and the "charm:nothing-by-this-id" case
  // below relies on that.
  swaylet_desktop::CharmSource source;
  source.load = [](std::string_view id) -> std::expected<swaylet_desktop::CharmFacts, std::string> {
    if (id == "lucky-star" || id == "a" || id == "b")
      return swaylet_desktop::CharmFacts{std::string(id), {}, 50.0f, 100.0f, false, false};
    return std::unexpected(std::string("unknown charm"));
  };
  source.listable = [] { return std::vector<std::string>{"a", "b"}; };
  return source;
}

DisplayInfo display(std::string id, double width, double height, bool primary,
                    double top_panel = 0.0) {
  DisplayInfo d;
  d.id = std::move(id);
  d.name = d.id;
  d.frame = {0, 0, width, height};
  // The panel is cut from the top of the visible frame while the full frame keeps its size. A
  // height of 800 with a panel of 300 gives a visible frame that starts at y 300 and is 500 high.
  d.visible_frame = {0, top_panel, width, height - top_panel};
  d.primary = primary;
  return d;
}

// Everything written to std::cerr while it lives.
class CapturedErrors {
 public:
  // Members are built in the order they are declared, so text_ must stay above old_: its buffer
  // has to exist when this initialiser hands it to std::cerr and keeps the previous one.
  CapturedErrors() : old_(std::cerr.rdbuf(text_.rdbuf())) {}
  // The old buffer goes back before text_ is destroyed; otherwise std::cerr would keep writing
  // into a dead stream for the rest of the run.
  ~CapturedErrors() { std::cerr.rdbuf(old_); }
  std::string text() const { return text_.str(); }

 private:
  std::ostringstream text_;
  std::streambuf* old_;
};

// The app is built by start() and not by the fixture itself, so a test can first write a state
// file into its home and have setup read it. Most checks then look at what the two fakes recorded.
class MenuActionsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The app goes first, while the overlay and desktop it uses are still alive. Applying an empty
    // catalog then undoes whatever a test applied, because the catalog belongs to no app object
    // and would carry over into the next test.
    app.reset();
    catalog::Catalog{}.apply();
  }

  controller::App& start() {
    app = std::make_unique<controller::App>(overlay, desktop, two_charms(), options);
    auto ready = controller::setup(*app);
    // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
    // function that returns a reference.
    EXPECT_TRUE(ready.has_value()) << (ready ? "" : ready.error());
    // Setup makes calls of its own on the fakes. Dropping them here lets a test compare complete
    // lists and see just what its action did. The windows and window_calls are not cleared, so a
    // test that starts several apps has to clear those itself.
    overlay.calls.clear();
    desktop.events.clear();
    desktop.menus.clear();
    return *app;
  }

  std::string first_title() const {
    // Reads the newest menu, so something must have refreshed the menu since start() emptied the
    // list. The first entry has to be a plain item, or std::get throws.
    return std::get<MenuEntry::Item>(desktop.menus.back().at(0).value).title;
  }

  json::Value reply(std::string_view command, const json::Value& args = json::Object{}) {
    // A failed command is reported here with its name and error, and the caller gets a default
    // value back. A test that expects "null" therefore still fails when the command itself failed.
    auto answer = swaylet_desktop::commands::invoke(*app, command, args);
    EXPECT_TRUE(answer.has_value()) << command << ": " << (answer ? "" : answer.error());
    return answer ? *answer : json::Value();
  }

  test_support::TestHome home{"menu"};
  // Refers into home, so it must be declared after it. In the same way app stands last, which
  // makes it the first member destroyed, ahead of the fakes it was given.
  controller::AppOptions& options = home.options;
  FakeOverlay overlay;
  FakeDesktop desktop;
  std::unique_ptr<controller::App> app;
};

TEST_F(MenuActionsTest, EachIdDoesItsWorkAndRefreshesTheMenu) {
  // One row per menu id, with the complete lists of overlay and window calls it should cause. Rows
  // with two empty lists cover ids that have nothing to do in this setup, are incomplete
  // ("display:"), empty or unknown; "Show" beside "show" pins that ids are case-sensitive.
  struct Case {
    const char* id;
    bool charm_visible;
    std::vector<std::string> overlay_calls;
    std::vector<std::string> window_calls;
  };
  const std::vector<std::string> none;
  // Opening a page on a closed main window takes two recorded steps: the window is created with
  // the page in its address, then presented.
  auto opens = [](const char* page) {
    return std::vector<std::string>{std::string("create index.html?page=") + page, "present main"};
  };
  const Case cases[] = {
      {"show", true, {"clear_auto_hide", "hide"}, none},
      {"show", false, {"clear_auto_hide", "show"}, none},
      {"ritual", true, {"perform_ritual"}, none},
      {"ritual", false, none, none},  // a hidden charm stays hidden
      {"open", true, none, opens("gallery")},
      {"gallery", true, none, opens("gallery")},
      {"favorites", true, none, opens("favorites")},
      {"settings", true, none, opens("appearance")},
      {"about", true, none, opens("about")},
      {"rotate:settings", true, none, opens("timer")},
      {"buddy:settings", true, none, opens("buddy")},
      {"buddy:add", true, none, opens("buddy-add")},
      {"display:primary", true, {"set_display (default)"}, none},
      {"display:x11-HDMI-1", true, {"set_display x11-HDMI-1"}, none},
      {"display:", true, none, none},
      {"charm:b", true, {"set_charm b"}, none},
      {"charm:nothing-by-this-id", true, none, none},
      {"buddy:call", true, none, none},
      {"buddy:pause-hour", true, none, none},
      {"buddy:pause-today", true, none, none},
      {"buddy:resume", true, none, none},
      {"install-update", true, none, none},
      {"check-updates", true, none, none},
      {"status", true, none, none},
      {"", true, none, none},
      {"Show", true, none, none},
  };
  for (const Case& c : cases) {
    start();
    // Set after start(), so the row's value holds whatever setup did to the overlay. It decides
    // which way "show" toggles and whether "ritual" reaches the overlay.
    overlay.is_visible = c.charm_visible;
    controller::run_menu_action(*app, c.id);
    EXPECT_EQ(overlay.calls, c.overlay_calls) << '"' << c.id << '"';
    EXPECT_EQ(desktop.window_calls, c.window_calls) << '"' << c.id << '"';
    // Expected for every row, even those that did nothing: one event and one new menu, so an
    // unknown id still leaves the tray up to date and a double refresh would fail.
    EXPECT_EQ(desktop.event_names(), std::vector<std::string>{"charms-changed"}) << c.id;
    EXPECT_EQ(desktop.menus.size(), 1u) << c.id;
    EXPECT_FALSE(desktop.exit_code) << c.id;
    // The old app is destroyed before the next start() builds another on the same fakes. The
    // windows are emptied too, because a main window left open would make the next row navigate
    // instead of create.
    app.reset();
    desktop.window_calls.clear();
    desktop.windows.clear();
  }
}

TEST_F(MenuActionsTest, QuitEndsWithCodeZeroWithoutARefresh) {
  start();
  controller::run_menu_action(*app, "quit");
  EXPECT_EQ(desktop.exit_code, 0);
  // Quit is the exception to the refresh checked above: it leaves no event and no menu behind.
  EXPECT_TRUE(desktop.event_names().empty());
  EXPECT_TRUE(desktop.menus.empty());
}

TEST_F(MenuActionsTest, ShowTogglesAndTheNextMenuSaysTheOtherWay) {
  start();
  // The overlay is visible after setup, so the first "show" hides it. The title names what the
  // next click will do, hence "Show charm" while the charm is hidden.
  controller::run_menu_action(*app, "show");
  EXPECT_FALSE(overlay.is_visible);
  EXPECT_EQ(first_title(), "Show charm");
  controller::run_menu_action(*app, "show");
  EXPECT_TRUE(overlay.is_visible);
  EXPECT_EQ(first_title(), "Hide charm");
}

TEST_F(MenuActionsTest, ACharmChosenInTheMenuIsSavedAndChecked) {
  start();
  controller::run_menu_action(*app, "charm:a");
  EXPECT_EQ(app->shared().snapshot().charm, "a");
  // Reading the file straight after the action also pins that the choice is on disk by the time
  // run_menu_action returns. The search text includes the space after the colon, so it depends on
  // the indented style of the saved JSON.
  std::ifstream saved(options.paths.state_file);
  std::stringstream text;
  text << saved.rdbuf();
  EXPECT_NE(text.str().find("\"charm\": \"a\""), std::string::npos);
}

TEST_F(MenuActionsTest, TheUpdateItemPrintsWhyThePageDidNotOpen) {
  start();
  // Created after start(), so messages printed during setup are not part of the exact comparison
  // below.
  CapturedErrors errors;
  controller::run_menu_action(*app, "update:open-page");
  // This build names no maker site, so there is no page to open.
  EXPECT_EQ(errors.text(),
            "[swaylet] Couldn't open the update page: no download page is configured\n");
  EXPECT_TRUE(desktop.opened.empty());
  EXPECT_EQ(desktop.event_names(), std::vector<std::string>{"charms-changed"});
}

TEST_F(MenuActionsTest, TheTimersItemsPauseResumeAndStopItThroughTheMenu) {
  std::filesystem::create_directories(options.paths.folder);
  // Written before start(), since setup is what loads the state. The unnamed stream closes at the
  // end of this statement, so the text is complete on disk when it is read.
  std::ofstream(options.paths.state_file) << R"({"charm": "a", "favorites": ["a", "b"],
             "rotation": {"source": "favorites", "every": "1h"}})";
  start();
  // Matches by the beginning of the title, so one search finds both "Changing charm" and "Changing
  // charm (paused)". When the submenu is missing it returns a text of its own, which the last
  // check uses to prove that stopping removed it.
  auto submenu_title = [this] {
    for (const MenuEntry& entry : desktop.menus.back()) {
      if (const auto* submenu = std::get_if<MenuEntry::Submenu>(&entry.value);
          submenu && submenu->title.starts_with("Changing charm"))
        return submenu->title;
    }
    return std::string("(no timer submenu)");
  };
  controller::run_menu_action(*app, "rotate:pause");
  EXPECT_EQ(submenu_title(), "Changing charm (paused)");
  controller::run_menu_action(*app, "rotate:resume");
  EXPECT_EQ(submenu_title(), "Changing charm");
  // The state starts on "a" with the favourites "a" and "b", so one step forward must land on "b".
  controller::run_menu_action(*app, "rotate:next");
  EXPECT_EQ(app->shared().snapshot().charm, "b");
  controller::run_menu_action(*app, "rotate:stop");
  EXPECT_EQ(submenu_title(), "(no timer submenu)");
}

// ---- the main window ----------------------------------------------------------

TEST_F(MenuActionsTest, TheMainWindowOpensFittedToTheCharmsDisplay) {
  struct Case {
    const char* name;
    std::vector<DisplayInfo> displays;
    std::optional<std::string> charm_display;
    int width, height, min_width, min_height;
    std::optional<std::pair<int, int>> position;
  };
  // The default is 1180 by 760 with a minimum of 700 by 480. On 800 by 500 the width becomes 800 -
  // 48 = 752 and the height 500 - 48 - 28 = 424, which pulls the minimum height down with it.
  // Centring counts the 28 as well: (1080 - 760 - 28) / 2 = 146. With the 300 panel, centring on
  // the full 800 gives 174, which is raised to 300.
  const Case cases[] = {
      {"a roomy primary display: default size, centred",
       {display("x11-DP-1", 1920, 1080, true)},
       std::nullopt,
       1180,
       760,
       700,
       480,
       std::pair{370, 146}},
      {"the charm's second display is the small one",
       {display("x11-DP-1", 1920, 1080, true), display("x11-DP-2", 800, 500, false)},
       "x11-DP-2",
       752,
       424,
       700,
       424,
       std::pair{24, 24}},
      {"the charm's display is gone: the primary one",
       {display("x11-DP-1", 1000, 700, false), display("x11-DP-3", 1920, 1080, true)},
       "x11-unplugged",
       1180,
       760,
       700,
       480,
       std::pair{370, 146}},
      {"a top panel pushes the window below it",
       {display("x11-DP-1", 1280, 800, true, 300)},
       std::nullopt,
       1180,
       424,
       700,
       424,
       std::pair{50, 300}},
      {"no display known: default size, placed by the desktop",
       {},
       std::nullopt,
       1180,
       760,
       700,
       480,
       std::nullopt},
  };
  for (const Case& c : cases) {
    start();
    // Set after start(), so the fit has to come from the displays and the charm's choice as they
    // are when the window is opened.
    desktop.display_list = c.displays;
    overlay.chosen_display = c.charm_display;
    controller::show_main_window(*app, "about");
    ASSERT_TRUE(desktop.windows.contains("main")) << c.name;
    const auto& made = desktop.windows.at("main");
    EXPECT_EQ(made.address, "index.html?page=about");
    EXPECT_EQ(made.title, "Swaylet");
    EXPECT_FALSE(made.maximizable);
    // Comparing the four numbers as one tuple prints them together on a failure, so a wrong fit
    // can be read at once.
    EXPECT_EQ(std::tie(made.width, made.height, made.min_width, made.min_height),
              std::tie(c.width, c.height, c.min_width, c.min_height))
        << c.name;
    EXPECT_EQ(made.position, c.position) << c.name;
    EXPECT_THAT(desktop.window_calls, ElementsAre("create index.html?page=about", "present main"))
        << c.name;
    app.reset();
    desktop.windows.clear();
    desktop.window_calls.clear();
  }
}

TEST_F(MenuActionsTest, ADisplayKnownOnlyAfterBuildingFitsTheWindowInPixels) {
  start();
  // With no display known at creation the window cannot be fitted in advance. The list in
  // displays_later stands for what becomes known once the window exists, and the fit is then
  // applied in pixels before the window is presented.
  desktop.display_list = {};
  desktop.displays_later = std::vector<DisplayInfo>{display("x11-DP-1", 1000, 700, true)};
  desktop.allowance = swaylet_desktop::window_fit::FrameAllowance{10, 30};
  controller::show_main_window(*app, "gallery");
  EXPECT_THAT(desktop.window_calls,
              ElementsAre("create index.html?page=gallery", "pixels main", "present main"));
  ASSERT_TRUE(desktop.pixels);
  // 1000 - 48 - 10 wide, 700 - 48 - 30 high, the frame counted in the centring.
  EXPECT_EQ(*desktop.pixels,
            (swaylet_desktop::window_fit::PhysicalFit{942, 622, 700, 480, 24, 24}));
}

TEST_F(MenuActionsTest, AnOpenMainWindowOnlyChangesPageAndComesForward) {
  start();
  controller::run_menu_action(*app, "rotate:settings");
  // The window is already open on the timer page, so this sends it the page name as a JSON string
  // and presents it again. The address keeps its first value.
  controller::run_menu_action(*app, "about");
  EXPECT_THAT(desktop.window_calls, ElementsAre("create index.html?page=timer", "present main",
                                                "navigate main \"about\"", "present main"));
  EXPECT_EQ(desktop.windows.at("main").address, "index.html?page=timer") << "no reload";
}

TEST_F(MenuActionsTest, AWindowThatCannotBeBuiltIsReportedAndTriedAgainNextTime) {
  start();
  desktop.refuse_window = "no web view";
  {
    CapturedErrors errors;
    controller::show_main_window(*app, "gallery");
    EXPECT_EQ(errors.text(), "[swaylet] could not open main: no web view\n");
  }
  // After the failed creation there is no "present main", because there is no window to bring
  // forward.
  EXPECT_THAT(desktop.window_calls, ElementsAre("create index.html?page=gallery"));
  // An empty text lets the fake build windows again. The second attempt must succeed in the same
  // app, so a failure may not be remembered as an open window.
  desktop.refuse_window.clear();
  controller::show_main_window(*app, "gallery");
  EXPECT_TRUE(desktop.windows.contains("main"));
}

// ---- versions and about ----------------------------------------------------------

TEST_F(MenuActionsTest, ANewerLinuxReleaseShowsInTheMenuAndTheReply) {
  start();
  EXPECT_EQ(json::write_compact(reply("new_version")), "null");
  catalog::Catalog applied;
  applied.latest_versions = catalog::LatestVersions{};
  // One step above the running 0.1.11, which makes it count as newer. The spaces around the note
  // are there to be trimmed in the reply.
  applied.latest_versions->linux_version = "0.1.12";
  applied.latest_versions->note = "  Quicker menus. ";
  applied.apply();
  EXPECT_EQ(json::write_compact(reply("new_version")),
            R"({"version":"0.1.12","note":"Quicker menus."})");
  controller::refresh_tray(*app);
  const auto& menu = desktop.menus.back();
  // Guards the size() - 2 below: the size is unsigned, so a shorter menu would wrap to a huge
  // index. The update item stands second from last.
  ASSERT_GE(menu.size(), 2u);
  EXPECT_EQ(std::get<MenuEntry::Item>(menu[menu.size() - 2].value).title,
            "Update to Swaylet 0.1.12…");
  EXPECT_EQ(std::get<MenuEntry::Item>(menu[menu.size() - 2].value).id, "update:open-page");
}

TEST_F(MenuActionsTest, WhatsNewIsPendingAfterAnUpdateUntilSeenAndSaved) {
  std::filesystem::create_directories(options.paths.folder);
  // The seen version is older than the announced one, and the announced one is the running 0.1.11.
  // That pair is what makes the reply name 0.1.11.
  std::ofstream(options.paths.state_file)
      << R"({"seen_version": "0.1.10", "announced_version": "0.1.11"})";
  start();
  EXPECT_EQ(json::write_compact(reply("whats_new_pending")), R"("0.1.11")");
  EXPECT_EQ(json::write_compact(reply("whats_new_seen")), "null");
  EXPECT_EQ(json::write_compact(reply("whats_new_pending")), "null");
  // Saved as well as changed in memory, so the news does not come back at the next start.
  std::ifstream saved(options.paths.state_file);
  std::stringstream text;
  text << saved.rdbuf();
  EXPECT_NE(text.str().find("\"seen_version\": \"0.1.11\""), std::string::npos) << text.str();
}

TEST_F(MenuActionsTest, AFirstStartHasNoWhatsNew) {
  // No state file is written first, so there is no earlier version to compare with and the reply
  // is null.
  start();
  EXPECT_EQ(json::write_compact(reply("whats_new_pending")), "null");
}

TEST_F(MenuActionsTest, AboutNamesTheRunningVersionAndUnknownLinksAreRefused) {
  start();
  // This build is configured without the maker's pages: no links to list.
  EXPECT_EQ(json::write_compact(reply("about_info")),
            R"({"name":"Swaylet","version":"0.1.11","publisher":"quillmarsh","links":[]})");
  // Links missing from this build and a name with the wrong case get the same refusal as any
  // unknown kind, and nothing is opened.
  for (const char* kind : {"website", "facebook", "Website", "privacy"}) {
    auto answer = swaylet_desktop::commands::invoke(*app, "open_about_link",
                                                    json::Object{{"kind", {}, kind}});
    EXPECT_EQ(answer, std::unexpected(std::string("unknown link"))) << kind;
  }
  EXPECT_TRUE(desktop.opened.empty());
  // A missing key is told apart from an unknown value: the message names the command and the key
  // it needs.
  EXPECT_EQ(swaylet_desktop::commands::invoke(*app, "open_about_link", json::Object{}),
            std::unexpected(std::string("command open_about_link missing required key kind")));
  EXPECT_EQ(swaylet_desktop::commands::invoke(*app, "open_update_page", json::Object{}),
            std::unexpected(
                std::string("Couldn't open the update page: no download page is configured")));
}

TEST_F(MenuActionsTest, UpdateCommandsWithoutAFeedReplyNullAndChangeNothing) {
  start();
  EXPECT_EQ(json::write_compact(reply("check_for_updates")), "null");
  EXPECT_EQ(json::write_compact(reply("install_update")), "null");
  // Runs the work the commands may have queued, so a late status change, event or menu would show
  // up in the checks that follow.
  desktop.run_posted();
  EXPECT_FALSE(app->updates.status());
  EXPECT_TRUE(desktop.menus.empty()) << "no tray refresh";
  EXPECT_TRUE(desktop.event_names().empty());
}

}  // namespace
