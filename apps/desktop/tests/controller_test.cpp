/*
 * Checks the controller from the outside. The fixture tests build an App on the fakes, drive it
 * through controller functions or the callbacks that setup put into the overlay, and compare the
 * saved state file, the overlay's last values and the desktop's recorded calls. Tables of rows
 * cover version announcements, scales, cycling and launch at login. Whatever start-up depends on,
 * such as stored state, options or a fake's refusal, is put in place before setup runs, because
 * setup reads it then.
 */
#include "controller.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "app_fakes.hpp"
#include "controller_fixture.hpp"
#include "integration/menu.hpp"
#include "swaylet_core/install_id.hpp"
#include "swaylet_core/json.hpp"

namespace {

namespace controller = swaylet_desktop::controller;
namespace json = swaylet_core::json;
using test_support::FakeDesktop;
using test_support::FakeOverlay;
using ::testing::ElementsAre;

using test_support::ControllerTest;
using test_support::read_file;
using test_support::three_charms;

TEST_F(ControllerTest, FirstStartInAnEmptyHomeWritesEveryKeyAndHangsTheStar) {
  start();
  json::Value state = saved();
  std::vector<std::string> keys;
  for (const auto& member : state.as_object())
    keys.push_back(member.key);
  // ElementsAre compares position by position, so the order of the keys is checked along with
  // their names.
  EXPECT_THAT(keys,
              ElementsAre("charm", "size", "emoji", "placement", "preferences", "install_id",
                          "install_reported_day", "favorites", "seen_version", "announced_version",
                          "rotation", "greetings", "buddy", "scoreboard"));
  EXPECT_EQ(state.find("charm")->as_string(), "lucky-star");
  EXPECT_TRUE(swaylet_core::install_id::is_valid(state.find("install_id")->as_string()));
  // Both versions start out as the running one, which is why a first start announces nothing.
  EXPECT_EQ(state.find("seen_version")->as_string(), "0.1.11");
  EXPECT_EQ(state.find("announced_version")->as_string(), "0.1.11");
  EXPECT_TRUE(desktop.notifications.empty());
  ASSERT_TRUE(overlay.started.has_value());
  EXPECT_EQ(overlay.started->charm, "lucky-star");
  // Slots in setup's order, the menu after the first two.
  EXPECT_THAT(overlay.calls,
              ::testing::IsSupersetOf({"install", "slot context_menu", "slot placement",
                                       "slot visibility", "slot tap", "slot full screen"}));
  // Position of the first such call. A call that never came gives the length of the list, which
  // sorts behind every recorded one, so a name on the left of the comparisons below has to be
  // present for them to hold.
  auto at = [&](std::string_view call) {
    return std::find(overlay.calls.begin(), overlay.calls.end(), call) - overlay.calls.begin();
  };
  EXPECT_LT(at("install"), at("slot context_menu"));
  EXPECT_LT(at("slot placement"), at("set_preferences"));
  EXPECT_LT(at("set_preferences"), at("slot visibility"));
  EXPECT_TRUE(desktop.icon);
  // The default shortcuts are registered; launch at login is on by default.
  EXPECT_EQ(desktop.hot_keys.size(), 6u);
  EXPECT_THAT(desktop.autostart_changes, ElementsAre(true));
}

TEST_F(ControllerTest, StartUpWritesTheStateOnceAndOnlyAfterTheFirstFrame) {
  // Holds the first frame back, so setup returns while its later part is still parked in
  // frame_waiting.
  overlay.frames_wait = true;
  start();
  // What the first frame needs is done; the rest waits for it.
  EXPECT_TRUE(overlay.started.has_value());
  EXPECT_TRUE(overlay.preferences.has_value());
  EXPECT_FALSE(std::filesystem::exists(options.paths.state_file));
  EXPECT_FALSE(desktop.icon);
  EXPECT_TRUE(desktop.hot_keys.empty());
  int writes = 0;
  // Counting at the rename counts the files put in place, not the saves asked for, so changes
  // gathered into one write count once.
  app->shared().saver().set_before_rename([&] { ++writes; });

  ASSERT_TRUE(overlay.frame_waiting);
  // The exchange empties the slot before the callback runs, so the same callback cannot be started
  // from it a second time.
  std::exchange(overlay.frame_waiting, nullptr)();
  // The charm, the versions and the new identifier all arrive in this single write.
  EXPECT_EQ(writes, 1);
  EXPECT_TRUE(desktop.icon);
  EXPECT_EQ(desktop.hot_keys.size(), 6u);
  json::Value state = saved();
  EXPECT_EQ(state.find("charm")->as_string(), "lucky-star");
  EXPECT_EQ(state.find("seen_version")->as_string(), "0.1.11");
  EXPECT_TRUE(swaylet_core::install_id::is_valid(state.find("install_id")->as_string()));

  // From then on each change is written at once.
  ASSERT_TRUE(controller::select_charm(*app, "b").has_value());
  EXPECT_EQ(writes, 2);
  EXPECT_EQ(saved().find("charm")->as_string(), "b");
}

TEST_F(ControllerTest, AChangeMadeBeforeTheFirstFrameIsOnDiskAfterAQuit) {
  write_state(R"({"charm": "a"})");
  overlay.frames_wait = true;
  start();
  ASSERT_TRUE(controller::select_charm(*app, "c").has_value());
  // The disk still has the seeded charm: until the first frame the new choice lives in memory
  // only.
  EXPECT_EQ(saved().find("charm")->as_string(), "a");
  // What the program does as it quits, here before any frame was painted.
  controller::release_saves(*app);
  EXPECT_EQ(saved().find("charm")->as_string(), "c");
}

TEST_F(ControllerTest, AStoredIdentifierStaysAndAnUpperCaseOneIsDerivedFromTheMachine) {
  write_state(R"({"install_id": "0f8fad5b-d9cb-469f-a165-70867728950e"})");
  start();
  EXPECT_EQ(saved().find("install_id")->as_string(), "0f8fad5b-d9cb-469f-a165-70867728950e");
  // The first App has to be gone before the file is seeded again, or it could save over the new
  // text.
  app.reset();
  // The same computer always gets the same identifier back.
  std::ofstream(options.machine_id_file) << "4c4c4544003e5a1080528cc04f4d3532\n";
  // The letters' case is the one difference from the identifier kept above. Upper case makes it
  // invalid, and its replacement is worked out from the machine file rather than by lowering the
  // letters.
  write_state(R"({"install_id": "0F8FAD5B-D9CB-469F-A165-70867728950E"})");
  start();
  EXPECT_EQ(saved().find("install_id")->as_string(), "a4ceb9d0-8392-481b-b74b-fcbe3dca5d67");
}

TEST_F(ControllerTest, ACharmThatNoLongerLoadsFallsBackToTheStar) {
  // The charm source answers this id with an error. The fallback is used for the overlay and also
  // written back, so the stale id does not stay on disk.
  write_state(R"({"charm": "gone-charm"})");
  start();
  EXPECT_EQ(overlay.started->charm, "lucky-star");
  EXPECT_EQ(saved().find("charm")->as_string(), "lucky-star");
}

// One start of version 0.1.11: the two stored versions before it, whether the user is notified,
// and the two stored versions after it.
struct VersionRow {
  const char* seen;       // null: absent
  const char* announced;  // null: absent
  bool notified;
  const char* seen_after;
  const char* announced_after;
};

TEST_F(ControllerTest, VersionAnnouncementFollowsItsTable) {
  // Without a seen version the start counts as a first one, and both values become 0.1.11 in
  // silence. A seen version equal to the running one changes nothing, even beside an announced
  // 0.1.2. With the older 0.1.10 seen, the notification goes out unless 0.1.11 was announced
  // already; the announced version then moves on, while the seen one stays at 0.1.10.
  const VersionRow rows[] = {
      {nullptr, "0.1.2", false, "0.1.11", "0.1.11"},
      {"0.1.11", "0.1.2", false, "0.1.11", "0.1.2"},
      {"0.1.10", "0.1.11", false, "0.1.10", "0.1.11"},
      {"0.1.10", "0.1.10", true, "0.1.10", "0.1.11"},
      {"0.1.10", nullptr, true, "0.1.10", "0.1.11"},
  };
  for (const VersionRow& row : rows) {
    // An absent version is written as a JSON null rather than by leaving its key out.
    auto field = [](const char* value) { return value ? json::quote(value) : std::string("null"); };
    write_state("{\"seen_version\": " + field(row.seen) +
                ", \"announced_version\": " + field(row.announced) + "}");
    // The fakes live through the whole loop, so the record is emptied before each start.
    desktop.notifications.clear();
    start();
    SCOPED_TRACE(std::string(row.seen ? row.seen : "absent") + " / " +
                 (row.announced ? row.announced : "absent"));
    json::Value state = saved();
    EXPECT_EQ(state.find("seen_version")->as_string(), row.seen_after);
    EXPECT_EQ(state.find("announced_version")->as_string(), row.announced_after);
    if (row.notified) {
      ASSERT_EQ(desktop.notifications.size(), 1u);
      EXPECT_EQ(desktop.notifications[0].first, "Swaylet was updated to 0.1.11");
      EXPECT_EQ(desktop.notifications[0].second, "Open Swaylet to see what's new.");
    } else {
      EXPECT_TRUE(desktop.notifications.empty());
    }
    // Ends this row's App before the next row seeds the file that it saves to.
    app.reset();
  }
}

TEST_F(ControllerTest, AnOverlayThatCannotBeInstalledEndsSetupAfterTheFirstSave) {
  overlay.refuse_install = "no X display";
  // Setup is called directly because start() would report the refused install as a test failure.
  app = std::make_unique<controller::App>(overlay, desktop, three_charms(), options);
  auto ready = controller::setup(*app);
  ASSERT_FALSE(ready.has_value());
  EXPECT_EQ(ready.error(), "no X display");
  // Saves wait for the first frame, which never comes here, yet the failed start still leaves its
  // state on disk.
  EXPECT_TRUE(std::filesystem::exists(options.paths.state_file));
  EXPECT_FALSE(desktop.icon);
}

// ---- scale ---------------------------------------------------------------------

struct ScaleRow {
  float size_scale;
  const char* legacy_size;  // null: absent
  float effective;
  const char* key;
};

TEST(EffectiveScale, OneRuleForTheOverlayAndTheSettingsReply) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // The legacy key counts beside a stored 1.4 and is ignored beside 1.5; it is matched by case, so
  // "Large" does nothing. The result is kept between 1.0 and 2.6: 3.0 becomes 2.6 and 0.5 becomes
  // 1.0. A scale that is not finite becomes 1.4, and then the legacy key is not consulted either,
  // as the row with nan and "large" shows.
  const ScaleRow rows[] = {
      {1.4f, nullptr, 1.4f, "medium"},      {1.4f, "large", 1.8f, "large"},
      {1.4f, "small", 1.0f, "small"},       {1.4f, "extra-large", 2.3f, "extra-large"},
      {1.4f, "Large", 1.4f, "medium"},      {1.5f, "large", 1.5f, "medium"},
      {3.0f, nullptr, 2.6f, "extra-large"}, {0.5f, nullptr, 1.0f, "small"},
      {2.0f, nullptr, 2.0f, "large"},       {nan, "large", 1.4f, "medium"},
      {inf, nullptr, 1.4f, "medium"},       {1.1f, nullptr, 1.1f, "small"},
  };
  for (const ScaleRow& row : rows) {
    swaylet_core::settings::Preferences preferences;
    preferences.size_scale = row.size_scale;
    std::optional<std::string> size;
    if (row.legacy_size)
      size = row.legacy_size;
    float scale = controller::effective_size_scale(preferences, size);
    EXPECT_EQ(scale, row.effective) << row.size_scale << " " << size.value_or("-");
    // The key is the one whose own scale lies nearest. For 2.0, large at 1.8 is 0.2 away and
    // extra-large at 2.3 is 0.3 away, so the answer is large.
    EXPECT_EQ(controller::nearest_size_key(scale), row.key) << row.size_scale;
  }
  struct CordRow {
    float in, out;
  };
  // The cord's scale is kept between 0.1 and 2.0, and one that is not a number becomes 0.5.
  for (CordRow row : {CordRow{0.01f, 0.1f}, {5.0f, 2.0f}, {0.7f, 0.7f}, {nan, 0.5f}})
    EXPECT_EQ(controller::effective_cord_scale(row.in), row.out) << row.in;
  // Opacity has a floor of 0.3, while a value that is not a number means fully opaque.
  EXPECT_EQ(controller::limited_opacity(0.0f), 0.3f);
  EXPECT_EQ(controller::limited_opacity(nan), 1.0f);
}

TEST_F(ControllerTest, TheLegacySizeHangsTheCharmAndTheSettingsReplyAgrees) {
  write_state(R"({"size": "large", "preferences": {"sizeScale": 1.4, "cordScale": 5}})");
  start();
  // The stored 1.4 lets the legacy "large" take over with 1.8, and the cord's 5 is cut to its
  // upper limit.
  EXPECT_EQ(overlay.started->size_scale, 1.8f);
  EXPECT_EQ(overlay.started->cord_scale, 2.0f);
  // The applied preferences keep the same scale rather than dropping to 1.4.
  EXPECT_EQ(overlay.scale.first, 1.8f);
  EXPECT_EQ(controller::settings_snapshot(*app).find("size")->as_string(), "large");
  // Neither effective value is written back.
  json::Value prefs = *saved().find("preferences");
  EXPECT_EQ(prefs.find("sizeScale")->as_f64(), 1.4);
  EXPECT_EQ(saved().find("size")->as_string(), "large");
}

TEST_F(ControllerTest, SizeChoiceStoresScaleAndKeyAndResizes) {
  start();
  controller::apply_size_choice(*app, "extra-large");
  json::Value state = saved();
  EXPECT_EQ(state.find("size")->as_string(), "extra-large");
  // Scales are held as floats, so the number from the file is narrowed again before it is
  // compared.
  EXPECT_FLOAT_EQ(static_cast<float>(state.find("preferences")->find("sizeScale")->as_f64()), 2.3f);
  // The second half of the pair is the cord's scale, which a size choice leaves at 0.5.
  EXPECT_EQ(overlay.scale, std::make_pair(2.3f, 0.5f));
  EXPECT_EQ(desktop.event_names().back(), "charms-changed");
}

// ---- placement -------------------------------------------------------------------

TEST_F(ControllerTest, AnEqualPlacementChangesNothingAndANewOneIsSavedWithTheMenu) {
  start();
  auto menus_before = desktop.menus.size();
  auto file_before = read_file(options.paths.state_file);
  // Reports the placement that is already stored, as an overlay may do without the charm having
  // moved.
  overlay.on_placement(app->shared().snapshot().placement);
  EXPECT_EQ(desktop.menus.size(), menus_before);

  swaylet_core::display::Placement moved{"x11-DP-2", "Dell", std::pair(2560u, 1440u), 0.25f};
  overlay.on_placement(moved);
  EXPECT_EQ(desktop.menus.size(), menus_before + 1);
  json::Value placement = *saved().find("placement");
  EXPECT_EQ(placement.find("display")->as_string(), "x11-DP-2");
  EXPECT_EQ(placement.find("displayName")->as_string(), "Dell");
  // A quarter is exact in binary, so the float reaches the file and comes back as a double without
  // a rounding difference.
  EXPECT_EQ(placement.find("xFraction")->as_f64(), 0.25);
  // The placement callback tells the views nothing.
  EXPECT_TRUE(std::find(desktop.event_names().begin(), desktop.event_names().end(),
                        "charms-changed") == desktop.event_names().end() ||
              desktop.event_names().size() == 0);

  // Moving it only in the size of the display is a change too.
  menus_before = desktop.menus.size();
  // Display, name and fraction stay as they were, so the size alone has to make the two placements
  // unequal.
  moved.display_size = std::pair(1920u, 1080u);
  overlay.on_placement(moved);
  EXPECT_EQ(desktop.menus.size(), menus_before + 1);
}

TEST_F(ControllerTest, VisibilityRebuildsTheMenuAndTellsTheViews) {
  start();
  // The overlay's own flag is set before the callback, so the flag and the reported value agree
  // while the menu is rebuilt.
  overlay.is_visible = false;
  overlay.on_visibility(false);
  ASSERT_FALSE(desktop.menus.empty());
  const auto& first = std::get<swaylet_core::MenuEntry::Item>(desktop.menus.back()[0].value);
  EXPECT_EQ(first.title, "Show charm");
  EXPECT_EQ(desktop.event_names().back(), "charms-changed");
}

TEST_F(ControllerTest, TheRightClickMenuIsTheStatusMenuAndRunsItsActions) {
  start();
  // Both menus must come from the same entries, so that an action id means the same in either of
  // them.
  EXPECT_EQ(overlay.menu_provider(), controller::menu_entries(*app));
  // The action is called "show" even while the charm is on screen, where running it hides the
  // charm.
  overlay.menu_handler("show");
  EXPECT_FALSE(overlay.is_visible);
  overlay.menu_handler("quit");
  EXPECT_EQ(desktop.exit_code, 0);
}

// ---- charms ---------------------------------------------------------------------

TEST_F(ControllerTest, SelectingACharmStoresItAndRefusesBuddiesAndUnknownIds) {
  start();
  EXPECT_TRUE(controller::select_charm(*app, "b").has_value());
  EXPECT_EQ(saved().find("charm")->as_string(), "b");
  // The source loads "walker", but as a desk buddy it cannot be hung; "nope" does not exist; "B"
  // shows that ids are matched by case. The three get the same error.
  for (std::string id : {"walker", "nope", "B"}) {
    auto selected = controller::select_charm(*app, id);
    ASSERT_FALSE(selected.has_value()) << id;
    EXPECT_EQ(selected.error(), "unknown");
  }
  // The refusals came after a good choice, and that choice must still be the stored one.
  EXPECT_EQ(saved().find("charm")->as_string(), "b");
}

struct CycleRow {
  const char* current;
  int step;
  const char* expected;
};

TEST_F(ControllerTest, CyclingStepsThroughTheKnownCharmsAndWraps) {
  start();
  // The source lists a, b and c. From position 0 a step of 1 gives b, and a step of -1 wraps round
  // to c; the star, which is not listed, moves just as "a" does.
  const CycleRow rows[] = {
      {"lucky-star", 1, "b"},  // not in the list: counts as position 0
      {"lucky-star", -1, "c"}, {"a", 1, "b"}, {"c", 1, "a"}, {"a", -1, "c"}, {"b", -1, "a"},
  };
  for (const CycleRow& row : rows) {
    // Puts the starting charm straight into the state, so a row does not depend on where the one
    // before it ended.
    app->shared().with_state([&](controller::AppState& s) { s.charm = row.current; });
    // Hidden beforehand to see that cycling also brings the charm back into view.
    overlay.is_visible = false;
    controller::cycle_charm(*app, row.step);
    EXPECT_EQ(saved().find("charm")->as_string(), row.expected) << row.current << " " << row.step;
    EXPECT_EQ(overlay.shown_charm, row.expected);
    EXPECT_TRUE(overlay.is_visible);
  }
}

TEST_F(ControllerTest, AnEmojiTheOverlayRefusesIsNotStored) {
  start();
  // The overlay's verdict comes before the store: its error text is passed on and the stored emoji
  // stays null.
  auto refused = controller::set_emoji(*app, "🦄x");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "unknown emoji 🦄x");
  EXPECT_TRUE(saved().find("emoji")->is_null());
  ASSERT_TRUE(controller::set_emoji(*app, "🍀").has_value());
  EXPECT_EQ(saved().find("emoji")->as_string(), "🍀");
}

TEST_F(ControllerTest, TheScreenPointLiesBelowTheCordAndTheCharm) {
  // The visible frame starts 30 pixels down and the display's scale is 2, so a calculation that
  // skipped either would miss the expected y.
  desktop.display_list = {
      {"x11-HDMI-1", "Screen", {0, 0, 1920, 1080}, {0, 30, 1920, 1050}, 2.0, true}};
  write_state(R"({"size": "large", "placement": {"xFraction": 0.5}})");
  start();
  auto point = controller::charm_screen_point(*app);
  ASSERT_TRUE(point.has_value());
  // h = 1.8 from the legacy size, c = 0.5, r = 100, s = 50.
  EXPECT_DOUBLE_EQ(point->x, 960.0);
  // The charm takes 50 × 1.8 = 90 and the cord √1.8 × 0.5 × 100, about 67.08. Doubled for the
  // display's scale that is 314.16, and with the 30 of the visible frame y is about 344.16. The
  // tolerance allows for float arithmetic on the way.
  EXPECT_NEAR(point->y, 30.0 + 2.0 * (50.0 * 1.8 + std::sqrt(1.8) * 0.5 * 100.0), 1e-3);
  EXPECT_EQ(point->scale, 2.0);
  std::optional<controller::ScreenPoint> elsewhere;
  // Asked on a second thread, the function gives no point. The join comes before the result is
  // read, so it needs no lock.
  std::thread([&] { elsewhere = controller::charm_screen_point(*app); }).join();
  EXPECT_FALSE(elsewhere.has_value());
}

// ---- shortcuts and preferences ----------------------------------------------------

TEST_F(ControllerTest, ShortcutErrorsNameEachFailingAction) {
  start();
  swaylet_core::settings::Preferences preferences;
  preferences.shortcuts.toggle_charm = "CommandOrControl+Alt+K";
  // Differs from the one above in case and outer spaces only, which are ignored in the comparison.
  // Both actions are then reported as duplicates, not just the later one.
  preferences.shortcuts.perform_ritual = "  commandorcontrol+alt+k ";
  // Empty means that the action has no shortcut: nothing is registered and no error is reported.
  preferences.shortcuts.next_charm = "";
  preferences.shortcuts.previous_charm = "CommandOrControl+Bogus";
  // The reminder's shortcut keeps its default here, which is this combination, so its registration
  // is the one refused.
  desktop.taken_keys = {"CommandOrControl+Alt+B"};
  auto errors = controller::apply_preferences(*app, preferences);
  EXPECT_EQ(errors, (controller::ShortcutErrors{{"addReminder", "taken"},
                                                {"performRitual", "duplicate"},
                                                {"previousCharm", "invalid"},
                                                {"toggleCharm", "duplicate"}}));
  // Of the six actions two are duplicates, one is empty, one invalid and one taken, which leaves
  // the alarm's shortcut alone.
  EXPECT_THAT(desktop.hot_keys, ElementsAre("CommandOrControl+Alt+T"));
  {
    // The map has a mutex of its own, which is held here for as long as the entries are read.
    std::lock_guard lock(app->shortcut_map.mutex);
    ASSERT_EQ(app->shortcut_map.entries.size(), 1u);
    EXPECT_EQ(app->shortcut_map.entries[0].second,
              swaylet_desktop::shortcuts::ShortcutAction::clock_alarm);
  }
  json::Value reply = controller::settings_snapshot(*app);
  std::vector<std::string> keys;
  for (const auto& member : reply.find("shortcutErrors")->as_object())
    keys.push_back(member.key + "=" + member.value.as_string());
  EXPECT_THAT(keys, ElementsAre("addReminder=taken", "performRitual=duplicate",
                                "previousCharm=invalid", "toggleCharm=duplicate"));
}

TEST_F(ControllerTest, LaunchAtLoginFollowsThePreferenceOnlyWhereItDiffers) {
  struct Row {
    std::optional<bool> enabled;
    bool wanted;
    std::vector<bool> changes;
  };
  // An unknown login state is treated like "off": it is switched on when that is wanted and left
  // alone otherwise. Where the state already matches the wish, no change is made at all.
  const Row rows[] = {{false, true, {true}},        {true, true, {}},
                      {true, false, {false}},       {false, false, {}},
                      {std::nullopt, true, {true}}, {std::nullopt, false, {}}};
  start();
  for (const Row& row : rows) {
    desktop.autostart = row.enabled;
    // Start-up and earlier rows leave entries here, and only this row's are to be compared.
    desktop.autostart_changes.clear();
    swaylet_core::settings::Preferences preferences;
    preferences.launch_at_login = row.wanted;
    controller::apply_preferences(*app, preferences);
    EXPECT_EQ(desktop.autostart_changes, row.changes);
  }
}

TEST_F(ControllerTest, ALanguageChangeRefreshesTheMenuAndTellsTheViewsEnglish) {
  start();
  desktop.events.clear();
  swaylet_core::settings::Preferences preferences;
  preferences.language = "ta";
  controller::apply_preferences(*app, preferences);
  EXPECT_THAT(desktop.event_names(), ElementsAre("charms-changed", "language-changed"));
  // The preference is now "ta", yet the language handed to the views is "en".
  EXPECT_EQ(desktop.events.back().second.as_string(), "en");
  desktop.events.clear();
  // The same preferences a second time differ in nothing, so neither the menu nor the views hear
  // of them.
  controller::apply_preferences(*app, preferences);
  EXPECT_TRUE(desktop.events.empty());
}

TEST_F(ControllerTest, TicksArePostedInTheirOrderAndRunOnTheMainThread) {
  std::mutex mutex;
  std::vector<std::string> ran;
  using std::chrono::milliseconds;
  using Schedule = controller::TickSchedule controller::TickSchedules::*;
  // The countdown's and the notices' ticks ask for their next moment, as the
  // application's own do.
  auto record = [&](const char* name, Schedule schedule = nullptr, milliseconds next = {}) {
    // Name, schedule and delay are copied because the returned tick runs long after record has
    // returned.
    return [&, name, schedule, next](controller::App& running) {
      {
        std::lock_guard lock(mutex);
        ran.emplace_back(name);
      }
      if (schedule)
        (running.schedules.*schedule).due_in(next);
    };
  };
  options.ticks = {record("rotation"), record("greetings"),
                   record("notices", &controller::TickSchedules::notices, milliseconds(100)),
                   record("second", &controller::TickSchedules::countdown, milliseconds(10)),
                   record("buddy")};
  // Periods far apart, so only a thread held back for a good part of a
  // period could change which ticker fires first.
  options.periods = {milliseconds(400), milliseconds(1000), milliseconds(100), milliseconds(10),
                     milliseconds(400)};
  start();
  EXPECT_TRUE(ran.empty());  // a thread sleeps first, then posts
  auto count = [&](std::string_view name) {
    std::lock_guard lock(mutex);
    return std::count(ran.begin(), ran.end(), name);
  };
  // Run what was posted until the slowest ticker has fired once and the
  // faster ones have caught up with their schedule; each ticker keeps its
  // period from the start, so a late thread posts its missed ticks.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Eighty ticks of 10 ms and eight of 100 ms both need about 800 ms, less than the 1000 ms of the
  // slowest ticker. The time limit turns a ticker that never fires into failed expectations below
  // instead of an endless loop.
  while ((count("greetings") == 0 || count("second") < 80 || count("notices") < 8) &&
         std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(milliseconds(20));
    desktop.run_posted();
  }
  // Threads stop first and the queue is run once more after that, so nothing adds to the list any
  // longer and the searches below can read it without the lock.
  app->threads.stop();
  desktop.run_posted();
  EXPECT_GE(count("second"), 80);
  EXPECT_GE(count("notices"), 8);
  EXPECT_GE(count("greetings"), 1);
  auto first = [&](std::string_view name) {
    // A name that never ran gives the length of the list, so it cannot pass as having come before
    // one that did.
    return std::find(ran.begin(), ran.end(), name) - ran.begin();
  };
  // A state saved at the end of start-up may bring the countdown's and the
  // notices' ticks at once, in either order.
  EXPECT_LT(first("second"), first("rotation"));
  EXPECT_LT(first("notices"), first("rotation"));
  EXPECT_LT(first("rotation"), first("greetings"));
  EXPECT_LT(first("buddy"), first("greetings"));
}

}  // namespace
