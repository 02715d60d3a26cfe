#pragma once

// The overlay panel on an X11 desktop: a transparent, undecorated, never
// focused window on every workspace, kept above (or below) other windows,
// that shows the hanging charm and lets every click through except those on
// the charm and its pin.
//
// The panel is an override-redirect window that restacks itself: a window
// manager frames every window it manages (openbox and xfwm4 frame docks too),
// and a frame catches the clicks that the window's input shape lets through,
// while a window it does not manage is on every workspace, off taskbars and
// pagers and never focused by nature. It raises itself whenever a managed
// window is mapped or restacked (or lowers itself, in "desktop only").
// Without a compositing manager it takes the shape of what is drawn; in a
// Wayland session (XWayland), where the X server hears of the pointer only
// over X11 windows, the charm's and pin's discs always take the pointer and
// the charm follows it from their events.
//
// One per process, on the main thread only; every
// operation does nothing (or answers "no") before `install_hanging`, and the
// callbacks run only after the overlay's own state is released, so they may
// call any operation here.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "swaylet_core/builtin.hpp"
#include "swaylet_core/display.hpp"
#include "swaylet_core/menu_entry.hpp"
#include "swaylet_core/settings.hpp"
#include "swaylet_physics/world.hpp"
#include "swaylet_platform/charm_overlay.hpp"
#include "swaylet_render/scene.hpp"
#include "swaylet_render/svg.hpp"

namespace swaylet_platform::x11::overlay {

// Set by the overlay each time the charm starts to step aside; the
// application takes it (exchange(false)) to show a one-time tip.
inline std::atomic<bool> STEPPED_ASIDE{false};
// Set by the application while the charm must stay tappable.
inline std::atomic<bool> HOVER_FADE_SUPPRESSED{false};

using swaylet_core::display::DisplayInfo;
using swaylet_core::display::Placement;
using swaylet_platform::TapAt;

// The user's choices that shape the hanging charm: the emoji that the emoji
// charm shows (none: the default) and the size and cord scales.
struct Look {
  std::optional<std::string> emoji;
  float size_scale = 1.4f;
  float cord_scale = 0.5f;
};

// A charm's picture at a target size in pixels (its longer side), or the
// error text saying why it cannot be drawn.
using PictureResult = std::expected<swaylet_render::svg::Bitmap, std::string>;

// How a charm's picture is had. The overlay never waits on a drawing: it
// shows the charm once its picture is known, keeping the previous picture
// (or, at first, the whole charm) out of sight meanwhile.
struct CharmPicture {
  // What is known at once, without drawing (a picture kept from an earlier
  // drawing, or a refusal remembered); none when it must be drawn. Quick;
  // main thread.
  std::function<std::optional<PictureResult>(std::uint32_t size)> known;
  // Draws it; runs off the main thread, and may end early (an error) once
  // `stop` is requested. Empty: the charm has no picture (a plain disc).
  std::function<PictureResult(std::uint32_t size, std::stop_token stop)> draw;
};

// A charm made ready to hang: its world and sizes, and how to draw it.
struct HangingCharm {
  std::string id;
  swaylet_physics::World world;
  CharmMeasures measures;
  CharmPicture picture;
  std::optional<std::pair<float, float>> attach;
  // Ritual, sparkles, tap animation, sounds and clock face. Never null.
  std::unique_ptr<CharmActivity> activity;
  // The charm as it was loaded: a size or emoji change rebuilds this copy,
  // whatever the registry holds by now.
  std::shared_ptr<const swaylet_core::builtin::LoadedCharm> source;
  // The look the next rebuild takes (set_look keeps a new one here), and the
  // look this world was built with.
  Look look;
  Look built;
};

// The hanging charm's loaded copy, the look it is to have and the look it
// hangs at (they differ after a rebuild that failed).
struct HangingSource {
  std::shared_ptr<const swaylet_core::builtin::LoadedCharm> charm;
  Look look;
  Look built;
};

struct OverlayError {
  std::string message;
};

// Creates the panel with `charm` hanging at `placement` and shows it. Fails
// off the main thread with "the overlay must be created on the main thread".
std::expected<void, OverlayError> install_hanging(bool debug_physics, HangingCharm charm,
                                                  Placement placement);
// Replaces the hanging charm, keeping its place; a running ritual is dropped.
void replace_hanging(HangingCharm charm);

void set_display(std::optional<std::string> display_id);
std::optional<std::string> current_display();
std::vector<DisplayInfo> displays();
void set_preferences(const swaylet_core::settings::Preferences& preferences);
bool is_visible();
bool is_held();
// Whether the full-screen watch hides the panel; is_visible() keeps the
// user's own show or hide and stays true meanwhile.
bool is_hidden_for_full_screen();
// Whether the active window is full screen on the charm's display, as the
// full-screen watch last saw it, whatever the preferences hide.
bool full_screen_active();
void perform_ritual();
void bless();
void set_visible(bool visible);
// Forgets the hiding that a bless of a hidden charm left pending.
void clear_auto_hide();
// The one record of which charm hangs.
std::optional<std::string> current_charm_id();
// None when not installed or busy.
std::optional<HangingSource> hanging_source();
// Keeps a new look without rebuilding the charm (a rebuild that failed keeps
// the new scales; an emoji chosen while another charm hangs waits for it).
void set_look(const Look& look);
void set_opacity(float opacity);
void render_frame();

using TapCallback = std::function<void(const TapAt&)>;
using PlacementCallback = std::function<void(const Placement&)>;
using VisibilityCallback = std::function<void(bool)>;
using FullScreenCallback = std::function<void(bool active)>;
using SteppedAsideCallback = std::function<void()>;
using MenuProvider = std::function<std::vector<swaylet_core::MenuEntry>()>;
using MenuHandler = std::function<void(const std::string&)>;

// Runs `then` once from the main loop after the panel has painted its next
// frame, or after `at_most` when none is painted by then (a hidden panel
// paints none); a later call replaces one still waiting.
void after_next_frame(std::chrono::milliseconds at_most, std::function<void()> then);

void set_on_tap(TapCallback callback);
void set_on_placement(PlacementCallback callback);
void set_on_visibility(VisibilityCallback callback);
// Called (with the state released) each time a full-screen window comes to
// or leaves the charm's display.
void set_on_full_screen(FullScreenCallback callback);
// Called (with the state released) each time the charm begins to fade aside
// from the pointer, once STEPPED_ASIDE is set.
void set_on_stepped_aside(SteppedAsideCallback callback);
void set_context_menu(MenuProvider provider, MenuHandler handler);

// For tests and diagnostics: the panel's X window (0 before install),
// whether the frame loop's timer is running (it stops while the charm rests
// with the pointer away), whether the panel is shaped to its drawing (no
// compositing manager), and whether the charm's picture is being drawn.
unsigned long panel_window();
bool frame_timer_running();
bool shaped_to_drawing();
bool picture_pending();
// For tests and benchmarks: the frames the panel has painted so far.
std::uint64_t frames_painted();

}  // namespace swaylet_platform::x11::overlay
