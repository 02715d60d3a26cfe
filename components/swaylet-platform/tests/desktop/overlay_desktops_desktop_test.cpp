// The overlay on the desktops users have: run under a window manager
// (SWAYLET_TEST_WM: openbox, metacity, or none for a bare X server), with and
// without a compositing manager. Outside the charm's and pin's discs every
// click reaches the window beneath; the charm stays above a window raised
// later (below it in "desktop only") and on every workspace; without a
// compositor the desktop shows around the charm. A charm at rest with the
// pointer away runs no frame timer. Screenshots go to the working folder.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "overlay_steps.hpp"
#include "swaylet_platform/x11/hanging.hpp"
#include "swaylet_platform/x11/overlay.hpp"
#include "swaylet_platform/x11/svg_drawing.hpp"
#include "swaylet_render/image.hpp"

// Xlib's macros (None among them) would break gtest's headers: last.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace {

namespace overlay = swaylet_platform::x11::overlay;
namespace hanging = swaylet_platform::x11::hanging;
using swaylet_render::svg::Bitmap;

std::string window_manager() {
  const char* wm = std::getenv("SWAYLET_TEST_WM");
  return wm != nullptr ? wm : "none";
}

using overlay_steps::gold;
using overlay_steps::pump;
using overlay_steps::pump_until;
using overlay_steps::run;

// Moves the pointer as a mouse would: a warp alone (xdotool's mousemove) is
// no device motion, and a resting charm hears only of those.
void point_at(int x, int y) {
  run("xdotool mousemove " + std::to_string(x - 1) + " " + std::to_string(y) +
      " mousemove_relative 1 0");
}

Bitmap screenshot(const std::string& name) {
  return overlay_steps::screenshot("overlay_" + window_manager() + "_" + name + ".png");
}

// Without the alpha byte: the screenshot's colour.
std::uint32_t at(const Bitmap& b, int x, int y) {
  return overlay_steps::at(b, x, y) & 0xffffff;
}

// Gold pixels of the star in a column band around x.
int gold_near(const Bitmap& b, int x) {
  int count = 0;
  for (int y = 0; y < 400 && y < static_cast<int>(b.height); ++y) {
    for (int dx = -40; dx <= 40; ++dx) {
      count += gold(at(b, x + dx, y)) ? 1 : 0;
    }
  }
  return count;
}

// Rows with gold pixels of the star in a column band around x.
int gold_rows(const Bitmap& b, int x) {
  int rows = 0;
  for (int y = 0; y < 400 && y < static_cast<int>(b.height); ++y) {
    bool any = false;
    for (int dx = -40; dx <= 40 && !any; ++dx) {
      any = gold(at(b, x + dx, y));
    }
    rows += any ? 1 : 0;
  }
  return rows;
}

// A plain window of one colour that counts the presses it receives.
struct TestWindow {
  GtkWidget* widget = nullptr;
  int presses = 0;
  bool destroyed = false;

  TestWindow(int x, int y, int width, int height, const char* colour) {
    widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(widget), "beneath");
    gtk_window_set_default_size(GTK_WINDOW(widget), width, height);
    gtk_window_move(GTK_WINDOW(widget), x, y);
    GtkCssProvider* css = gtk_css_provider_new();
    const std::string rule = std::string("window { background: ") + colour + "; }";
    gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
    gtk_widget_add_events(widget, GDK_BUTTON_PRESS_MASK);
    g_signal_connect(widget, "button-press-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer d) {
                       ++static_cast<TestWindow*>(d)->presses;
                       return FALSE;
                     }),
                     this);
    g_signal_connect(widget, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer d) {
                       static_cast<TestWindow*>(d)->destroyed = true;
                     }),
                     this);
  }
  ~TestWindow() {
    if (!destroyed) {
      gtk_widget_destroy(widget);
    }
  }
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  void show() {
    gtk_widget_show_all(widget);
    gtk_window_present(GTK_WINDOW(widget));
    pump_until([this] { return gtk_widget_get_mapped(widget) != FALSE; }, 3000);
    pump(400);
  }
};

// The star hanging at `x_fraction` of the 1280-pixel screen, not stepping aside.
void hang_star(float x_fraction, bool always_on_top = true) {
  overlay::Placement placement;
  placement.x_fraction = x_fraction;
  ASSERT_TRUE(hanging::install(false, "lucky-star", placement, hanging::Look{}).has_value());
  swaylet_core::settings::Preferences preferences;
  preferences.step_aside = false;
  preferences.always_on_top = always_on_top;
  preferences.motion = swaylet_core::settings::MotionPreference::reduced;
  overlay::set_preferences(preferences);
  ASSERT_TRUE(pump_until([] { return !overlay::picture_pending(); }, 30000))
      << "the star's picture was not drawn";
  pump(1200);
}

TEST(OverlayOnDesktops, ClicksOutsideTheCharmReachTheWindowBeneath) {
  run("xdotool mousemove 1200 780");
  // Below the top edge: a window manager's title bar stays out of the box.
  TestWindow beneath(100, 100, 1000, 500, "#2040c0");
  beneath.show();
  hang_star(0.5f);
  const Bitmap shot = screenshot("click_through");
  EXPECT_GT(gold_near(shot, 640), 200) << "the star hangs over the window";

  // Inside the panel's box (508 x 254 around the pin at 640) but away from
  // the charm and the pin.
  for (const auto& [x, y] : {std::pair{420, 160}, std::pair{860, 150}, std::pair{600, 240}}) {
    const int before = beneath.presses;
    run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
    EXPECT_TRUE(pump_until([&] { return beneath.presses > before; }, 2000))
        << "a click at " << x << "," << y << " under " << window_manager();
  }
  run("xdotool mousemove 1200 780");
  overlay::set_visible(false);
}

TEST(OverlayOnDesktops, AMaximisedWindowsCloseButtonUnderTheBoxClosesIt) {
  if (window_manager() == "none") {
    GTEST_SKIP() << "no window manager, no close button";
  }
  run("xdotool mousemove 600 700");
  // Where the close button of a maximised window is: the rightmost button of
  // the title bar, as tall as the bar is high.
  const auto close_point = [](GtkWidget* widget) {
    GdkWindow* gdk = gtk_widget_get_window(widget);
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk, &frame);
    int x = 0;
    int y = 0;
    gdk_window_get_origin(gdk, &x, &y);
    const int title = std::max(y - frame.y, 8);
    return std::pair{frame.x + frame.width - title / 2 - 3, frame.y + title / 2};
  };
  const auto close_at = [](std::pair<int, int> p) {
    run("xdotool mousemove " + std::to_string(p.first) + " " + std::to_string(p.second) +
        " click 1");
  };
  {
    // Without the charm: the point closes the window, so it is the button.
    auto* plain = new TestWindow(0, 0, 600, 400, "#30a030");
    plain->show();
    gtk_window_maximize(GTK_WINDOW(plain->widget));
    pump(800);
    const auto p = close_point(plain->widget);
    close_at(p);
    ASSERT_TRUE(pump_until([&] { return plain->destroyed; }, 3000))
        << "the close button found at " << p.first << "," << p.second;
    delete plain;
  }
  // The pin near the right edge: the panel's box covers the close button.
  hang_star(0.97f);
  auto* window = new TestWindow(0, 0, 600, 400, "#30a030");
  window->show();
  gtk_window_maximize(GTK_WINDOW(window->widget));
  pump(800);
  const auto p = close_point(window->widget);
  screenshot("close_button");
  close_at(p);
  EXPECT_TRUE(pump_until([&] { return window->destroyed; }, 3000))
      << "the close button under the charm's box at " << p.first << "," << p.second;
  delete window;
  run("xdotool mousemove 600 700");
  overlay::set_visible(false);
}

TEST(OverlayOnDesktops, TheCharmStaysAboveANewlyRaisedWindowAndBelowItInDesktopOnly) {
  run("xdotool mousemove 1200 780");
  hang_star(0.5f);
  {
    TestWindow later(300, 0, 700, 450, "#2040c0");
    later.show();
    pump(300);
    EXPECT_GT(gold_near(screenshot("above_raised"), 640), 200)
        << "the star above a window raised after it";
  }
  if (window_manager() == "metacity") {
    // metacity raises an override-redirect window above the windows it
    // manages whenever it restacks them: "desktop only" cannot hold there.
    overlay::set_visible(false);
    return;
  }
  hang_star(0.5f, false);
  {
    // As large as the screen, wherever the window manager places it.
    TestWindow later(0, 0, 1280, 800, "#2040c0");
    later.show();
    pump(300);
    EXPECT_EQ(gold_near(screenshot("desktop_only"), 640), 0)
        << "in desktop only the window hides the star";
  }
  overlay::set_visible(false);
}

TEST(OverlayOnDesktops, TheCharmIsOnEveryWorkspace) {
  if (window_manager() == "none") {
    GTEST_SKIP() << "no window manager, no workspaces";
  }
  run("xdotool mousemove 1200 780");
  hang_star(0.5f);
  run("xdotool set_desktop 1");
  pump(600);
  EXPECT_GT(gold_near(screenshot("workspace_2"), 640), 200);
  run("xdotool set_desktop 0");
  pump(300);
  overlay::set_visible(false);
}

TEST(OverlayOnDesktops, ACharmAtRestWithThePointerAwayRunsNoFrameTimer) {
  run("xdotool mousemove 1200 780");
  hang_star(0.5f);
  swaylet_core::settings::Preferences preferences;
  preferences.breeze = 0.0f;  // no gust to wake it
  preferences.step_aside = false;
  overlay::set_preferences(preferences);
  EXPECT_TRUE(pump_until([] { return !overlay::frame_timer_running(); }, 8000))
      << "the timer stops once the charm rests";
  // The pointer coming near wakes it; leaving lets it rest again.
  point_at(640, 160);
  EXPECT_TRUE(pump_until([] { return overlay::frame_timer_running(); }, 2000));
  point_at(1200, 780);
  EXPECT_TRUE(pump_until([] { return !overlay::frame_timer_running(); }, 8000));
  overlay::set_visible(false);
}

TEST(OverlayOnDesktops, ASwingNobodyIsNearIsPaintedLessOftenAsItSlowsAndStillReachesTheScreen) {
  run("xdotool mousemove 1200 780");
  hang_star(0.5f);
  swaylet_core::settings::Preferences preferences;
  preferences.step_aside = false;
  preferences.motion = swaylet_core::settings::MotionPreference::full;
  overlay::set_preferences(preferences);
  ASSERT_TRUE(pump_until([] { return !overlay::frame_timer_running(); }, 15000));
  const Bitmap before = screenshot("overlay_swing_before.png");
  // A change of display nudges the charm sideways; it swings out and rests.
  overlay::set_on_placement(nullptr);  // an earlier test's may be gone
  overlay::set_display(overlay::current_display());
  const std::uint64_t frames_before = overlay::frames_painted();
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(pump_until([] { return !overlay::frame_timer_running(); }, 30000));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const auto frames = static_cast<double>(overlay::frames_painted() - frames_before);
  EXPECT_GT(frames, 10.0) << "the swing is painted";
  EXPECT_LT(frames / seconds, 40.0) << frames << " frames in " << seconds << " s";
  // At rest again where it hung before: its last frames reached the screen.
  const Bitmap after = screenshot("overlay_swing_after.png");
  int gold_before = 0;
  int gold_after = 0;
  int moved = 0;
  for (int y = 0; y < 400; ++y) {
    for (int x = 540; x < 740; ++x) {
      gold_before += gold(at(before, x, y)) ? 1 : 0;
      gold_after += gold(at(after, x, y)) ? 1 : 0;
      moved += gold(at(before, x, y)) != gold(at(after, x, y)) ? 1 : 0;
    }
  }
  EXPECT_GT(gold_after, 300) << "the star is drawn";
  EXPECT_LT(moved, gold_before / 10) << "and drawn where it rests";
  overlay::set_visible(false);
}

std::vector<swaylet_core::builtin::CharmFile> star_charm(const std::string& id, int size) {
  const auto file = [](const char* name, const std::string& text) {
    return swaylet_core::builtin::CharmFile{name, {text.begin(), text.end()}};
  };
  std::ifstream in(SWAYLET_TEST_DATA_DIR "/overlay/star.svg", std::ios::binary);
  const std::string svg{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::string manifest = R"({"schemaVersion": 1, "id": ")" + id +
                               R"(", "name": "Copy", "description": "", "origin": "",
    "artwork": {"kind": "svg", "path": "face.svg"}, "size": )" +
                               std::to_string(size) + "}";
  return {file("manifest.json", manifest), file("face.svg", svg)};
}

TEST(OverlayOnDesktops, WhatWaitsForTheNextFrameRunsOnceItIsOnTheScreenOrHiddenAtItsTimeOut) {
  run("xdotool mousemove 1200 780");
  overlay::Placement placement;
  placement.x_fraction = 0.3f;
  ASSERT_TRUE(hanging::install(false, "lucky-star", placement, hanging::Look{}).has_value());
  std::optional<int> map_state;
  overlay::after_next_frame(std::chrono::minutes(1), [&map_state] {
    Display* x = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(x, overlay::panel_window(), &attributes) != 0)
      map_state = attributes.map_state;
  });
  ASSERT_TRUE(pump_until([&map_state] { return map_state.has_value(); }, 10000));
  EXPECT_EQ(*map_state, IsViewable);

  // A hidden charm paints nothing: the wait ends at its time-out.
  overlay::set_visible(false);
  int runs = 0;
  overlay::after_next_frame(std::chrono::milliseconds(50), [&runs] { ++runs; });
  EXPECT_TRUE(pump_until([&runs] { return runs > 0; }, 5000));
  pump(200);
  EXPECT_EQ(runs, 1);
}

TEST(OverlayOnDesktops, SizeAndEmojiChangesRebuildTheHangingCopyNotTheRegistrysRow) {
  run("xdotool mousemove 1200 780");
  hang_star(0.5f);
  ASSERT_TRUE(swaylet_core::builtin::register_downloaded(star_charm("copy-star", 50)));
  ASSERT_TRUE(hanging::set_charm("copy-star").has_value());
  // The row leaves the registry: the hanging copy still changes size.
  swaylet_core::builtin::retain_downloaded({});
  ASSERT_FALSE(swaylet_core::builtin::load_charm("copy-star").has_value());
  const auto resized = hanging::set_scale(2.0f, 0.5f);
  EXPECT_TRUE(resized.has_value()) << resized.error();
  EXPECT_EQ(overlay::current_charm_id(), "copy-star");
  // A newer version registered meanwhile is not picked up by a size change.
  ASSERT_TRUE(swaylet_core::builtin::register_downloaded(star_charm("copy-star", 70)));
  ASSERT_TRUE(hanging::set_scale(1.4f, 0.5f).has_value());
  ASSERT_TRUE(overlay::hanging_source());
  EXPECT_FLOAT_EQ(overlay::hanging_source()->charm->manifest.size, 50.0f);
  // The scales it hangs at leave it as it is: no new copy, no new picture.
  const auto* hung = overlay::hanging_source()->charm.get();
  ASSERT_TRUE(hanging::set_scale(1.4f, 0.5f).has_value());
  EXPECT_EQ(overlay::hanging_source()->charm.get(), hung);
  // A scale that does not build keeps the old world but stores the scales;
  // asked again, it is tried again and fails again.
  EXPECT_FALSE(hanging::set_scale(0.0f, 0.5f).has_value());
  EXPECT_FLOAT_EQ(overlay::hanging_source()->look.size_scale, 0.0f);
  EXPECT_FLOAT_EQ(overlay::hanging_source()->built.size_scale, 1.4f);
  EXPECT_FALSE(hanging::set_scale(0.0f, 0.5f).has_value());
  EXPECT_EQ(overlay::current_charm_id(), "copy-star");
  // Back to the scales it hangs at: nothing to rebuild, and they are stored.
  ASSERT_TRUE(hanging::set_scale(1.4f, 0.5f).has_value());
  EXPECT_EQ(overlay::hanging_source()->charm.get(), hung);
  EXPECT_FLOAT_EQ(overlay::hanging_source()->look.size_scale, 1.4f);
  // Another charm only remembers the emoji.
  EXPECT_TRUE(hanging::set_emoji("🍀").has_value());
  EXPECT_EQ(overlay::hanging_source()->look.emoji, "🍀");
  EXPECT_FALSE(hanging::set_emoji("not an emoji").has_value());
  overlay::set_visible(false);
}

// Whether the panel is mapped on the screen.
bool panel_mapped() {
  Display* x = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  XWindowAttributes attributes{};
  return XGetWindowAttributes(x, overlay::panel_window(), &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

// Drawings that wait at a gate until the test opens it, then draw in the helper.
struct HeldDrawings {
  std::mutex mutex;
  std::condition_variable opened;
  bool open = false;
  int started = 0;

  hanging::SvgPictures pictures() {
    return {.known = nullptr,
            .draw = [this](std::string_view svg, std::uint32_t size,
                           std::stop_token stop) -> overlay::PictureResult {
              {
                std::unique_lock lock(mutex);
                ++started;
                while (!open && !stop.stop_requested())
                  opened.wait_for(lock, std::chrono::milliseconds(20));
              }
              auto drawn = swaylet_platform::x11::svg_drawing::draw(svg, size, stop);
              if (!drawn)
                return std::unexpected(drawn.error().text);
              return std::move(*drawn);
            }};
  }
  void set_open(bool value) {
    std::lock_guard lock(mutex);
    open = value;
    opened.notify_all();
  }
};

TEST(OverlayOnDesktops, TheCharmShowsWhenItsPictureIsDrawnAndTheMainLoopNeverWaitsForIt) {
  run("xdotool mousemove 1200 780");
  HeldDrawings held;
  hanging::set_svg_pictures(held.pictures());
  overlay::Placement placement;
  placement.x_fraction = 0.5f;
  ASSERT_TRUE(hanging::install(false, "lucky-star", placement, hanging::Look{}).has_value());
  swaylet_core::settings::Preferences preferences;
  preferences.motion = swaylet_core::settings::MotionPreference::reduced;
  overlay::set_preferences(preferences);
  EXPECT_TRUE(overlay::is_visible());
  EXPECT_TRUE(overlay::picture_pending());
  // The loop runs on while the drawing is held; the charm waits out of sight.
  int ticks = 0;
  const guint timer = g_timeout_add(
      20, +[](gpointer data) -> gboolean { return ++*static_cast<int*>(data) < 10; }, &ticks);
  EXPECT_TRUE(pump_until([&ticks] { return ticks >= 10; }, 10000));
  g_source_remove(timer);
  EXPECT_TRUE(overlay::picture_pending());
  EXPECT_FALSE(panel_mapped());
  EXPECT_EQ(gold_near(screenshot("picture_held"), 640), 0);

  held.set_open(true);
  ASSERT_TRUE(pump_until([] { return !overlay::picture_pending(); }, 30000));
  EXPECT_TRUE(pump_until([] { return panel_mapped(); }, 5000));
  EXPECT_TRUE(pump_until([] { return gold_near(screenshot("picture_drawn"), 640) > 200; }, 5000))
      << "the star once drawn";

  // A new charm whose picture is held: the star's picture shows meanwhile,
  // then the new one, twice as large.
  held.set_open(false);
  ASSERT_TRUE(swaylet_core::builtin::register_downloaded(star_charm("big-star", 88)));
  ASSERT_TRUE(hanging::set_charm("big-star").has_value());
  EXPECT_TRUE(overlay::picture_pending());
  EXPECT_TRUE(panel_mapped());
  pump(300);
  const int before = gold_rows(screenshot("new_picture_held"), 640);
  EXPECT_GT(before, 20) << "the previous picture stays";
  held.set_open(true);
  ASSERT_TRUE(pump_until([] { return !overlay::picture_pending(); }, 30000));
  EXPECT_TRUE(
      pump_until([&] { return gold_rows(screenshot("new_picture"), 640) > before * 3 / 2; }, 5000))
      << "the larger star";

  // Hidden and shown again, nothing is drawn anew.
  const int drawings = held.started;
  overlay::set_visible(false);
  overlay::set_visible(true);
  EXPECT_FALSE(overlay::picture_pending());
  EXPECT_EQ(held.started, drawings);
  overlay::set_visible(false);
  hanging::set_svg_pictures({});
}

// Counts the times its sound is stopped.
class CountingActivity final : public swaylet_platform::CharmActivity {
 public:
  explicit CountingActivity(int& stops) : stops_(stops) {}
  void start_tap_animation(std::optional<double>) override {}
  bool start_ritual() override { return false; }
  std::optional<swaylet_platform::RitualFrame> advance_ritual(float) override {
    return std::nullopt;
  }
  bool ritual_running() const override { return false; }
  void drop_ritual() override {}
  void burst_sparkles(const swaylet_platform::SparkleBurst&, swaylet_platform::Vec2) override {}
  void update_sparkles(float) override {}
  bool has_sparkles() const override { return false; }
  void clear_sparkles() override {}
  bool tap_frame_due(double) const override { return false; }
  void play_sound(const swaylet_platform::SoundCue&) override {}
  void stop_sound() override { ++stops_; }
  void set_sound(bool, float) override {}
  std::optional<bool> clock_with_seconds() const override { return std::nullopt; }

 private:
  int& stops_;
};

TEST(OverlayOnDesktops, ChangingTheCharmLetsItsSoundRingOutAndHidingStopsIt) {
  run("xdotool mousemove 1200 780");
  const auto star = swaylet_core::builtin::load_charm("lucky-star");
  ASSERT_TRUE(star);
  int first_stops = 0;
  int second_stops = 0;
  auto first = hanging::make(*star, hanging::Look{}, 1);
  ASSERT_TRUE(first);
  first->activity = std::make_unique<CountingActivity>(first_stops);
  ASSERT_TRUE(overlay::install_hanging(false, std::move(*first), overlay::Placement{}));
  auto second = hanging::make(*star, hanging::Look{}, 2);
  ASSERT_TRUE(second);
  second->activity = std::make_unique<CountingActivity>(second_stops);
  overlay::replace_hanging(std::move(*second));
  EXPECT_EQ(first_stops, 0) << "a bell rings out when the charm changes";
  overlay::set_visible(false);
  EXPECT_EQ(second_stops, 1) << "hiding stops the sound";
}

// Run with --no-compositor; a compositing manager is started and stopped here.
TEST(OverlayShape, WithoutACompositorTheDesktopShowsAroundTheCharm) {
  if (std::string(std::getenv("SWAYLET_TEST_COMPOSITOR") ? std::getenv("SWAYLET_TEST_COMPOSITOR")
                                                         : "1") != "0") {
    GTEST_SKIP() << "a test desktop without a compositor runs it";
  }
  ASSERT_FALSE(gdk_screen_is_composited(gdk_screen_get_default()))
      << "run with with-test-desktop.sh --no-compositor";
  run("xdotool mousemove 1200 780");
  TestWindow beneath(100, 0, 1000, 500, "#c02020");
  beneath.show();
  hang_star(0.5f);
  EXPECT_TRUE(overlay::shaped_to_drawing());
  const auto red_around = [](const Bitmap& b) {
    int red = 0;
    for (int y = 20; y < 240; y += 4) {
      for (int x = 400; x < 880; x += 4) {
        const std::uint32_t p = at(b, x, y);
        red += ((p >> 16) & 0xff) > 150 && ((p >> 8) & 0xff) < 80 && (p & 0xff) < 80 ? 1 : 0;
      }
    }
    return red;
  };
  const Bitmap shaped = screenshot("no_compositor");
  EXPECT_GT(gold_near(shaped, 640), 200) << "the star is drawn";
  // The panel's whole box would be black: the red window shows instead.
  EXPECT_GT(red_around(shaped), 5500);

  // A compositing manager coming takes the shape off; going, brings it back.
  run("xcompmgr -n >/dev/null 2>&1 & echo $! > xcompmgr.pid");
  EXPECT_TRUE(pump_until([] { return !overlay::shaped_to_drawing(); }, 5000));
  // The new compositing manager paints the screen anew a moment after it
  // takes over: until then a screenshot can be black.
  EXPECT_TRUE(pump_until([&] { return red_around(screenshot("compositor_came")) > 5500; }, 5000));
  run("kill $(cat xcompmgr.pid)");
  EXPECT_TRUE(pump_until([] { return overlay::shaped_to_drawing(); }, 5000));
  // The windows beneath repaint once the compositor has let go of them.
  EXPECT_TRUE(pump_until([&] { return red_around(screenshot("compositor_went")) > 5500; }, 5000));
  overlay::set_visible(false);
}

// Run by in_wayland_session.sh: the pointer is the Wayland compositor's, moved
// on the outer display; XWayland hears of it only over X11 windows. Every
// approach to the charm starts over weston's background, a native surface.
TEST(OverlayWayland, TapDragThrowAndMenuWorkWithThePointerComingFromANativeSurface) {
  const char* outer = std::getenv("SWAYLET_TEST_OUTER_DISPLAY");
  if (outer == nullptr) {
    GTEST_SKIP() << "in_wayland_session.sh runs it";
  }
  const std::string pointer = std::string("DISPLAY=") + outer + " xdotool ";
  // XWayland's root has no picture of its own: weston's window on the outer display shows all.
  const auto shot_of = [outer](const std::string& name) {
    return overlay_steps::screenshot("overlay_wayland_" + name + ".png", outer);
  };
  const auto star_rows = [](const Bitmap& shot, int x) {
    std::pair<int, int> rows{-1, -1};
    for (int y = 0; y < 400 && shot.width > 0; ++y) {
      if (gold(at(shot, x, y))) {
        rows.first = rows.first < 0 ? y : rows.first;
        rows.second = y;
      }
    }
    return rows;
  };
  std::vector<overlay::TapAt> taps;
  overlay::set_on_tap([&](const overlay::TapAt& tap) { taps.push_back(tap); });
  int asked = 0;
  overlay::set_context_menu(
      [&] {
        ++asked;
        return std::vector<swaylet_core::MenuEntry>{swaylet_core::MenuEntry::item("quit", "Quit")};
      },
      [](const std::string&) {});
  // No click over a native surface reaches a menu's X grab: the watch
  // dismisses each menu that stayed up. (No screenshot while one is up: one
  // of the outer display waits on the grab.)
  const overlay_steps::MenuWatch menus;
  hang_star(0.5f);
  // XWayland maps the window; weston 10 puts a new override-redirect
  // window's first picture on the screen only at its next repaint of the
  // output, which a session's clock or pointer brings (nothing an X client
  // does makes one): the pointer moves a pixel now and then, far from the charm.
  std::pair<int, int> star{-1, -1};
  int nudges = 0;
  pump_until(
      [&] {
        const int x = 5 + (++nudges % 2);
        (void)std::system((pointer + "mousemove " + std::to_string(x) + " 700").c_str());
        return (star = star_rows(shot_of("hanging"), 640)).first > 20;
      },
      10000);
  ASSERT_GT(star.first, 20) << "the star hangs in the session";
  const int star_y = (star.first + star.second) / 2;

  // From over weston's background onto the star in a few moves, as a hand
  // moves it, again until the charm hears of it (its frame loop wakes: it
  // rests while the pointer is away).
  const auto away = [&](int millis = 8000) {
    run(pointer + "mousemove 1000 700");
    return pump_until([] { return !overlay::frame_timer_running(); }, millis);
  };
  const auto onto_star = [&] {
    return pump_until(
        [&] {
          for (int step = 3; step >= 0; --step) {
            run(pointer + "mousemove " + std::to_string(640 + 2 * step) + " " +
                std::to_string(star_y));
          }
          return pump_until([] { return overlay::frame_timer_running(); }, 300);
        },
        3000);
  };

  // A tap.
  ASSERT_TRUE(away()) << "at rest with the pointer away";
  ASSERT_TRUE(onto_star()) << "the charm hears of the pointer over it";
  run(pointer + "click 1");
  EXPECT_TRUE(pump_until([&] { return taps.size() == 1; }, 3000)) << "a tap on the star";

  // The right button, let go by a hand once the menu is up: the menu stays.
  EXPECT_TRUE(away()) << "the tapped charm comes to rest";
  EXPECT_TRUE(onto_star());
  run("(" + pointer + "mousedown 3 sleep 0.15 mouseup 3) &");
  EXPECT_TRUE(pump_until([&] { return menus.lasted() == 1; }, 3000)) << "the menu stays up";
  EXPECT_EQ(asked, 1);

  // Carries a held charm to the right, as a hand does.
  const auto drag_right = [&] {
    for (int x = 650; x <= 760; x += 10) {
      run(pointer + "mousemove " + std::to_string(x) + " " + std::to_string(star_y + 10));
      pump(20);
    }
  };

  // A drag holds the charm and carries it along; letting go throws it (it
  // swings for seconds), and is no tap.
  EXPECT_TRUE(away());
  EXPECT_TRUE(onto_star());
  run(pointer + "mousedown 1");
  pump(100);
  drag_right();
  EXPECT_TRUE(overlay::is_held()) << "the charm follows the drag";
  EXPECT_TRUE(pump_until([&] { return gold_near(shot_of("dragged"), 740) > 200; }, 3000))
      << "the star shows where it is dragged";
  run(pointer + "mouseup 1");
  EXPECT_TRUE(pump_until([] { return !overlay::is_held(); }, 2000));
  EXPECT_TRUE(pump_until([&] { return gold_near(shot_of("thrown"), 740) < 50; }, 3000))
      << "let go, it swings away";
  EXPECT_EQ(taps.size(), 1u);
  EXPECT_EQ(asked, 1) << "a menu only for the right button";

  // A double click whose second press stays down: the first click taps, and
  // the second press holds the charm like any press (GTK's own event for the
  // double click that follows it is no release). The thrown charm swings for
  // about ten seconds before it rests.
  EXPECT_TRUE(away(20000));
  EXPECT_TRUE(onto_star());
  run(pointer + "click 1 mousedown 1");
  pump(100);
  drag_right();
  EXPECT_TRUE(overlay::is_held()) << "the second press holds the charm";
  run(pointer + "mouseup 1");
  EXPECT_TRUE(pump_until([] { return !overlay::is_held(); }, 2000));
  EXPECT_TRUE(pump_until([&] { return taps.size() == 2; }, 3000)) << "the first click taps";

  overlay::set_visible(false);
}

}  // namespace
