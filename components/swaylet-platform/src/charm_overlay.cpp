/*
 * Drives the hanging charm frame by frame. Each tick reads the pointer and clock from the host,
 * settles fading, catching and hover, turns button changes into grabs, throws, taps, re-hangs or a
 * menu request, then steps the ritual, opacity and physics and paints. Results for the application
 * are left in PendingEvents. The loop simulates only while `ticking` is set: wake_loop sets it,
 * and tick clears it once all motion has settled. The free functions at the end size the canvas
 * and measure motion, from which tick sets the gap to the next frame.
 */
#include "swaylet_platform/charm_overlay.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace swaylet_platform {

namespace {

using namespace tick_constants;

// Measured from the disc's rim, so it is negative inside: 5 points from the centre of a disc of
// radius 8 gives -3, which passes every "within reach" test.
float distance_to_pin(Vec2 p, Vec2 pin) {
  return (p - pin).length() - kPinRadius;
}

float distance_to_charm(Vec2 p, Vec2 centre, float radius) {
  return (p - centre).length() - radius;
}

// The cord's first point serves as the pin. The state must hold at least one point, since front()
// of an empty list is undefined.
Vec2 first_point(const swaylet_physics::WorldState& state) {
  return state.points.front();
}

}  // namespace

// Only stores its inputs. The world keeps its own anchor until place_on runs, and its own breeze
// and air until apply_preferences does.
CharmOverlay::CharmOverlay(swaylet_physics::World world, const CharmMeasures& measures,
                           swaylet_core::display::Placement placement_in, double now, bool debug)
    : placement(std::move(placement_in)),
      started_at(now),
      last_frame_at(now),
      debug_physics(debug),
      world_(std::move(world)),
      measures_(measures) {}

// The new world arrives with its own breeze and air, so the current motion settings are put on it
// again. Its anchor is left alone; place_on sets that, with the margin the new radius needs.
void CharmOverlay::replace_world(swaylet_physics::World world, const CharmMeasures& measures) {
  world_ = std::move(world);
  measures_ = measures;
  apply_motion_to_world();
}

// Keeps the pin a charm's radius from both edges and writes the corrected fraction back. On a
// width of 1000 with a margin of 60, a fraction of 0.02 gives x = 20, raised to 60 and stored as
// 0.06.
void CharmOverlay::place_on(const DisplayGeometry& geometry) {
  display = geometry;
  const float lo = std::max(measures_.charm_radius, kMinPinMargin);
  // On a display narrower than two margins the upper limit would fall below the lower, which
  // std::clamp does not allow; both limits then become `lo`.
  const float hi = std::max(display.width - lo, lo);
  const float x = std::clamp(placement.x_fraction * display.width, lo, hi);
  placement.x_fraction = x / std::max(display.width, 1.0f);
  world_.set_anchor({x, 0.0f});
}

// The frame clock restarts only when the loop was asleep, so the time slept is not simulated as
// one long frame. In a running loop it must stay, or the time since the last frame would be lost.
void CharmOverlay::wake_loop(double now) {
  if (!ticking) {
    ticking = true;
    last_frame_at = now;
  }
  sleep_until.reset();
}

void CharmOverlay::show_steps(double now) {
  if (!motion.reduced && !held()) {
    world_.kick({90.0f, 0.0f});
    world_.wake();
  }
  wake_loop(now);
}

void CharmOverlay::nudge() {
  if (visible && !motion.reduced && !held()) {
    world_.kick({90.0f, 0.0f});
    world_.wake();
  }
}

// A second call does nothing. The press is taken before the rest so that a grabbed charm is let go
// with no velocity rather than thrown; a press on the pin began no grab, so there is none to end.
void CharmOverlay::hide_steps(OverlayHost& host, CharmActivity& activity) {
  if (!visible) {
    return;
  }
  visible = false;
  const auto taken = press.take();
  if (taken && !taken->on_pin) {
    world_.end_grab({0.0f, 0.0f});
  }
  // Without this the first tick after showing could measure a pointer speed from a position seen
  // before the hide.
  cursor_sample.reset();
  activity.drop_ritual();
  glow = 0.0f;
  activity.clear_sparkles();
  activity.stop_sound();
  if (catching) {
    catching = false;
    host.set_catching(false);
  }
  ticking = false;
  host.hide_panel();
}

void CharmOverlay::poke(double now, CharmActivity& activity) {
  activity.start_tap_animation(motion.reduced ? std::nullopt : std::optional<double>(now));
  // start_ritual comes first in the test, so a ritual starts even while the charm is held. The
  // push is only for a charm with no ritual to start; y grows downwards, so -260 is upwards.
  if (!activity.start_ritual() && !held()) {
    world_.kick({0.0f, -260.0f});
  }
  world_.wake();
  wake_loop(now);
}

void CharmOverlay::tug() {
  if (motion.reduced || press.pressing() || held()) {
    return;
  }
  world_.stop_gust();
  world_.kick({0.0f, 1200.0f});
  world_.wake();
}

void CharmOverlay::apply_preferences(const swaylet_core::settings::Preferences& p,
                                     bool system_reduces_motion, CharmActivity& activity) {
  preferences = p.sanitized();
  const float opacity = preferences.opacity;
  // The finite test is needed because std::clamp passes NaN through. An opacity of 0.1 becomes
  // 0.3, so the user's choice cannot make the charm vanish.
  user_opacity = std::isfinite(opacity) ? std::clamp(opacity, 0.3f, 1.0f) : 1.0f;
  const float volume =
      std::isfinite(preferences.volume) ? std::clamp(preferences.volume, 0.0f, 1.0f) : 1.0f;
  activity.set_sound(preferences.muted, volume);
  // Must come before apply_motion_to_world, which reads `motion`.
  motion = swaylet_core::settings::motion_settings(preferences, system_reduces_motion);
  apply_motion_to_world();
  if (motion.reduced) {
    activity.clear_sparkles();
  }
}

// Strengths are scaled from the world's base values, not its current ones, so repeated calls do
// not compound. With no breeze the running gust and the planned one are both dropped.
void CharmOverlay::apply_motion_to_world() {
  const float m = std::isfinite(motion.breeze) ? std::max(motion.breeze, 0.0f) : 1.0f;
  const float breeze = m * world_.base_breeze();
  world_.set_breeze_strength(breeze);
  if (!(breeze > 0.0f)) {
    world_.stop_gust();
    world_.set_next_gust_in(std::nullopt);
  }
  world_.set_air_strength(motion.mouse_air ? world_.base_air() : 0.0f);
}

// Whole steps of at most the world's per-call limit, so that a long gap
// between frames is simulated in full rather than given up as a stall.
void CharmOverlay::advance_world(float dt) {
  const float most = static_cast<float>(std::max(world_.config().solver.max_steps_per_frame, 1u)) *
                     world_.step_length();
  // A step limit of zero, or a time that is not finite, would keep the loop below from ending, so
  // the world gets the value in a single call.
  if (!(most > 0.0f) || !std::isfinite(dt)) {
    world_.advance(dt);
    return;
  }
  // With a limit of 0.06 s, a gap of 0.15 s runs as 0.06, 0.06 and 0.03. A gap of zero still makes
  // one call.
  do {
    const float piece = std::min(dt, most);
    world_.advance(piece);
    dt -= piece;
  } while (dt > 0.0f);
}

std::pair<Vec2, float> CharmOverlay::charm_circle() const {
  return {world_.state().center, measures_.charm_radius};
}

double CharmOverlay::tick(OverlayHost& host, CharmActivity& activity, PendingEvents& events,
                          const OverlayFlags& flags) {
  // Pointer and origin come in pixels, the world works in points. At scale 2 with the display's
  // origin at 1920, a pointer at 2120 is 1060 - 960 = 100 points from the left edge.
  const float s = display.scale;
  const double ox = display.origin_x_px / s;
  const double oy = display.origin_y_px / s;
  const float r = measures_.charm_radius;

  // Pointer.
  const PointerReading m = host.pointer();
  const double now = host.now();
  const double t = std::max(now - started_at, 0.0);
  // Taken before any input moves the world, so the motion measured after painting covers this
  // whole tick.
  const auto snapshot = world_.state();
  const Vec2 pin = first_point(snapshot);
  const Vec2 c = snapshot.center;
  const Vec2 p{static_cast<float>(m.x / s - ox), static_cast<float>(m.y / s - oy)};
  // fmin skips a NaN on one side, so `d` is NaN only when both distances are.
  const float d = std::fmin(distance_to_pin(p, pin), distance_to_charm(p, c, r));
  hover_distance = d;

  // Hover fade, stepping aside and mouse catching.
  const bool pressing = press.pressing();
  bool fading = false;
  // The limit depends on whether the charm is already faded, so coming near and leaving are judged
  // by separate distances.
  const bool in_reach = faded ? d <= kStepAsideOut : d <= kStepAsideIn;
  if (std::isfinite(d) && !pressing && !m.command && preferences.step_aside && in_reach) {
    fading = !flags.fade_suppressed.load();
    const bool was = faded;
    faded = fading;
    opacity_target = fading ? kFadedOpacity : 1.0f;
    // Only a change wakes the loop, because the opacity moves in the ticking part below; the tip
    // flag is set at the start of a fade, not on each faded tick.
    if (faded != was) {
      if (faded) {
        flags.stepped_aside.store(true);
      }
      wake_loop(now);
    }
  } else {
    const bool was = faded;
    faded = false;
    opacity_target = 1.0f;
    if (was) {
      wake_loop(now);
    }
    if (pressing) {
      // A drag may carry the pointer far from the charm; the panel has to go on catching it until
      // the release.
      near = true;
    } else if (!std::isfinite(d)) {
      near = false;
    }
  }
  if (std::isfinite(d) && !pressing) {
    near = near ? d <= catch_out : d <= catch_in;
  }
  const bool want_catching = near && !fading;
  if (want_catching != catching) {
    catching = want_catching;
    host.set_catching(catching);
  }

  // Hover target and air.
  if (fading) {
    hover_target = HoverTarget::away;
  } else if (distance_to_pin(p, pin) <= kHoverDistance) {
    // The pin is tested first, so it wins where its reach overlaps the charm's.
    hover_target = HoverTarget::on_pin;
  } else if (distance_to_charm(p, c, r) <= kHoverDistance) {
    hover_target = HoverTarget::on_charm;
  } else {
    hover_target = HoverTarget::away;
  }
  if (!pressing) {
    const auto previous = std::exchange(cursor_sample, std::make_pair(t, p));
    if (previous) {
      const double gap = t - previous->first;
      // Samples are not renewed during a press, so the first one after it may be old; the gap
      // limit keeps such a jump from counting as a fast stroke through the air.
      if (gap > 0.0 && gap <= kStirGap && p.is_finite()) {
        const Vec2 velocity = (p - previous->second) / static_cast<float>(gap);
        if (world_.stir_air(p, velocity)) {
          wake_loop(now);
        }
      }
    }
  }

  // Left button: grab, drag, throw, tap, re-hang.
  if (m.left) {
    // A grab needs the button to go down within reach of an unfaded charm. One pressed elsewhere
    // and then moved onto the charm has left_was_down set and grabs nothing.
    if (fading || left_was_down) {
      if (press.pressing()) {
        press.move_to(p.x, p.y, t);
        // Dragging the pin moves the anchor at once, within the same margins as place_on, while
        // the placement is reported only at the release.
        if (press.current()->on_pin) {
          const float lo = std::max(r, kMinPinMargin);
          const float hi = std::max(display.width - lo, lo);
          world_.set_anchor({std::clamp(p.x, lo, hi), 0.0f});
        } else {
          world_.move_grab(p);
        }
        wake_loop(now);
      }
    } else {
      const auto fresh = world_.state();
      const float dp = distance_to_pin(p, first_point(fresh));
      const float dc = distance_to_charm(p, fresh.center, r);
      if (dp <= kHoverDistance || dc <= kHoverDistance) {
        const bool on_pin = dp <= kHoverDistance;
        press.press(p.x, p.y, t, on_pin);
        if (!on_pin) {
          world_.begin_grab(p);
        }
        wake_loop(now);
      }
    }
  } else if (press.pressing()) {
    // Read before move_to adds the release position, which may already lie far away and would turn
    // a tap into a throw.
    const float moved_while_held = press.current()->max_distance;
    press.move_to(p.x, p.y, t);
    const swaylet_core::input::Press done = *press.take();
    // Timed and measured by the release itself where the panel heard it: the
    // ticks that saw the press and the release may lie far apart on a busy
    // machine, and the pointer may have left since, so a quick click would
    // read as a hold or a throw.
    const bool tap =
        m.left_release ? std::max(moved_while_held,
                                  static_cast<float>(m.left_release->moved / s)) <= kTapDistance &&
                             m.left_release->held_seconds <= kTapTime
                       : done.max_distance <= kTapDistance && t - done.press_time <= kTapTime;
    if (done.on_pin) {
      placement.x_fraction = pin.x / std::max(display.width, 1.0f);
      events.placement = placement;
      if (debug_physics) {
        std::fprintf(stderr, "%s\n", rehang_line(pin.x, display.width).c_str());
      }
    } else if (!tap) {
      world_.end_grab(swaylet_core::input::estimate_velocity(done.samples, t));
    } else {
      // Let go without velocity, so a tap moves the charm only through poke.
      world_.end_grab({0.0f, 0.0f});
      poke(now, activity);
      const auto [centre, radius] = charm_circle();
      events.tap = TapAt{display.origin_x_px + static_cast<double>(centre.x) * s,
                         display.origin_y_px + static_cast<double>(centre.y + radius) * s, s};
    }
    wake_loop(now);
  }
  left_was_down = m.left;

  // Right button: context menu.
  if (m.right && !right_was_down && hover_target != HoverTarget::away) {
    // Offers a spot on each side of the charm and says whether the right one has room. The height
    // follows the pointer but never goes above the charm's top.
    const auto [centre, radius] = charm_circle();
    const double y = oy + static_cast<double>(std::fmax(p.y, centre.y - radius));
    events.menu = MenuRequest{
        .right_x = ox + static_cast<double>(centre.x + radius + kMenuGap),
        .right_y = y,
        .left_x = ox + static_cast<double>(centre.x - radius - kMenuGap),
        .left_y = y,
        .open_right = display.width - (centre.x + radius + kMenuGap) >= kMenuRoom,
    };
    // After a menu request both buttons count as up, so the next tick that sees one down takes it
    // as a new press.
    left_was_down = false;
    right_was_down = false;
  } else {
    right_was_down = m.right;
  }

  if (!ticking) {
    // Asleep: only the next gust wakes the loop.
    if (sleep_until && now >= *sleep_until) {
      world_.start_gust();
      wake_loop(now);
    }
  } else {
    // A swing paced slower than the usual frame gets its whole gap; a stalled
    // main thread is cut short as ever.
    const float cap = std::max(kFrameCap, 2.0f * static_cast<float>(frame_gap));
    // A clock that steps back gives 0 rather than a negative time. Time cut off by the cap is not
    // made up later, as last_frame_at moves to `now` regardless.
    const float dt = std::min(static_cast<float>(std::max(now - last_frame_at, 0.0)), cap);
    last_frame_at = now;

    if (auto effects = activity.advance_ritual(dt)) {
      const float f = motion.reduced ? kReducedRitual : 1.0f;
      // A held charm takes no ritual pushes, but the spin, glow, sparkles and sounds go on.
      if (!held()) {
        for (const Vec2 impulse : effects->impulses) {
          const Vec2 scaled = impulse * f;
          if (scaled.is_finite()) {
            world_.kick(scaled);
          }
        }
      }
      if (effects->spin != 0.0f && std::isfinite(effects->spin * f)) {
        world_.spin(effects->spin * f);
      }
      glow = effects->glow;
      if (!motion.reduced && !effects->sparkles.empty()) {
        const Vec2 at = world_.state().center;
        for (const auto& burst : effects->sparkles) {
          activity.burst_sparkles(burst, at);
        }
      }
      for (const auto& cue : effects->sounds) {
        activity.play_sound(cue);
      }
      if (effects->finished) {
        activity.drop_ritual();
        glow = 0.0f;
      }
    }
    if (dt != 0.0f) {
      activity.update_sparkles(dt);
    }
    if (motion.reduced) {
      opacity_now = opacity_target;
    } else {
      // The step stops exactly on the target, which the equality test for a pure swing further
      // down relies on.
      const float step = kOpacityPerSecond * dt;
      if (opacity_now < opacity_target) {
        opacity_now = std::min(opacity_now + step, opacity_target);
      } else {
        opacity_now = std::max(opacity_now - step, opacity_target);
      }
    }
    advance_world(dt);
    const auto drawn = world_.state();
    host.render();
    // How fast it goes now, or how far it went since the last frame if that
    // was more (a swing may turn about between frames).
    const float moved = drawn_motion(snapshot, drawn, r) * s;
    const float previous_speed = swing_speed;
    // With no time passed the speed is NaN, which gives the usual frame gap. A rise from 300 to
    // 400 pixels a second heads for 500; a fall, or an unknown previous speed, adds nothing.
    swing_speed = dt > 0.0f ? std::fmax(moved / dt, drawn_speed(world_, r) * s)
                            : std::numeric_limits<float>::quiet_NaN();
    // A swing gathering speed goes on gathering it: the next frame is paced
    // for the speed it is heading for.
    heading_speed = swing_speed + std::fmax(swing_speed - previous_speed, 0.0f);
    // Everything that still changes the picture has to be listed here, or the loop would stop with
    // it half done.
    const bool settled =
        world_.asleep() && !activity.ritual_running() && !activity.has_sparkles() &&
        std::fabs(opacity_now - opacity_target) <= 1.1920929e-7f && !activity.tap_frame_due(now);
    if (settled) {
      ticking = false;
      const auto gust_in = world_.next_gust_in();
      // With a gust due in 12 s at time 100, the first tick at or after 112 starts it and wakes
      // the loop. Without a breeze there is no timed waking.
      if (motion.breeze > 0.0f && gust_in) {
        sleep_until = now + static_cast<double>(std::max(*gust_in, 0.0f));
      } else {
        sleep_until.reset();
      }
    }
  }

  // Idle clock: a sleeping clock charm is repainted when its hands move.
  if (!ticking) {
    if (const auto seconds = activity.clock_with_seconds()) {
      const std::uint32_t second_of_day = host.local_second_of_day();
      // The key changes as often as the visible hands: 10:02:05 is second 36125, and without a
      // second hand its key is 602 until 10:03.
      const std::uint32_t key = *seconds ? second_of_day : second_of_day / 60;
      if (!drew_clock || clock_key != key) {
        host.render();
      }
    }
  }

  // Bless's auto-hide waits for the cursor to leave and the press to end.
  if (hide_at && now >= *hide_at && !catching && !press.pressing()) {
    hide_at.reset();
    hide_steps(host, activity);
    events.visibility = false;
  }

  // Only a swing that nobody is near may be paced by how fast it moves.
  const bool only_swinging = ticking && !catching && !press.pressing() && !held() && !faded &&
                             !(d <= kNearCursor) && !activity.ritual_running() &&
                             !activity.has_sparkles() && !activity.tap_frame_due(now) &&
                             glow == 0.0f && opacity_now == opacity_target;
  // The pace slows by at most a third from one frame to the next.
  frame_gap = only_swinging ? std::min(swing_frame_gap(heading_speed), 1.5 * frame_gap) : kFrameGap;

  // A NaN distance fails this comparison and so counts as far away.
  const bool active = catching || ticking || press.pressing() || d <= kNearCursor;
  return active ? kToleranceActive : kToleranceIdle;
}

namespace {

std::uint32_t whole_pixels_up(float points, float scale) {
  const double n = std::ceil(static_cast<double>(points) * static_cast<double>(scale));
  // Written so that NaN gives 0 as well; the upper bound matters because casting a double too
  // large for the type is undefined.
  if (!(n > 0.0)) {
    return 0;
  }
  if (n >= 4294967295.0) {
    return 4294967295u;
  }
  return static_cast<std::uint32_t>(n);
}

// A bound that is zero, negative or not finite is ignored, so a display of unknown size does not
// shrink the canvas to nothing.
float at_most(float value, float bound) {
  return bound > 0.0f && std::isfinite(bound) ? std::fmin(value, bound) : value;
}

}  // namespace

// A cord of 100 and a charm of 50 give a band of 300. The display's full width bounds half_width,
// so the canvas may be up to twice as wide as the display.
CanvasBand canvas_band(const CharmMeasures& measures, const DisplayGeometry& display) {
  const float band = 2.0f * measures.rope_length + 2.0f * measures.charm_size;
  return CanvasBand{at_most(band, display.width), at_most(band, display.height)};
}

std::uint32_t CanvasBand::width_px(float scale) const {
  // Doubled before rounding: a half width of 10.2 at scale 1 needs 21 pixels, not 22.
  return whole_pixels_up(2.0f * half_width, scale);
}

std::uint32_t CanvasBand::height_px(float scale) const {
  return whole_pixels_up(height, scale);
}

float drawn_motion(const swaylet_physics::WorldState& from, const swaylet_physics::WorldState& to,
                   float radius) {
  float most = (to.center - from.center).length();
  const std::size_t n = std::min(from.points.size(), to.points.size());
  for (std::size_t i = 0; i < n; ++i) {
    most = std::fmax(most, (to.points[i] - from.points[i]).length());
  }
  return std::fmax(most, std::fabs(to.angle - from.angle) * radius);
}

float drawn_speed(const swaylet_physics::World& world, float radius) {
  if (world.asleep()) {
    return 0.0f;
  }
  const float step = world.step_length();
  // Turns the movement of one step into a speed: 0.5 points in 1/120 s is 60 points a second.
  const float cord = step > 0.0f ? world.rope().max_displacement() / step : 0.0f;
  return std::fmax(cord, std::fabs(world.charm().angular_velocity) * radius);
}

// Slower swings get longer gaps, within fixed limits. If kPixelsPerFrame were 2, a speed of 100
// would give 20 ms. A speed of 0 divides to infinity and takes the longest gap.
double swing_frame_gap(float pixels_per_second) {
  if (!(pixels_per_second >= 0.0f)) {
    return kFrameGap;  // unknown (no time passed, or not a number)
  }
  const double gap = static_cast<double>(kPixelsPerFrame) / static_cast<double>(pixels_per_second);
  return std::clamp(std::isfinite(gap) ? gap : kLongestFrameGap, kFrameGap, kLongestFrameGap);
}

// A pin at 300 on a width of 1200 gives "[charm debug] re-hung at x=300pt (25% of width)".
std::string rehang_line(float pin_x, float width) {
  return fmt::format("[charm debug] re-hung at x={:.0f}pt ({:.0f}% of width)", pin_x,
                     100.0f * pin_x / width);
}

}  // namespace swaylet_platform
