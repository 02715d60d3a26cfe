// The overlay on a private X display with a compositing manager: the
// built-in star hangs from the top edge on a transparent panel, a click on it is a tap and a
// drag of its pin re-hangs it further along the edge.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "overlay_steps.hpp"
#include "swaylet_platform/x11/hanging.hpp"
#include "swaylet_platform/x11/overlay.hpp"
#include "swaylet_render/image.hpp"
#include "swaylet_render/svg.hpp"

namespace {

namespace overlay = swaylet_platform::x11::overlay;
using swaylet_render::svg::Bitmap;

using overlay_steps::at;
using overlay_steps::gold;
using overlay_steps::pump;
using overlay_steps::pump_until;
using overlay_steps::read_text;
using overlay_steps::run;
using overlay_steps::screenshot;

TEST(OverlayDesktop, StarHangsOnATransparentPanelAndAnswersTapAndPinDrag) {
  ASSERT_TRUE(gdk_screen_is_composited(gdk_screen_get_default()));
  const Bitmap before = screenshot("overlay_before.png");

  std::vector<overlay::TapAt> taps;
  std::vector<overlay::Placement> placements;
  overlay::set_on_tap([&](const overlay::TapAt& tap) { taps.push_back(tap); });
  overlay::set_on_placement([&](const overlay::Placement& p) { placements.push_back(p); });

  overlay::Placement placement;
  placement.x_fraction = 0.5f;
  namespace hanging = swaylet_platform::x11::hanging;
  ASSERT_TRUE(hanging::install(false, "lucky-star", placement, hanging::Look{}).has_value());
  swaylet_core::settings::Preferences preferences;
  preferences.step_aside = false;  // a charm that steps aside cannot be clicked
  preferences.motion = swaylet_core::settings::MotionPreference::full;
  overlay::set_preferences(preferences);
  EXPECT_TRUE(overlay::is_visible());
  EXPECT_EQ(overlay::current_charm_id(), "lucky-star");
  EXPECT_NE(overlay::panel_window(), 0u);
  ASSERT_TRUE(pump_until([] { return !overlay::picture_pending(); }, 30000));
  pump(2500);

  // The 1280-pixel screen: the pin at x 640 on the top edge, the star some
  // way below it in the same column, the cord between them.
  const Bitmap shot = screenshot("overlay_star.png");
  ASSERT_EQ(shot.width, 1280u);
  int star_top = -1;
  int star_bottom = -1;
  for (int y = 0; y < 400; ++y) {
    if (gold(at(shot, 640, y))) {
      star_top = star_top < 0 ? y : star_top;
      star_bottom = y;
    }
  }
  ASSERT_GT(star_top, 40) << "the star hangs below the top edge on its cord";
  ASSERT_GT(star_bottom - star_top, 20) << "the star at its drawn size";
  const int star_y = (star_top + star_bottom) / 2;
  int cord_pixels = 0;
  for (int x = 630; x <= 650; ++x) {
    cord_pixels += at(shot, x, star_top / 2) != at(before, x, star_top / 2) ? 1 : 0;
  }
  EXPECT_GE(cord_pixels, 1) << "the cord";
  EXPECT_LE(cord_pixels, 4) << "a thin cord";
  // Inside the panel but away from the charm the desktop shows through.
  EXPECT_EQ(at(shot, 400, star_y + 100), at(before, 400, star_y + 100));
  EXPECT_EQ(at(shot, 900, 40), at(before, 900, 40));
  // Each move ends with a step as a mouse makes it: the charm hears of the
  // pointer from the pointer's own moves, and a warp makes none.
  const auto move_to = [](int x, int y) {
    return "xdotool mousemove " + std::to_string(x - 1) + " " + std::to_string(y) +
           " mousemove_relative 1 0";
  };
  const std::string on_star = move_to(640, star_y);

  run(on_star);
  pump(300);
  run("xdotool click 1");
  pump(300);
  ASSERT_EQ(taps.size(), 1u);
  EXPECT_NEAR(taps[0].x, 640.0, 12.0);
  EXPECT_GT(taps[0].y, star_y);
  EXPECT_DOUBLE_EQ(taps[0].scale, 1.0);
  EXPECT_TRUE(placements.empty());

  // A right-click asks for the entries and pops the menu up beside the charm.
  // A hand lets go of the button after the menu is up: the menu stays.
  // Dismissed, nothing is chosen.
  int asked = 0;
  std::vector<std::string> chosen;
  overlay::set_context_menu(
      [&] {
        ++asked;
        return std::vector<swaylet_core::MenuEntry>{swaylet_core::MenuEntry::item("quit", "Quit")};
      },
      [&](const std::string& id) { chosen.push_back(id); });
  pump(1500);
  run(on_star);
  pump(300);
  {
    const overlay_steps::MenuWatch menus;
    run("(xdotool mousedown 3 sleep 0.15 mouseup 3) &");
    EXPECT_TRUE(pump_until([&] { return menus.lasted() == 1; }, 3000)) << "the menu stays up";
  }
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(chosen.empty());

  run(move_to(640, 4));
  pump(300);
  run("xdotool mousedown 1");
  pump(100);
  for (int x = 660; x <= 840; x += 20) {
    run("xdotool mousemove " + std::to_string(x) + " 20");
    pump(40);
  }
  run("xdotool mouseup 1");
  pump(300);
  ASSERT_EQ(placements.size(), 1u);
  EXPECT_NEAR(placements[0].x_fraction, 840.0 / 1280.0, 0.002);
  EXPECT_EQ(taps.size(), 1u) << "a drag of the pin is no tap";
  run("xdotool mousemove 1200 700");
  pump(1500);
  screenshot("overlay_star_moved.png");

  // A downloaded clock charm with a tap sheet: its hands show at rest, and a
  // tap plays the sheet's frames in place of its picture, then the picture
  // is back.
  const auto file = [](const char* name, const std::string& text) {
    return swaylet_core::builtin::CharmFile{name, {text.begin(), text.end()}};
  };
  const std::string manifest = R"({"schemaVersion": 1, "id": "tap-clock", "name": "Tap clock",
    "description": "", "origin": "", "artwork": {"kind": "svg", "path": "face.svg"}, "size": 60,
    "clock": {"center": [0.5, 0.5], "radius": 0.45, "hands": "#0000FF"},
    "animation": {"sheet": "tap.png", "frames": 7, "columns": 3, "fps": 4, "loops": 1}})";
  const std::string data = SWAYLET_TEST_DATA_DIR;
  ASSERT_TRUE(swaylet_core::builtin::register_downloaded(
      {file("manifest.json", manifest), file("face.svg", read_text(data + "/overlay/star.svg")),
       file("tap.png", read_text(data + "/tap/sheet-3x3.png"))}));
  ASSERT_TRUE(hanging::set_charm("tap-clock").has_value());
  ASSERT_TRUE(pump_until([] { return !overlay::picture_pending(); }, 30000));
  pump(2000);
  // Pixels of the charm's column band: gold of the picture, blue of the
  // hands, the dark reds of the sheet's frames.
  struct Seen {
    int gold = 0;
    int blue = 0;
    int frame = 0;
    int x = 0;
    int y = 0;
  };
  const auto look = [](const Bitmap& b) {
    Seen seen;
    for (int y = 0; y < 500; ++y) {
      for (int x = 740; x < 940; ++x) {
        const std::uint32_t p = at(b, x, y);
        const std::uint32_t r = (p >> 16) & 0xff;
        const std::uint32_t g = (p >> 8) & 0xff;
        const std::uint32_t bl = p & 0xff;
        if (gold(p)) {
          ++seen.gold;
          seen.x = x;
          seen.y = y;
        }
        seen.blue += bl > 200 && r < 60 && g < 60 ? 1 : 0;
        seen.frame += r >= 10 && r <= 160 && g < 12 && bl < 12 ? 1 : 0;
      }
    }
    return seen;
  };
  const Seen at_rest = look(screenshot("overlay_clock.png"));
  ASSERT_GT(at_rest.gold, 500) << "the clock charm's picture";
  EXPECT_GT(at_rest.blue, 20) << "its hands";
  EXPECT_EQ(at_rest.frame, 0);

  run(move_to(at_rest.x, at_rest.y));
  pump(300);
  run("xdotool click 1");
  pump(300);
  const Seen tapped = look(screenshot("overlay_clock_tapped.png"));
  EXPECT_GT(tapped.frame, 500) << "a frame of the sheet in place of the picture";
  EXPECT_LT(tapped.gold, at_rest.gold / 10);
  EXPECT_EQ(taps.size(), 2u);
  run("xdotool mousemove 1200 700");
  pump(2000);  // seven frames at four a second
  const Seen after = look(screenshot("overlay_clock_after.png"));
  EXPECT_EQ(after.frame, 0);
  EXPECT_GT(after.gold, 500) << "the picture is back";

  overlay::set_visible(false);
  EXPECT_FALSE(overlay::is_visible());
}

}  // namespace
