#pragma once

// The hanging charm's overlay as plain logic: its state, the frame tick, the
// show, hide, poke and bless steps, the anchor on the display's top edge and
// the motion preferences. Everything the desktop gives or takes (clock,
// pointer, the panel, the charm's ritual, sparkles, tap animation and sounds)
// goes through the two small interfaces below, so the tick runs without a
// display in tests and the X11 panel only adapts them.

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "swaylet_core/display.hpp"
#include "swaylet_core/input.hpp"
#include "swaylet_core/ritual.hpp"
#include "swaylet_core/settings.hpp"
#include "swaylet_physics/world.hpp"
#include "swaylet_render/scene.hpp"
#include "swaylet_render/sparkle.hpp"
#include "swaylet_render/svg.hpp"

namespace swaylet_platform {

using swaylet_physics::Vec2;

// One reading of the pointer: desktop pixels (the convention of DisplayInfo:
// from the top left of the desktop, y downward) and the buttons and the
// modifier that the tick looks at.
// The left button's last release as the display server told it: how long after
// its press and how far from it (desktop pixels). A busy machine may run the
// tick that reads it well after the release, with the pointer gone elsewhere.
struct LeftRelease {
  double held_seconds = 0.0;
  double moved = 0.0;
};

struct PointerReading {
  double x = 0.0;
  double y = 0.0;
  bool left = false;
  bool right = false;
  bool command = false;  // the key that keeps the charm from stepping aside (Control here)
  // Set by the reading that reads the button up after a release whose press
  // was heard too.
  std::optional<LeftRelease> left_release;
};

// The point just below a tapped charm, in desktop pixels, and the display's scale.
struct TapAt {
  double x = 0.0;
  double y = 0.0;
  double scale = 1.0;

  friend bool operator==(const TapAt&, const TapAt&) = default;
};

// Where a requested context menu opens, in desktop points (pixels / scale),
// y downward: `right` is the menu's top-left corner when it opens to the
// right of the charm, `left` its top-right corner when it opens to the left.
struct MenuRequest {
  double right_x = 0.0;
  double right_y = 0.0;
  double left_x = 0.0;
  double left_y = 0.0;
  bool open_right = true;

  friend bool operator==(const MenuRequest&, const MenuRequest&) = default;
};

// What the overlay has to tell the application once its state is released.
// Each kind holds at most one event; a newer one replaces an undelivered one.
struct PendingEvents {
  std::optional<swaylet_core::display::Placement> placement;
  std::optional<bool> visibility;
  std::optional<TapAt> tap;
  std::optional<MenuRequest> menu;
};

enum class HoverTarget { on_charm, on_pin, away };

// The ritual's sparkle and sound steps that fired in a frame.
using SparkleBurst = swaylet_core::ritual::SparkleBurst;
using SoundCue = swaylet_core::ritual::SoundCue;

// The effects of the running ritual in one frame.
struct RitualFrame {
  std::vector<Vec2> impulses{};  // points per second
  float spin = 0.0f;             // radians per second
  float glow = 0.0f;             // 0..1
  std::vector<SparkleBurst> sparkles{};
  std::vector<SoundCue> sounds{};
  bool finished = false;
};

// The desktop: a monotonic clock, the local time of day, the pointer and the panel.
class OverlayHost {
 public:
  virtual ~OverlayHost() = default;
  // Seconds on a monotonic clock.
  virtual double now() = 0;
  // Seconds since local midnight (0 .. 86399).
  virtual std::uint32_t local_second_of_day() = 0;
  virtual PointerReading pointer() = 0;
  // The panel takes mouse presses over the charm and the pin when true; it
  // lets every press through when false.
  virtual void set_catching(bool catching) = 0;
  // Paints the frame from the overlay's state and puts it on the screen.
  virtual void render() = 0;
  virtual void hide_panel() = 0;
};

// The hanging charm's own pieces of life: its ritual, tap animation,
// sparkles, sounds and clock face.
class CharmActivity {
 public:
  virtual ~CharmActivity() = default;
  // Starts the tap animation at `at`; none when it must not play (reduced motion).
  virtual void start_tap_animation(std::optional<double> at) = 0;
  // Starts the charm's ritual afresh (removing all sparkles); false when it has none.
  virtual bool start_ritual() = 0;
  // One frame of the running ritual; none when no ritual runs.
  virtual std::optional<RitualFrame> advance_ritual(float dt) = 0;
  virtual bool ritual_running() const = 0;
  virtual void drop_ritual() = 0;
  virtual void burst_sparkles(const SparkleBurst& burst, Vec2 at) = 0;
  virtual void update_sparkles(float dt) = 0;
  virtual bool has_sparkles() const = 0;
  virtual void clear_sparkles() = 0;
  // Whether a frame of the tap animation is still to be shown at `now`.
  virtual bool tap_frame_due(double now) const = 0;
  virtual void play_sound(const SoundCue& cue) = 0;
  virtual void stop_sound() = 0;
  virtual void set_sound(bool muted, float volume) = 0;
  // Whether the charm is a clock, and then whether it shows seconds.
  virtual std::optional<bool> clock_with_seconds() const = 0;
  // The sparkles to paint, if the charm keeps any.
  virtual const swaylet_render::sparkle::Sparkles* sparkles() const { return nullptr; }
  // Makes the tap animation's frames at the size of the still picture just
  // drawn (none when the charm has no picture); a running animation stops.
  virtual void prepare_tap_frames(const swaylet_render::svg::Bitmap* /*still*/) {}
  // The frame of the tap animation to draw at `now` instead of the still picture.
  virtual const swaylet_render::svg::Bitmap* tap_frame(double /*now*/) const { return nullptr; }
  // A clock charm's hands at a local time of day (seconds since midnight).
  virtual std::optional<swaylet_render::scene::ClockHands> clock_hands(
      std::uint32_t /*second_of_day*/) const {
    return std::nullopt;
  }
  // Seconds that a tap's ritual and animation take, whichever is longer.
  virtual double performance_length() const { return 0.0; }
};

// A charm that only hangs there: no ritual, tap animation, sparkles, sound or clock.
class StillActivity final : public CharmActivity {
 public:
  void start_tap_animation(std::optional<double>) override {}
  bool start_ritual() override { return false; }
  std::optional<RitualFrame> advance_ritual(float) override { return std::nullopt; }
  bool ritual_running() const override { return false; }
  void drop_ritual() override {}
  void burst_sparkles(const SparkleBurst&, Vec2) override {}
  void update_sparkles(float) override {}
  bool has_sparkles() const override { return false; }
  void clear_sparkles() override {}
  bool tap_frame_due(double) const override { return false; }
  void play_sound(const SoundCue&) override {}
  void stop_sound() override {}
  void set_sound(bool, float) override {}
  std::optional<bool> clock_with_seconds() const override { return std::nullopt; }
};

// The flags shared with the application.
struct OverlayFlags {
  std::atomic<bool>& stepped_aside;          // set at each new fade; the application takes it
  const std::atomic<bool>& fade_suppressed;  // the charm must stay tappable
};

// The drawn sizes of a built world, as the charm's physics settings give them.
struct CharmMeasures {
  float charm_radius = 0.0f;
  float rope_length = 0.0f;
  float rope_thickness = 1.5f;
  float charm_size = 0.0f;
  std::array<std::uint8_t, 3> cord_color{140, 106, 63};
};

// The display the charm hangs on, as the overlay last resolved it.
struct DisplayGeometry {
  double origin_x_px = 0.0;  // top left of the visible area, desktop pixels
  double origin_y_px = 0.0;
  float scale = 1.0f;   // pixels per point
  float width = 1.0f;   // visible area, points
  float height = 1.0f;  // visible area, points
};

namespace tick_constants {
inline constexpr float kPinRadius = 12.0f;
inline constexpr float kHoverDistance = 8.0f;
inline constexpr float kStepAsideIn = 8.0f;
inline constexpr float kStepAsideOut = 16.0f;
inline constexpr float kFadedOpacity = 0.2f;
inline constexpr float kOpacityPerSecond = 5.333333f;
inline constexpr double kStirGap = 0.1;
inline constexpr float kTapDistance = 4.0f;
inline constexpr double kTapTime = 0.35;
inline constexpr float kMinPinMargin = 8.0f;
inline constexpr float kFrameCap = 0.1f;
inline constexpr float kReducedRitual = 0.3f;
inline constexpr float kMenuGap = 8.0f;
inline constexpr float kMenuRoom = 220.0f;
inline constexpr float kNearCursor = 220.0f;
inline constexpr double kToleranceActive = 0.002;
inline constexpr double kToleranceIdle = 0.05;
inline constexpr double kAutoHideGrace = 3.0;
// The frame loop's pace while awake: a frame every kFrameGap while the user
// is near or anything but the swing moves (a ritual, sparkles, the tap
// animation, a fade); while the charm only swings, a frame each time it has
// moved about kPixelsPerFrame on the screen, at most kLongestFrameGap apart.
inline constexpr double kFrameGap = 0.016;
inline constexpr double kLongestFrameGap = 0.25;
inline constexpr float kPixelsPerFrame = 1.0f;
}  // namespace tick_constants

// The state of the hanging charm and the steps that change it. World units are
// points from the top left of the display's visible area, y downward.
class CharmOverlay {
 public:
  CharmOverlay(swaylet_physics::World world, const CharmMeasures& measures,
               swaylet_core::display::Placement placement, double now, bool debug_physics);

  // One frame tick; gives the timer tolerance it asks for.
  double tick(OverlayHost& host, CharmActivity& activity, PendingEvents& events,
              const OverlayFlags& flags);

  // The world and sizes of a new charm (or of the same charm at a new size);
  // the motion settings in force are applied to the new world.
  void replace_world(swaylet_physics::World world, const CharmMeasures& measures);

  // The anchor on the top edge of `display`: at least max(radius, 8) from
  // either side; the placement's x fraction is rewritten to match.
  void place_on(const DisplayGeometry& display);

  // The motion part of showing (after the panel is shown): a sideways nudge
  // unless motion is reduced or the charm is held, then the loop wakes.
  void show_steps(double now);
  void hide_steps(OverlayHost& host, CharmActivity& activity);
  // A nudge after a change of charm or display, when shown.
  void nudge();

  // Starts the ritual and tap animation, or bounces a charm without ritual.
  void poke(double now, CharmActivity& activity);
  // The tug before bless's poke.
  void tug();

  // Stores the sanitised preferences and applies opacity, sound and motion.
  void apply_preferences(const swaylet_core::settings::Preferences& preferences,
                         bool system_reduces_motion, CharmActivity& activity);
  void apply_motion_to_world();

  void wake_loop(double now);
  bool held() const { return world_.grab().has_value(); }
  // The charm's centre now and its radius.
  std::pair<Vec2, float> charm_circle() const;

  swaylet_physics::World& world() { return world_; }
  const swaylet_physics::World& world() const { return world_; }
  const CharmMeasures& measures() const { return measures_; }

  // State read by the painter and the panel, and set by the panel's operations.
  swaylet_core::display::Placement placement;
  DisplayGeometry display;
  swaylet_core::settings::Preferences preferences;
  swaylet_core::settings::MotionSettings motion;
  swaylet_core::input::PointerTracker press;
  std::optional<std::pair<double, Vec2>> cursor_sample;
  float glow = 0.0f;
  float user_opacity = 1.0f;
  float opacity_now = 1.0f;
  float opacity_target = 1.0f;
  bool faded = false;
  float catch_in = 8.0f;
  float catch_out = 16.0f;
  bool near = false;
  bool catching = false;
  float hover_distance = std::numeric_limits<float>::max();
  HoverTarget hover_target = HoverTarget::away;
  bool left_was_down = false;
  bool right_was_down = false;
  bool visible = false;
  bool ticking = false;
  // Seconds until the awake loop wants its next frame (see kFrameGap).
  double frame_gap = tick_constants::kFrameGap;
  // How fast the drawing moved in the last frame, pixels a second (not a
  // number when no time passed).
  float swing_speed = std::numeric_limits<float>::quiet_NaN();
  float heading_speed = std::numeric_limits<float>::quiet_NaN();  // and where it heads
  double started_at = 0.0;
  double last_frame_at = 0.0;
  std::optional<double> sleep_until;
  std::optional<double> hide_at;
  bool drew_clock = false;
  std::uint32_t clock_key = 0;
  bool debug_physics = false;

 private:
  void advance_world(float dt);

  swaylet_physics::World world_;
  CharmMeasures measures_;
};

// The canvas around the pin: a band twice as high as the cord and the charm
// and twice as wide, centred on the pin, but never larger than the display
// it hangs on: its half width at most the display's width (the pin is on the
// display) and its height at most the display's height. A longer cord would
// only make pixels nobody sees, cleared every frame.
struct CanvasBand {
  float half_width = 0.0f;  // points either side of the pin
  float height = 0.0f;      // points down from the top edge

  // Sizes in pixels at `scale`, rounded up and saturated.
  std::uint32_t width_px(float scale) const;
  std::uint32_t height_px(float scale) const;
  // The band's left edge in world units for a pin at `pin_x`.
  float left(float pin_x) const { return pin_x - half_width; }
};
CanvasBand canvas_band(const CharmMeasures& measures, const DisplayGeometry& display);

// How far anything drawn moved from one world state to the next, in points:
// the farthest a point of the cord or the charm's centre went, or the
// charm's rim (at `radius` from its centre) as it turned.
float drawn_motion(const swaylet_physics::WorldState& from, const swaylet_physics::WorldState& to,
                   float radius);
// How fast anything drawn moves now, in points a second: the fastest point
// of the cord in the world's last step, or the charm's rim as it turns.
float drawn_speed(const swaylet_physics::World& world, float radius);
// The gap before the next frame of a charm that only swings, moving at
// `pixels_per_second` on the screen.
double swing_frame_gap(float pixels_per_second);

// The one-line text the debug-physics mode writes after a re-hang.
std::string rehang_line(float pin_x, float width);

}  // namespace swaylet_platform
