/*
 * Drives the overlay's tick loop with a clock, pointer and painter set by hand, and checks what
 * the user would notice: taps, throws, drags, fading, menus, hiding, painting and sleeping.
 * TickTest hangs a charm and lets it come to rest, then each test moves the fake clock and pointer
 * and looks at the pending events, the flags and the calls the fakes recorded. No real time
 * passes, so long waits are just jumps of the clock. The tests at the end call the pacing, motion,
 * canvas and text helpers directly.
 */
#include "swaylet_platform/charm_overlay.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace swaylet_platform {
namespace {

using swaylet_physics::PhysicsConfig;
using swaylet_physics::World;

// Seconds between two test ticks, roughly a 60 Hz display.
constexpr double kTick = 0.016;

// Stands in for the window system. The overlay pointer must be set before the first tick that
// paints, because render writes through it.
struct FakeHost final : OverlayHost {
  CharmOverlay* overlay = nullptr;
  double clock = 100.0;
  std::uint32_t second_of_day = 8 * 3600;
  // The pointer starts far outside the display, so nothing is hovered until a test moves it.
  PointerReading reading = [] {
    PointerReading far;
    far.x = -5000.0;
    far.y = -5000.0;
    return far;
  }();
  std::vector<bool> catching_calls;
  int renders = 0;
  int hides = 0;

  double now() override { return clock; }
  std::uint32_t local_second_of_day() override { return second_of_day; }
  PointerReading pointer() override { return reading; }
  void set_catching(bool catching) override { catching_calls.push_back(catching); }
  void render() override {
    ++renders;
    // The painter notes the clock it drew, as the panel's painter does.
    overlay->drew_clock = clock_face.has_value();
    // The key changes when the hands do: without a second hand 08:00:10 and 08:00:59 both give
    // 480, and 08:01:00 gives 481.
    overlay->clock_key = clock_face ? (*clock_face ? second_of_day : second_of_day / 60) : 0;
  }
  void hide_panel() override { ++hides; }

  // Empty for a charm without a clock; otherwise whether the clock has a second hand.
  std::optional<bool> clock_face;
};

// Records what the overlay asks for and plays back what a test has prepared. Nothing runs down by
// itself: a ritual runs until drop_ritual and sparkles stay until a test or the overlay clears
// them.
struct FakeActivity final : CharmActivity {
  bool has_ritual = false;
  bool running = false;
  int rituals_started = 0;
  std::vector<std::optional<double>> animations;
  std::optional<RitualFrame> next_frame;
  int sparkles = 0;
  std::vector<std::string> sounds;
  std::optional<bool> clock;
  double tap_frames_until = 0.0;

  void start_tap_animation(std::optional<double> at) override { animations.push_back(at); }
  bool start_ritual() override {
    if (!has_ritual) {
      return false;
    }
    ++rituals_started;
    running = true;
    sparkles = 0;
    return true;
  }
  std::optional<RitualFrame> advance_ritual(float) override {
    if (!running) {
      return std::nullopt;
    }
    // A prepared frame is handed out once; later ticks get an empty, unfinished frame, so the
    // ritual goes on.
    return std::exchange(next_frame, std::nullopt).value_or(RitualFrame{});
  }
  bool ritual_running() const override { return running; }
  void drop_ritual() override { running = false; }
  void burst_sparkles(const SparkleBurst& burst, Vec2) override {
    sparkles += static_cast<int>(burst.count);
  }
  void update_sparkles(float) override {}
  bool has_sparkles() const override { return sparkles > 0; }
  void clear_sparkles() override { sparkles = 0; }
  bool tap_frame_due(double now) const override { return now < tap_frames_until; }
  void play_sound(const SoundCue& cue) override { sounds.push_back(cue.file); }
  void stop_sound() override {}
  void set_sound(bool, float) override {}
  std::optional<bool> clock_with_seconds() const override { return clock; }
};

// A charm of radius 22 on a 120-point cord, hanging at rest from the middle
// of a 1000-point-wide display whose visible area starts at (0, 0).
class TickTest : public testing::Test {
 protected:
  TickTest() : overlay_(make_overlay()) {
    // Must come before settle, whose ticks may paint and so need the pointer.
    host_.overlay = &overlay_;
    overlay_.place_on({0.0, 0.0, 1.0f, 1000.0f});
    overlay_.visible = true;
    // With stepping aside on, the charm would fade under the test pointer and let presses through;
    // the tests about fading turn it back on.
    overlay_.preferences.step_aside = false;
    // Cursor air would nudge the charm as the test pointer jumps about.
    overlay_.world().set_air_strength(0.0f);
    settle();
  }

  static CharmOverlay make_overlay() {
    auto world = World::create(PhysicsConfig{}, {0.0f, 0.0f}, 7);
    CharmMeasures measures{.charm_radius = 22.0f, .rope_length = 120.0f, .charm_size = 44.0f};
    swaylet_core::display::Placement placement;
    placement.x_fraction = 0.5f;
    return CharmOverlay(std::move(*world), measures, placement, 100.0, false);
  }

  // Ticks with the pointer far away until the loop sleeps.
  void settle() {
    // Waking first makes sure the loop runs at least once, even when it was asleep already.
    overlay_.wake_loop(host_.clock);
    // 2000 ticks are 32 seconds of swing; a charm still awake after that fails the test instead of
    // hanging it.
    for (int i = 0; i < 2000 && overlay_.ticking; ++i) {
      tick_at(-5000.0, -5000.0);
    }
    ASSERT_FALSE(overlay_.ticking);
  }

  // Takes desktop pixels, which equal points while the scale is 1 and the origin is zero. Returns
  // what tick returns, the timer tolerance.
  double tick_at(double x, double y, bool left = false, bool right = false, bool command = false) {
    host_.clock += kTick;
    // A fresh reading each time keeps a button or a told release from leaking into the next tick.
    host_.reading = PointerReading{};
    host_.reading.x = x;
    host_.reading.y = y;
    host_.reading.left = left;
    host_.reading.right = right;
    host_.reading.command = command;
    return overlay_.tick(host_, activity_, events_, flags_);
  }

  // The first point of the cord is the one fixed to the top edge.
  Vec2 pin() const { return overlay_.world().state().points.front(); }
  Vec2 centre() const { return overlay_.world().state().center; }

  // Moves the pointer there, presses, moves by `move` over `duration`, releases.
  void click(Vec2 at, Vec2 move, double duration) {
    // One tick with the button up comes first, so the overlay sees the pointer arrive and the next
    // tick is a new press.
    tick_at(at.x, at.y);
    tick_at(at.x, at.y, true);
    // The release takes one tick of its own, hence the minus one. For 0.1 s, 0.1 / 0.016 rounds to
    // 6, so 5 held ticks are followed by the release 0.096 s after the press.
    const int steps = std::max(1, static_cast<int>(std::lround(duration / kTick)) - 1);
    for (int i = 1; i <= steps; ++i) {
      const float f = static_cast<float>(i) / static_cast<float>(steps);
      tick_at(at.x + move.x * f, at.y + move.y * f, true);
    }
    tick_at(at.x + move.x, at.y + move.y);
  }

  std::atomic<bool> stepped_aside_{false};
  std::atomic<bool> suppressed_{false};
  // Atomics can't be copied, so the flags refer to the two members above, which must be declared
  // first and live as long.
  OverlayFlags flags_{stepped_aside_, suppressed_};
  FakeHost host_;
  FakeActivity activity_;
  PendingEvents events_;
  CharmOverlay overlay_;
};

TEST_F(TickTest, HangsFromTheMiddleOfTheTopEdge) {
  EXPECT_FLOAT_EQ(pin().x, 500.0f);
  EXPECT_FLOAT_EQ(pin().y, 0.0f);
  EXPECT_NEAR(centre().x, 500.0f, 0.5f);
  // The cord is 120 long and the charm hangs from its end, so the centre lies lower still.
  EXPECT_GT(centre().y, 120.0f);
}

// One click: how far it moves in points, how long the button is down in seconds, and whether it
// counts as a tap.
struct ClickCase {
  const char* name;
  float move;
  double duration;
  bool tap;
};

class TapOrThrowTest : public TickTest, public testing::WithParamInterface<ClickCase> {};

// The cases sit on both sides of each limit: 4 points is still a tap and 5 is not, and a button
// held for 0.45 s is no tap even without moving.
TEST_P(TapOrThrowTest, TapsWithinFourPointsAndAThirdOfASecond) {
  const ClickCase& c = GetParam();
  const Vec2 at = centre();
  click(at, {c.move, 0.0f}, c.duration);
  ASSERT_FALSE(overlay_.press.pressing());
  EXPECT_FALSE(overlay_.held());
  if (c.tap) {
    ASSERT_TRUE(events_.tap.has_value());
    // The bounce of a charm without ritual throws it upward.
    EXPECT_EQ(activity_.animations.size(), 1u);
    // The tap reports the lowest point of the charm; the wide tolerance allows for the bounce.
    const auto [c2, r] = overlay_.charm_circle();
    EXPECT_NEAR(events_.tap->y, c2.y + r, 20.0);
    EXPECT_DOUBLE_EQ(events_.tap->scale, 1.0);
  } else {
    EXPECT_FALSE(events_.tap.has_value());
    EXPECT_TRUE(activity_.animations.empty());
  }
  // Tap or throw, the charm has been set moving, so the loop must not be asleep.
  EXPECT_TRUE(overlay_.ticking);
}

INSTANTIATE_TEST_SUITE_P(Clicks, TapOrThrowTest,
                         testing::Values(ClickCase{"still_quick", 0.0f, 0.1, true},
                                         ClickCase{"four_points", 4.0f, 0.2, true},
                                         ClickCase{"five_points", 5.0f, 0.2, false},
                                         ClickCase{"held_too_long", 0.0f, 0.45, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A release read by a tick that came late, as on a busy machine: the panel
// heard when and where the button went up.
struct LateReadCase {
  const char* name;
  double read_after;   // from the tick that saw the press
  float pointer_away;  // where the pointer is by then, in points from the press
  std::optional<LeftRelease> heard;
  bool tap;
};

class LateReadTest : public TickTest, public testing::WithParamInterface<LateReadCase> {};

// LeftRelease carries how long the button was down and how far the pointer had moved by then. When
// it is present it decides, not the time and place of the late tick.
TEST_P(LateReadTest, TapsByTheReleaseTheServerTold) {
  const LateReadCase& c = GetParam();
  const Vec2 at = centre();
  tick_at(at.x, at.y);
  tick_at(at.x, at.y, true);
  // Moves the clock by hand instead of through tick_at, so the release is read as late as the case
  // asks.
  host_.clock += c.read_after;
  host_.reading = PointerReading{};
  host_.reading.x = at.x + c.pointer_away;
  host_.reading.y = at.y;
  host_.reading.left_release = c.heard;
  overlay_.tick(host_, activity_, events_, flags_);
  ASSERT_FALSE(overlay_.press.pressing());
  EXPECT_EQ(events_.tap.has_value(), c.tap);
}

// quick_click is read 0.6 s after the press but was released after 0.1 s, so it is a tap.
// moved_before_release is read at the very spot of the press, yet the told 12 points rule a tap
// out. With nothing heard, the 0.6 s of the tick itself count and are too long.
INSTANTIATE_TEST_SUITE_P(
    Releases, LateReadTest,
    testing::Values(LateReadCase{"quick_click", 0.6, 0.0f, LeftRelease{0.1, 0.0}, true},
                    LateReadCase{"quick_click_pointer_gone", 0.6, 300.0f, LeftRelease{0.1, 1.0},
                                 true},
                    LateReadCase{"held_long", 0.6, 0.0f, LeftRelease{0.5, 0.0}, false},
                    LateReadCase{"moved_before_release", 0.05, 0.0f, LeftRelease{0.1, 12.0}, false},
                    LateReadCase{"release_not_heard", 0.6, 0.0f, std::nullopt, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TickTest, TapStartsTheRitualInsteadOfABounceAndReportsThePointBelowTheCharm) {
  activity_.has_ritual = true;
  // Set directly rather than through place_on, so the charm stays at rest while the pixel
  // conversion changes.
  overlay_.display = {200.0, 30.0, 2.0f, 1000.0f};
  const Vec2 c = centre();
  // Desktop pixels: visible-area origin plus world points times the scale.
  click({c.x, c.y}, {}, 0.1);
  EXPECT_FALSE(events_.tap.has_value()) << "the press missed: pointer was not converted";
  // A charm at x = 500 is found at pixel 200 + 500 * 2 = 1200; the unconverted 500 above falls
  // well to the left of it.
  click({200.0f + c.x * 2.0f, 30.0f + c.y * 2.0f}, {}, 0.1);
  ASSERT_TRUE(events_.tap.has_value());
  EXPECT_EQ(activity_.rituals_started, 1);
  const auto [c2, r] = overlay_.charm_circle();
  EXPECT_NEAR(events_.tap->x, 200.0 + c2.x * 2.0, 1.0);
  EXPECT_NEAR(events_.tap->y, 30.0 + (c2.y + r) * 2.0, 1.0);
  EXPECT_DOUBLE_EQ(events_.tap->scale, 2.0);
}

// The flick covers 60 points in about 0.14 s, too far for a tap, so letting go hands the charm its
// speed.
TEST_F(TickTest, ThrowLeavesTheCharmMovingWithTheFlick) {
  const Vec2 at = centre();
  click(at, {60.0f, 0.0f}, 0.15);
  EXPECT_FALSE(events_.tap.has_value());
  // The pointer leaves at once, so whatever the charm does in these two ticks is its own swing and
  // not a drag.
  tick_at(-5000.0, -5000.0);
  tick_at(-5000.0, -5000.0);
  EXPECT_GT(centre().x, at.x + 30.0f);
}

// The button goes down 200 points beside the charm and is then dragged across it, like a selection
// on the desktop. The charm must not be picked up halfway.
TEST_F(TickTest, PressThatStartsOnTheDesktopGrabsNothing) {
  const Vec2 c = centre();
  tick_at(c.x + 200.0, c.y, true);
  tick_at(c.x + 100.0, c.y, true);
  tick_at(c.x, c.y, true);
  EXPECT_FALSE(overlay_.press.pressing());
  EXPECT_FALSE(overlay_.held());
  tick_at(c.x, c.y);
  EXPECT_FALSE(events_.tap.has_value());
}

// Where the pointer drags the pin, and where the pin may end up, both in points.
struct PinDragCase {
  float to_x;
  float expected_x;
};

class PinDragTest : public TickTest, public testing::WithParamInterface<PinDragCase> {};

// The pin keeps the charm's radius of 22 free at both ends: dragging to 3 stops at 22, and
// dragging to 1200 stops at 1000 - 22 = 978.
TEST_P(PinDragTest, SlidesAlongTheTopEdgeWithinTheMarginAndReportsTheFraction) {
  const PinDragCase& c = GetParam();
  const Vec2 start = pin();
  tick_at(start.x, start.y + 2.0);
  tick_at(start.x, start.y + 2.0, true);
  ASSERT_TRUE(overlay_.press.pressing());
  EXPECT_TRUE(overlay_.press.current()->on_pin);
  for (int i = 1; i <= 10; ++i) {
    // The pointer is at y = 40 during the drag, which shows that the pin follows sideways but
    // stays on the edge.
    tick_at(start.x + (c.to_x - start.x) * i / 10.0, 40.0, true);
  }
  EXPECT_FLOAT_EQ(pin().x, c.expected_x);
  EXPECT_FLOAT_EQ(pin().y, 0.0f);
  tick_at(c.to_x, 40.0);
  ASSERT_TRUE(events_.placement.has_value());
  // The placement is sent on release and already holds the limited position, for example 0.978 and
  // not 1.2.
  EXPECT_FLOAT_EQ(events_.placement->x_fraction, c.expected_x / 1000.0f);
  EXPECT_EQ(events_.placement, overlay_.placement);
  EXPECT_FALSE(events_.tap.has_value());
}

INSTANTIATE_TEST_SUITE_P(Drags, PinDragTest,
                         testing::Values(PinDragCase{700.0f, 700.0f}, PinDragCase{3.0f, 22.0f},
                                         PinDragCase{1200.0f, 978.0f}));

// A short click on the pin is handled as a drag of no length: the placement is reported unchanged,
// and no tap comes with it.
TEST_F(TickTest, TapOnThePinReHangsInPlaceAndIsNoTap) {
  const Vec2 start = pin();
  click({start.x, start.y + 3.0f}, {}, 0.1);
  ASSERT_TRUE(events_.placement.has_value());
  EXPECT_FLOAT_EQ(events_.placement->x_fraction, 0.5f);
  EXPECT_FALSE(events_.tap.has_value());
}

TEST_F(TickTest, PinWinsWhenBothAreWithinReach) {
  // A charm on a very short cord: pin and charm overlap.
  auto config = PhysicsConfig{};
  config.rope.length = 6.0f;
  config.charm.attachment_offset = 4.0f;
  auto world = World::create(config, overlay_.world().anchor(), 3);
  // The measures must go with the new world, or reach would still be judged by the old cord
  // length.
  overlay_.replace_world(std::move(*world), {.charm_radius = 22.0f, .rope_length = 6.0f});
  // 8 points below the pin is within reach of it and also inside the charm's 22-point circle,
  // whose centre hangs just a few points down.
  tick_at(500.0, 8.0);
  tick_at(500.0, 8.0, true);
  ASSERT_TRUE(overlay_.press.pressing());
  EXPECT_TRUE(overlay_.press.current()->on_pin);
  EXPECT_FALSE(overlay_.held());
}

// Fading starts within 8 points of the charm's edge and ends beyond 16. The steps 7, 14, 17 and 12
// cross both limits and stop twice in between, where the former state must hold.
TEST_F(TickTest, StepsAsideWithHysteresisAndTurnsClickThrough) {
  overlay_.preferences.step_aside = true;
  const Vec2 c = centre();
  const float right = c.x + 22.0f;  // the charm's right edge
  tick_at(right + 7.0, c.y);
  EXPECT_TRUE(overlay_.faded);
  EXPECT_FLOAT_EQ(overlay_.opacity_target, 0.2f);
  // exchange also clears the flag, so the check after the next tick would notice if it were set a
  // second time.
  EXPECT_TRUE(stepped_aside_.exchange(false));
  EXPECT_FALSE(overlay_.catching);
  EXPECT_EQ(overlay_.hover_target, HoverTarget::away);
  tick_at(right + 14.0, c.y);
  EXPECT_TRUE(overlay_.faded) << "keeps fading up to 16 away";
  EXPECT_FALSE(stepped_aside_.load()) << "flag is set only when a fade starts";
  tick_at(right + 17.0, c.y);
  EXPECT_FALSE(overlay_.faded);
  EXPECT_FLOAT_EQ(overlay_.opacity_target, 1.0f);
  tick_at(right + 12.0, c.y);
  EXPECT_FALSE(overlay_.faded) << "does not start again before 8";
}

// One tick and ten more make 11 * 0.016 = 0.176 s, just enough to go from 1 to 0.2.
TEST_F(TickTest, FadeTakesAboutASixthOfASecond) {
  overlay_.preferences.step_aside = true;
  const Vec2 c = centre();
  tick_at(c.x, c.y);
  for (int i = 0; i < 10; ++i) {
    tick_at(c.x, c.y);
  }
  EXPECT_FLOAT_EQ(overlay_.opacity_now, 0.2f);
  // With reduced motion a single tick must bring the opacity all the way back.
  overlay_.motion.reduced = true;
  tick_at(c.x + 200.0, c.y);
  EXPECT_FLOAT_EQ(overlay_.opacity_now, 1.0f) << "reduced motion jumps";
}

// Two ways to reach the charm while stepping aside is on: holding the command key, or the
// suppression flag. Both keep it opaque and catching the mouse.
TEST_F(TickTest, CommandKeyOrSuppressionKeepsTheCharmTappable) {
  overlay_.preferences.step_aside = true;
  const Vec2 c = centre();
  tick_at(c.x, c.y, false, false, true);
  EXPECT_FALSE(overlay_.faded);
  EXPECT_TRUE(overlay_.catching);

  // Leaving the charm in between makes the second approach a fresh one, decided by the flag and
  // not by what the key left behind.
  tick_at(c.x + 300.0, c.y);
  suppressed_ = true;
  tick_at(c.x, c.y);
  EXPECT_FALSE(overlay_.faded);
  EXPECT_TRUE(overlay_.catching);
  EXPECT_FALSE(stepped_aside_.load());
  click(c, {}, 0.1);
  EXPECT_TRUE(events_.tap.has_value());
}

// Catching starts nearer than it ends: 12 points away is too far to start, while 15 is near enough
// to go on.
TEST_F(TickTest, CatchesTheMouseWithHysteresis) {
  const Vec2 c = centre();
  const float right = c.x + 22.0f;
  tick_at(right + 12.0, c.y);
  EXPECT_FALSE(overlay_.catching) << "12 away is outside the catch-in distance";
  tick_at(right + 7.0, c.y);
  EXPECT_TRUE(overlay_.catching);
  tick_at(right + 15.0, c.y);
  EXPECT_TRUE(overlay_.catching);
  tick_at(right + 17.0, c.y);
  EXPECT_FALSE(overlay_.catching);
  // Four ticks give two calls, as the host is told just when the state changes.
  EXPECT_EQ(host_.catching_calls, (std::vector<bool>{true, false}));
}

// The pointer ends far beyond the distance at which catching normally stops. Letting go of the
// mouse there would lose the release and leave the charm held.
TEST_F(TickTest, StaysCatchingWhileAPressDragsFarAway) {
  const Vec2 c = centre();
  tick_at(c.x, c.y);
  tick_at(c.x, c.y, true);
  tick_at(c.x + 300.0, c.y + 200.0, true);
  EXPECT_TRUE(overlay_.catching);
  EXPECT_TRUE(overlay_.held());
}

// Where the charm hangs, in points, and whether its menu opens to the right.
struct MenuCase {
  float anchor_x;
  bool open_right;
};

class MenuTest : public TickTest, public testing::WithParamInterface<MenuCase> {};

TEST_P(MenuTest, OpensBesideTheCharmOnTheSideWithRoom) {
  overlay_.placement.x_fraction = GetParam().anchor_x / 1000.0f;
  overlay_.display = {100.0, 50.0, 2.0f, 1000.0f};
  overlay_.place_on(overlay_.display);
  // Moving the pin sets the charm swinging, so it must come to rest before its circle is used to
  // aim the pointer.
  settle();
  const auto [c, r] = overlay_.charm_circle();
  // Desktop pixels of a point a little below the charm's top.
  const double px = 100.0 + c.x * 2.0;
  const double py = 50.0 + (c.y - r + 10.0f) * 2.0;
  tick_at(px, py);
  // The right button goes down on a tick of its own, after one with the button up at the same
  // place.
  tick_at(px, py, false, true);
  ASSERT_TRUE(events_.menu.has_value());
  EXPECT_EQ(events_.menu->open_right, GetParam().open_right);
  // Menu positions are in points of the whole desktop: the origin of 100 pixels at scale 2 gives
  // 50, and the menu keeps 8 points from the charm's edge. Likewise 50 pixels give the 25 in the
  // vertical check.
  EXPECT_NEAR(events_.menu->right_x, 50.0 + c.x + r + 8.0, 1e-3);
  EXPECT_NEAR(events_.menu->left_x, 50.0 + c.x - r - 8.0, 1e-3);
  EXPECT_NEAR(events_.menu->right_y, 25.0 + c.y - r + 10.0, 1e-3) << "level with the cursor";
}

// 1000 - (x + 22 + 8) >= 220 opens to the right.
INSTANTIATE_TEST_SUITE_P(Sides, MenuTest,
                         testing::Values(MenuCase{500.0f, true}, MenuCase{750.0f, true},
                                         MenuCase{751.0f, false}, MenuCase{960.0f, false}));

TEST_F(TickTest, RightClickOnEmptySpaceOpensNothing) {
  tick_at(100.0, 400.0);
  tick_at(100.0, 400.0, false, true);
  EXPECT_FALSE(events_.menu.has_value());
}

TEST_F(TickTest, AutoHideWaitsForTheCursorToLeave) {
  // The six ticks below last 0.096 s, so the deadline passes while the cursor is still over the
  // charm.
  overlay_.hide_at = host_.clock + 0.05;
  const Vec2 c = centre();
  for (int i = 0; i < 6; ++i) {
    tick_at(c.x, c.y);
  }
  EXPECT_TRUE(overlay_.visible) << "the cursor is over the charm";
  EXPECT_FALSE(events_.visibility.has_value());
  tick_at(c.x + 400.0, c.y);
  EXPECT_FALSE(overlay_.visible);
  EXPECT_EQ(events_.visibility, std::optional<bool>(false));
  EXPECT_EQ(host_.hides, 1);
  // The deadline is used up by the hiding, and the loop has nothing left to do.
  EXPECT_FALSE(overlay_.hide_at.has_value());
  EXPECT_FALSE(overlay_.ticking);
}

// The charm is dragged 80 points aside before the panel goes away with the button still down.
// Hiding has to end the press and give the mouse back, as no release may follow.
TEST_F(TickTest, HidingWhileHeldReleasesWithoutThrow) {
  const Vec2 c = centre();
  tick_at(c.x, c.y);
  tick_at(c.x, c.y, true);
  tick_at(c.x + 80.0, c.y, true);
  ASSERT_TRUE(overlay_.held());
  overlay_.hide_steps(host_, activity_);
  EXPECT_FALSE(overlay_.held());
  EXPECT_FALSE(overlay_.press.pressing());
  EXPECT_FALSE(overlay_.catching);
  EXPECT_EQ(host_.catching_calls.back(), false);
}

// The loop is asleep throughout, so each paint counted here comes from the clock face alone.
TEST_F(TickTest, SleepingClockRepaintsOnlyWhenItsHandsMove) {
  activity_.clock = false;  // hours and minutes
  host_.clock_face = false;
  host_.second_of_day = 8 * 3600 + 10;
  const int before = host_.renders;
  tick_at(-5000.0, -5000.0);
  EXPECT_EQ(host_.renders, before + 1) << "the last frame had no hands";
  // 20 seconds from 08:00:10 stay within the same minute, and the hands don't move.
  for (int i = 0; i < 20; ++i) {
    host_.second_of_day += 1;
    tick_at(-5000.0, -5000.0);
  }
  EXPECT_EQ(host_.renders, before + 1);
  host_.second_of_day = 8 * 3600 + 60;
  tick_at(-5000.0, -5000.0);
  EXPECT_EQ(host_.renders, before + 2);

  activity_.clock = true;  // with a second hand
  host_.clock_face = true;
  // Changing to a second hand changes the key from minutes to seconds, which costs one paint; the
  // next second costs another. Together with the two before, that makes four.
  tick_at(-5000.0, -5000.0);
  host_.second_of_day += 1;
  tick_at(-5000.0, -5000.0);
  EXPECT_EQ(host_.renders, before + 4);
}

TEST_F(TickTest, SleepsUntilTheNextGustAndWakesForIt) {
  ASSERT_TRUE(overlay_.world().next_gust_in().has_value());
  ASSERT_TRUE(overlay_.sleep_until.has_value());
  const double wake_at = *overlay_.sleep_until;
  const int renders = host_.renders;
  // While asleep the timer may be imprecise, which tick says by returning the idle tolerance.
  EXPECT_DOUBLE_EQ(tick_at(-5000.0, -5000.0), tick_constants::kToleranceIdle);
  EXPECT_EQ(host_.renders, renders) << "a sleeping loop does not paint";
  // tick_at adds a whole kTick, so this lands half a tick after the planned wake-up and does not
  // hang on rounding.
  host_.clock = wake_at - kTick / 2;
  tick_at(-5000.0, -5000.0);
  EXPECT_TRUE(overlay_.ticking);
  EXPECT_TRUE(overlay_.world().gust().has_value());
  EXPECT_DOUBLE_EQ(tick_at(-5000.0, -5000.0), tick_constants::kToleranceActive);
}

// With no breeze there is no next gust to wait for, so no wake-up time is set and 500 seconds may
// pass without a tick waking the loop. A pointer nearby doesn't wake it either; a click does.
TEST_F(TickTest, WithoutBreezeSleepsUntilWoken) {
  swaylet_core::settings::Preferences p;
  p.breeze = 0.0f;
  p.motion = swaylet_core::settings::MotionPreference::full;
  p.step_aside = false;
  overlay_.apply_preferences(p, false, activity_);
  settle();
  EXPECT_FALSE(overlay_.sleep_until.has_value());
  host_.clock += 500.0;
  tick_at(-5000.0, -5000.0);
  EXPECT_FALSE(overlay_.ticking);
  const Vec2 c = centre();
  tick_at(c.x + 100.0, c.y);  // near enough to keep the timer precise
  EXPECT_FALSE(overlay_.ticking);
  click(c, {}, 0.1);
  EXPECT_TRUE(overlay_.ticking);
}

// Follows a ritual from tap to end: a frame's effects are passed on, empty frames keep the loop
// awake, and the finished frame makes the overlay drop the ritual and put out the glow.
TEST_F(TickTest, RitualRunsUntilFinishedThenTheLoopSleeps) {
  activity_.has_ritual = true;
  click(centre(), {}, 0.1);
  ASSERT_TRUE(activity_.running);
  activity_.next_frame = RitualFrame{.impulses = {{0.0f, -300.0f}},
                                     .glow = 0.7f,
                                     .sparkles = {{.count = 5, .spread = 10, .duration = 1}},
                                     .sounds = {{"chime.wav", 1.0f}}};
  tick_at(-5000.0, -5000.0);
  EXPECT_FLOAT_EQ(overlay_.glow, 0.7f);
  EXPECT_EQ(activity_.sparkles, 5);
  EXPECT_EQ(activity_.sounds, std::vector<std::string>{"chime.wav"});
  // 400 ticks are 6.4 seconds, during which the fake hands out nothing but empty frames.
  for (int i = 0; i < 400; ++i) {
    tick_at(-5000.0, -5000.0);
  }
  EXPECT_TRUE(overlay_.ticking) << "a running ritual keeps the loop awake";
  // The fake's sparkles don't fade, and any left over would keep the loop from sleeping at the
  // end.
  activity_.sparkles = 0;
  activity_.next_frame = RitualFrame{.finished = true};
  tick_at(-5000.0, -5000.0);
  EXPECT_FALSE(activity_.running);
  EXPECT_FLOAT_EQ(overlay_.glow, 0.0f);
  for (int i = 0; i < 2000 && overlay_.ticking; ++i) {
    tick_at(-5000.0, -5000.0);
  }
  EXPECT_FALSE(overlay_.ticking);
}

TEST_F(TickTest, TapAnimationKeepsTheLoopPaintingUntilItsLastFrame) {
  // The charm itself is at rest: only the animation's frames are left to show.
  activity_.tap_frames_until = host_.clock + 0.5;
  overlay_.wake_loop(host_.clock);
  const int renders = host_.renders;
  int ticks = 0;
  // Half a second at 16 ms takes 32 ticks, the last of them landing just past the end.
  while (host_.clock < activity_.tap_frames_until) {
    tick_at(-5000.0, -5000.0);
    ++ticks;
    // The tick that passes the end may already put the loop to sleep; any earlier one may not.
    ASSERT_TRUE(overlay_.ticking || host_.clock >= activity_.tap_frames_until) << ticks;
  }
  EXPECT_EQ(host_.renders, renders + ticks) << "every frame of the animation is painted";
  tick_at(-5000.0, -5000.0);
  EXPECT_FALSE(overlay_.ticking) << "the still picture is back: the loop sleeps";
}

TEST_F(TickTest, ReducedMotionBurstsNoSparklesAndPlaysNoTapAnimation) {
  swaylet_core::settings::Preferences p;
  p.step_aside = false;
  // Sparkles already in the air must be cleared as soon as reduced motion is applied.
  activity_.sparkles = 3;
  overlay_.apply_preferences(p, true, activity_);
  EXPECT_TRUE(overlay_.motion.reduced);
  EXPECT_EQ(activity_.sparkles, 0);
  activity_.has_ritual = true;
  click(centre(), {}, 0.1);
  ASSERT_EQ(activity_.animations.size(), 1u);
  // The animation is still asked for, but without a start time, which means the still picture
  // stays.
  EXPECT_FALSE(activity_.animations[0].has_value());
  // The ritual goes on under reduced motion, and just the sparkles of its frame are left out.
  activity_.next_frame = RitualFrame{.sparkles = {{.count = 5, .spread = 10, .duration = 1}}};
  tick_at(-5000.0, -5000.0);
  EXPECT_EQ(activity_.sparkles, 0);
}

// Unlike the other tests, this one advances the clock by the gap the overlay itself asked for, as
// a real timer would.
TEST_F(TickTest, AGentleSwingIsPaintedAsOftenAsItMovesAPixel) {
  host_.clock = *overlay_.sleep_until;
  tick_at(-5000.0, -5000.0);  // the gust wakes the loop
  ASSERT_TRUE(overlay_.ticking);
  double longest = 0.0;
  int frames = 0;
  while (overlay_.ticking && frames < 5000) {
    // Read before the tick, which may replace it with the gap for the following frame.
    const double gap = overlay_.frame_gap;
    host_.clock += gap;
    host_.reading = PointerReading{};
    host_.reading.x = -5000.0;
    host_.reading.y = -5000.0;
    const Vec2 before = centre();
    overlay_.tick(host_, activity_, events_, flags_);
    ++frames;
    longest = std::max(longest, gap);
    // At the shortest gap a fast swing may cover more than a pixel a frame, so the limit on
    // movement applies to longer gaps only.
    if (overlay_.ticking && gap > tick_constants::kFrameGap) {
      // Paced by its motion: about a pixel a frame, never much more.
      EXPECT_LT((centre() - before).length(), 2.5f * tick_constants::kPixelsPerFrame) << frames;
    }
  }
  EXPECT_FALSE(overlay_.ticking) << "the gust ends and the loop sleeps";
  EXPECT_GT(longest, 4 * tick_constants::kFrameGap) << "the slow swing waits between frames";
  EXPECT_LE(longest, tick_constants::kLongestFrameGap);
}

// Whatever the user can see or reach keeps a frame every kFrameGap.
struct FullPaceCase {
  // Names the case in the test output. The members after it are what to change before the ticks
  // and how far right of the charm the pointer is; a negative distance puts it far away.
  const char* name;
  void (*set_up)(CharmOverlay&, FakeActivity&);
  double pointer_x;  // from the charm's centre
};

class FullPaceTest : public TickTest, public testing::WithParamInterface<FullPaceCase> {};

TEST_P(FullPaceTest, KeepsTheUsualFrameGap) {
  const FullPaceCase& c = GetParam();
  // The gust sets off a slow swing, which by itself could be paced with longer gaps; each case
  // adds one reason not to.
  host_.clock = *overlay_.sleep_until;
  tick_at(-5000.0, -5000.0);
  ASSERT_TRUE(overlay_.ticking);
  c.set_up(overlay_, activity_);
  for (int i = 0; i < 5; ++i) {
    // The centre is read again for each tick, because the charm is moving and the pointer has to
    // keep its distance.
    const Vec2 at = centre();
    tick_at(c.pointer_x < 0.0 ? -5000.0 : at.x + c.pointer_x, at.y);
    ASSERT_DOUBLE_EQ(overlay_.frame_gap, tick_constants::kFrameGap) << i;
  }
}

// The setters get no host, so the animation's end is counted from last_frame_at; 10 seconds
// outlast the five ticks. For fading_back an opacity of 0.2 is enough, as the target is still 1
// and the fade has a way to go.
INSTANTIATE_TEST_SUITE_P(
    Pace, FullPaceTest,
    testing::Values(
        FullPaceCase{"pointer_near", [](CharmOverlay&, FakeActivity&) {}, 200.0},
        FullPaceCase{"sparkles", [](CharmOverlay&, FakeActivity& a) { a.sparkles = 3; }, -1.0},
        FullPaceCase{"ritual",
                     [](CharmOverlay&, FakeActivity& a) {
                       a.has_ritual = true;
                       a.start_ritual();
                     },
                     -1.0},
        FullPaceCase{
            "tap_animation",
            [](CharmOverlay& o, FakeActivity& a) { a.tap_frames_until = o.last_frame_at + 10.0; },
            -1.0},
        FullPaceCase{"fading_back", [](CharmOverlay& o, FakeActivity&) { o.opacity_now = 0.2f; },
                     -1.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TickTest, ALongGapBetweenFramesIsSimulatedInFull) {
  // Two charms thrown alike: one ticked every 16 ms, one every quarter second.
  CharmOverlay paced = make_overlay();
  // Repeats the fixture's set-up, so that the two charms differ only in how often they are ticked.
  paced.place_on({0.0, 0.0, 1.0f, 1000.0f});
  paced.visible = true;
  paced.preferences.step_aside = false;
  paced.world().set_air_strength(0.0f);
  // Both get the same push at the same clock time, and both the world and the loop are woken.
  for (CharmOverlay* o : {&overlay_, &paced}) {
    o->world().kick({300.0f, 0.0f});
    o->world().wake();
    o->wake_loop(host_.clock);
  }
  const double start = host_.clock;
  // The second charm needs a host, activity and events of its own, because the two clocks advance
  // by different steps.
  FakeHost other;
  other.overlay = &paced;
  other.clock = start;
  FakeActivity still;
  PendingEvents events;
  // The small slack keeps a rounding error in the summed clock from adding a step. Four steps make
  // exactly 1 second here, while the 16 ms loop below ends at 1.008 s, a difference the half-point
  // tolerance covers.
  while (other.clock < start + 1.0 - 1e-9) {
    other.clock += 0.25;
    paced.frame_gap = 0.25;  // as a slow swing would ask
    paced.tick(other, still, events, flags_);
  }
  while (host_.clock < start + 1.0 - 1e-9) {
    tick_at(-5000.0, -5000.0);
  }
  // The same second of swing either way (not three quarters of it dropped).
  EXPECT_NEAR(paced.world().state().center.x, centre().x, 0.5f);
  EXPECT_NEAR(paced.world().state().center.y, centre().y, 0.5f);
}

// A speed in pixels per second and the gap in seconds expected for it.
struct GapCase {
  float pixels_per_second;
  double gap;
};

class SwingGapTest : public testing::TestWithParam<GapCase> {};

// At 10 pixels a second, one pixel takes 0.1 s. At 1000 it would take 1 ms, which is held at
// kFrameGap, and standing still is held at kLongestFrameGap. NaN or a negative speed falls back to
// the usual gap, so a bad value can't slow the painting down.
TEST_P(SwingGapTest, FollowsTheSpeedWithinItsBounds) {
  EXPECT_DOUBLE_EQ(swing_frame_gap(GetParam().pixels_per_second), GetParam().gap);
}

INSTANTIATE_TEST_SUITE_P(
    Speeds, SwingGapTest,
    testing::Values(GapCase{std::numeric_limits<float>::quiet_NaN(), tick_constants::kFrameGap},
                    GapCase{-1.0f, tick_constants::kFrameGap},
                    GapCase{0.0f, tick_constants::kLongestFrameGap},
                    GapCase{1.0f, tick_constants::kLongestFrameGap}, GapCase{10.0f, 0.1},
                    GapCase{1000.0f, tick_constants::kFrameGap},
                    GapCase{std::numeric_limits<float>::infinity(), tick_constants::kFrameGap}));

// The result is the largest of the movements, not their sum: the cord's point moves by (3, 4),
// which is 5, and after the turn the rim's 0.5 * 20 = 10 takes over.
TEST(DrawnMotionTest, CountsTheFarthestPointAndTheTurningRim) {
  swaylet_physics::WorldState a{.points = {{0.0f, 0.0f}, {0.0f, 10.0f}},
                                .end = {0.0f, 10.0f},
                                .center = {0.0f, 30.0f},
                                .angle = 0.0f};
  auto b = a;
  b.points[1] = {3.0f, 14.0f};
  EXPECT_FLOAT_EQ(drawn_motion(a, b, 20.0f), 5.0f);
  b.angle = 0.5f;  // the rim, 20 from the centre, goes 10
  EXPECT_FLOAT_EQ(drawn_motion(a, b, 20.0f), 10.0f);
  // Starts again from the first state, so that the shifted centre is the one thing that moves.
  b = a;
  b.center = {-6.0f, 30.0f};
  EXPECT_FLOAT_EQ(drawn_motion(a, b, 20.0f), 6.0f);
}

// A wished fraction, the width of the display in points, and where the anchor should end up.
struct PlaceCase {
  float fraction;
  float width;
  float expected_x;
};

class PlaceTest : public TickTest, public testing::WithParamInterface<PlaceCase> {};

// On a display 30 wide the margins of 22 overlap: the right one would allow 8 at most, and the
// left one wins with 22. The stored fraction then becomes 22 / 30.
TEST_P(PlaceTest, AnchorKeepsItsMarginAndRewritesTheFraction) {
  const PlaceCase& c = GetParam();
  overlay_.placement.x_fraction = c.fraction;
  overlay_.place_on({0.0, 0.0, 1.0f, c.width});
  EXPECT_FLOAT_EQ(overlay_.world().anchor().x, c.expected_x);
  EXPECT_FLOAT_EQ(overlay_.placement.x_fraction, c.expected_x / std::max(c.width, 1.0f));
}

INSTANTIATE_TEST_SUITE_P(Places, PlaceTest,
                         testing::Values(PlaceCase{0.0f, 1000.0f, 22.0f},
                                         PlaceCase{1.0f, 1000.0f, 978.0f},
                                         PlaceCase{0.25f, 1000.0f, 250.0f},
                                         PlaceCase{0.5f, 30.0f, 22.0f}));

// Cord and charm measure 120 + 44 = 164 points; twice that is the height of 328, and twice the
// height is the width of 656. At scale 2 these are 656 and 1312 pixels, and half the width left of
// a pin at 500 is 172.
TEST(CanvasTest, IsTwiceAsWideAsHighAndCoversTheCordAndCharmTwice) {
  const CharmMeasures m{.charm_radius = 22.0f, .rope_length = 120.0f, .charm_size = 44.0f};
  const CanvasBand band = canvas_band(m, DisplayGeometry{0.0, 0.0, 2.0f, 1440.0f, 900.0f});
  EXPECT_EQ(band.width_px(2.0f), 1312u);
  EXPECT_EQ(band.height_px(2.0f), 656u);
  EXPECT_EQ(band.height_px(1.0f), 328u);
  EXPECT_FLOAT_EQ(band.left(500.0f), 172.0f);
  // A size too large for 32 bits stops at the largest value instead of wrapping to a small canvas.
  EXPECT_EQ((CanvasBand{1e30f, 1e30f}.width_px(1e9f)), 4294967295u);
}

TEST(CanvasTest, ACordLongerThanTheDisplayGivesNoMoreCanvasThanTheDisplay) {
  // A cord of 1e9 points on a 1280 x 800 display: the band stops at the
  // display's size and stays centred on the pin.
  const CharmMeasures m{.charm_radius = 22.0f, .rope_length = 1e9f, .charm_size = 44.0f};
  const CanvasBand band = canvas_band(m, DisplayGeometry{0.0, 0.0, 1.0f, 1280.0f, 800.0f});
  // The width reaches one display width to each side of the pin, so a pin at 900 starts the band
  // at -380; the height is that of the display.
  EXPECT_EQ(band.width_px(1.0f), 2560u);
  EXPECT_EQ(band.height_px(1.0f), 800u);
  EXPECT_FLOAT_EQ(band.left(900.0f), 900.0f - 1280.0f);
}

// Both numbers are rounded on their own: 333.4 gives 333 points, and its share of 33.34 percent
// gives 33.
TEST(RehangLineTest, WritesWholePointsAndPercent) {
  EXPECT_EQ(rehang_line(333.4f, 1000.0f), "[charm debug] re-hung at x=333pt (33% of width)");
}

}  // namespace
}  // namespace swaylet_platform
