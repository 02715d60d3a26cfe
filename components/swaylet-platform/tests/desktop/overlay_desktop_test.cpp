// The overlay on a private X display with a compositing manager: the star
// hangs from the top edge on a transparent panel, a click on it is a tap and a
// drag of its pin re-hangs it further along the edge.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "swaylet_platform/x11/overlay.hpp"
#include "swaylet_render/image.hpp"
#include "swaylet_render/svg.hpp"

namespace {

namespace overlay = swaylet_platform::x11::overlay;
using swaylet_render::svg::Bitmap;

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the main loop for a while, as the application's loop would.
void pump(int millis) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
  while (std::chrono::steady_clock::now() < end) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(2000);
  }
}

void run(const std::string& command) {
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

Bitmap screenshot(const std::string& path) {
  EXPECT_EQ(std::system(("import -window root " + path).c_str()), 0);
  const std::string bytes = read_text(path);
  auto picture = swaylet_render::image::decode_png(
      {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  EXPECT_TRUE(picture.has_value()) << path;
  return picture ? std::move(*picture) : Bitmap{};
}

std::uint32_t at(const Bitmap& b, int x, int y) {
  return b.pixels[static_cast<std::size_t>(y) * b.width + static_cast<std::size_t>(x)];
}

overlay::HangingCharm star() {
  swaylet_physics::PhysicsConfig config;
  config.charm.radius = 32.0f;
  config.charm.attachment_offset = 32.0f;
  auto world = swaylet_physics::World::create(config, {0.0f, 0.0f}, 11);
  const std::string svg = read_text(std::string(SWAYLET_TEST_DATA_DIR) + "/overlay/star.svg");
  return overlay::HangingCharm{
      .id = "test-star",
      .world = std::move(*world),
      .measures = {.charm_radius = 32.0f, .rope_length = 120.0f, .charm_size = 64.0f},
      .picture = [svg](std::uint32_t size) -> std::expected<std::optional<Bitmap>, std::string> {
        auto bitmap = swaylet_render::svg::rasterize_svg(svg, size);
        if (!bitmap) {
          return std::unexpected(bitmap.error().text());
        }
        return std::optional<Bitmap>(std::move(*bitmap));
      },
      .attach = std::nullopt,
      .activity = std::make_unique<swaylet_platform::StillActivity>(),
      .tap_frame = nullptr,
      .clock_hands = nullptr,
  };
}

TEST(OverlayDesktop, StarHangsOnATransparentPanelAndAnswersTapAndPinDrag) {
  ASSERT_TRUE(gdk_screen_is_composited(gdk_screen_get_default()));
  const Bitmap before = screenshot("overlay_before.png");

  std::vector<overlay::TapAt> taps;
  std::vector<overlay::Placement> placements;
  overlay::set_on_tap([&](const overlay::TapAt& tap) { taps.push_back(tap); });
  overlay::set_on_placement([&](const overlay::Placement& p) { placements.push_back(p); });

  overlay::Placement placement;
  placement.x_fraction = 0.5f;
  ASSERT_TRUE(overlay::install_hanging(false, star(), placement).has_value());
  swaylet_core::settings::Preferences preferences;
  preferences.step_aside = false;  // a charm that steps aside cannot be clicked
  preferences.motion = swaylet_core::settings::MotionPreference::full;
  overlay::set_preferences(preferences);
  EXPECT_TRUE(overlay::is_visible());
  EXPECT_EQ(overlay::current_charm_id(), "test-star");
  EXPECT_NE(overlay::panel_window(), 0u);
  pump(2500);

  // The 1280-pixel screen: the pin at x 640 on the top edge, the star's
  // centre about 120 + 32 below it.
  const Bitmap shot = screenshot("overlay_star.png");
  ASSERT_EQ(shot.width, 1280u);
  const std::uint32_t star_pixel = at(shot, 640, 152);
  const auto red = (star_pixel >> 16) & 0xff;
  const auto green = (star_pixel >> 8) & 0xff;
  const auto blue = star_pixel & 0xff;
  EXPECT_GT(red, 200u) << std::hex << star_pixel;
  EXPECT_GT(green, 150u) << std::hex << star_pixel;
  EXPECT_LT(blue, 120u) << std::hex << star_pixel;
  int cord_pixels = 0;
  for (int x = 630; x <= 650; ++x) {
    cord_pixels += at(shot, x, 70) != at(before, x, 70) ? 1 : 0;
  }
  EXPECT_GE(cord_pixels, 1) << "the cord";
  EXPECT_LE(cord_pixels, 4) << "a thin cord";
  // Inside the panel but away from the charm the desktop shows through.
  EXPECT_EQ(at(shot, 400, 300), at(before, 400, 300));
  EXPECT_EQ(at(shot, 900, 40), at(before, 900, 40));

  run("xdotool mousemove 640 152");
  pump(300);
  run("xdotool click 1");
  pump(300);
  ASSERT_EQ(taps.size(), 1u);
  EXPECT_NEAR(taps[0].x, 640.0, 12.0);
  EXPECT_GT(taps[0].y, 150.0);
  EXPECT_DOUBLE_EQ(taps[0].scale, 1.0);
  EXPECT_TRUE(placements.empty());

  // A right-click asks for the entries and pops the menu up beside the charm;
  // Escape dismisses it and nothing is chosen.
  int asked = 0;
  std::vector<std::string> chosen;
  overlay::set_context_menu(
      [&] {
        ++asked;
        return std::vector<swaylet_core::MenuEntry>{swaylet_core::MenuEntry::item("quit", "Quit")};
      },
      [&](const std::string& id) { chosen.push_back(id); });
  pump(1500);
  run("xdotool mousemove 640 152");
  pump(300);
  run("(sleep 1; xdotool key Escape) &");
  run("xdotool click 3");
  pump(2000);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(chosen.empty());

  run("xdotool mousemove 640 4");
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

  overlay::set_visible(false);
  EXPECT_FALSE(overlay::is_visible());
}

}  // namespace
