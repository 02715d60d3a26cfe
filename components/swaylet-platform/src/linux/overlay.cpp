#include "swaylet_platform/x11/overlay.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <cairo.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <utility>

#include "swaylet_platform/x11/displays.hpp"
#include "swaylet_platform/x11/menu.hpp"
#include "swaylet_render/raster.hpp"
#include "swaylet_render/scene.hpp"

namespace swaylet_platform::x11::overlay {

namespace {

using swaylet_render::raster::Canvas;
using swaylet_render::raster::Rgba;
using swaylet_render::svg::Bitmap;

constexpr guint kFrameMillis = 16;
// GLib timers have no tolerance to let the system coalesce wake-ups: an idle
// charm's timer waits its tolerance longer instead, which is what coalescing
// allows at most.
constexpr guint kIdleFrameMillis = kFrameMillis + 50;

bool on_main_thread() {
  return static_cast<pid_t>(syscall(SYS_gettid)) == getpid();
}

double monotonic_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The transparent window and what it needs between frames.
class Panel;

struct State {
  HangingCharm charm;
  CharmOverlay core;
  std::unique_ptr<Panel> panel;
  Canvas canvas{1, 1};
  std::optional<Bitmap> artwork;
  double origin_x_pt = 0.0;  // the canvas's top left in desktop points
  double origin_y_pt = 0.0;
  bool full_screen_hidden = false;
};

// Thread-local slots of the main thread. The state is borrowed by one
// operation at a time; callbacks and events live apart from it so they can be
// delivered after the state is released.
struct Slots {
  std::optional<State> overlay;
  bool busy = false;
  TapCallback on_tap;
  PlacementCallback on_placement;
  VisibilityCallback on_visibility;
  MenuProvider menu_provider;
  MenuHandler menu_handler;
  PendingEvents pending;
  guint timer = 0;
  guint timer_interval = 0;
  guint full_screen_watch = 0;
};

thread_local Slots slots;

// Holds the state for the length of one operation.
class Borrow {
 public:
  Borrow() {
    if (!slots.busy && slots.overlay) {
      slots.busy = true;
      state_ = &*slots.overlay;
    }
  }
  ~Borrow() {
    if (state_ != nullptr) {
      slots.busy = false;
    }
  }
  Borrow(const Borrow&) = delete;
  Borrow& operator=(const Borrow&) = delete;
  State* operator->() const { return state_; }
  explicit operator bool() const { return state_ != nullptr; }
  State& operator*() const { return *state_; }

 private:
  State* state_ = nullptr;
};

class Panel final : public OverlayHost {
 public:
  explicit Panel(State& state) : state_(state) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_object_ref_sink(window_);
    GtkWindow* w = GTK_WINDOW(window_);
    gtk_window_set_title(w, "Swaylet charm");
    gtk_window_set_decorated(w, FALSE);
    gtk_widget_set_app_paintable(window_, TRUE);
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window_))) {
      gtk_widget_set_visual(window_, visual);
    }
    // Hints a window manager reads when the window is first mapped.
    gtk_window_set_type_hint(w, GDK_WINDOW_TYPE_HINT_DOCK);
    gtk_window_set_accept_focus(w, FALSE);
    gtk_window_set_focus_on_map(w, FALSE);
    gtk_window_set_skip_taskbar_hint(w, TRUE);
    gtk_window_set_skip_pager_hint(w, TRUE);
    gtk_window_stick(w);
    gtk_window_set_keep_above(w, TRUE);
    gtk_window_set_resizable(w, TRUE);
    gtk_window_set_default_size(w, 10, 10);
    gtk_widget_add_events(window_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
    g_signal_connect(window_, "draw", G_CALLBACK(&Panel::on_draw), this);
    g_signal_connect(window_, "button-press-event", G_CALLBACK(&Panel::on_button), this);
    gtk_widget_realize(window_);
    set_input_empty();
  }

  ~Panel() override {
    gtk_widget_destroy(window_);
    g_object_unref(window_);
  }

  Panel(const Panel&) = delete;
  Panel& operator=(const Panel&) = delete;

  double now() override { return monotonic_seconds(); }

  std::uint32_t local_second_of_day() override {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    // A leap second reads as :60; the hands stay on :59 for it.
    return static_cast<std::uint32_t>((local.tm_hour * 60 + local.tm_min) * 60 +
                                      std::min(local.tm_sec, 59));
  }

  PointerReading pointer() override {
    PointerReading reading;
    GdkDisplay* display = gtk_widget_get_display(window_);
    if (!GDK_IS_X11_DISPLAY(display)) {
      return reading;
    }
    Display* x = gdk_x11_display_get_xdisplay(display);
    Window root_return = 0;
    Window child = 0;
    int root_x = 0;
    int root_y = 0;
    int win_x = 0;
    int win_y = 0;
    unsigned int mask = 0;
    XQueryPointer(x, DefaultRootWindow(x), &root_return, &child, &root_x, &root_y, &win_x, &win_y,
                  &mask);
    reading.x = root_x;
    reading.y = root_y;
    // A click quicker than one frame still counts: a press the panel caught
    // since the last poll reads as held for this one tick.
    reading.left = (mask & Button1Mask) != 0 || std::exchange(left_pressed_, false);
    reading.right = (mask & Button3Mask) != 0 || std::exchange(right_pressed_, false);
    reading.command = (mask & ControlMask) != 0;
    return reading;
  }

  void set_catching(bool catching) override {
    catching_ = catching;
    if (catching) {
      // A sleeping loop does not paint: shape the input now; painting keeps
      // it following the charm afterwards.
      shape_input_from(state_);
    } else {
      set_input_empty();
    }
  }

  static void shape_input_from(State& state);

  void render() override { render_into(state_); }

  void hide_panel() override { gtk_widget_hide(window_); }

  void show() {
    if (!state_.full_screen_hidden) {
      gtk_widget_show(window_);
    }
    gdk_window_raise_if(gtk_widget_get_window(window_));
  }

  void set_full_screen_hidden(bool hidden) {
    if (hidden) {
      gtk_widget_hide(window_);
    } else if (state_.core.visible) {
      gtk_widget_show(window_);
    }
  }

  void set_above(bool above) {
    gtk_window_set_keep_below(GTK_WINDOW(window_), !above);
    gtk_window_set_keep_above(GTK_WINDOW(window_), above);
  }

  // Moves and sizes the window over the canvas and asks for a repaint.
  void present(double x_pt, double y_pt, int width_pt, int height_pt) {
    GtkWindow* w = GTK_WINDOW(window_);
    const int x = static_cast<int>(std::lround(x_pt));
    const int y = static_cast<int>(std::lround(y_pt));
    if (x != x_ || y != y_) {
      gtk_window_move(w, x, y);
      x_ = x;
      y_ = y;
    }
    if (width_pt != width_ || height_pt != height_) {
      gtk_window_resize(w, std::max(width_pt, 1), std::max(height_pt, 1));
      width_ = width_pt;
      height_ = height_pt;
    }
    gtk_widget_queue_draw(window_);
  }

  // The press areas of the pin and the charm, in window points.
  void shape_input(const std::vector<std::array<float, 3>>& discs) {
    if (!catching_) {
      return;
    }
    cairo_region_t* region = cairo_region_create();
    for (const auto& [cx, cy, radius] : discs) {
      if (!std::isfinite(cx) || !std::isfinite(cy) || !(radius > 0.0f)) {
        continue;
      }
      const int top = static_cast<int>(std::floor(cy - radius));
      const int bottom = static_cast<int>(std::ceil(cy + radius));
      for (int row = top; row < bottom; ++row) {
        const float dy = std::fabs(static_cast<float>(row) + 0.5f - cy);
        if (dy > radius) {
          continue;
        }
        const float half = std::sqrt(radius * radius - dy * dy);
        const int left = static_cast<int>(std::floor(cx - half));
        const int right = static_cast<int>(std::ceil(cx + half));
        const cairo_rectangle_int_t rect{left, row, right - left, 1};
        cairo_region_union_rectangle(region, &rect);
      }
    }
    gtk_widget_input_shape_combine_region(window_, region);
    cairo_region_destroy(region);
  }

  Window xid() const {
    GdkWindow* gdk = gtk_widget_get_window(window_);
    return gdk != nullptr && GDK_IS_X11_WINDOW(gdk) ? gdk_x11_window_get_xid(gdk) : 0;
  }

  GtkWidget* widget() const { return window_; }

 private:
  static void gdk_window_raise_if(GdkWindow* window) {
    if (window != nullptr) {
      gdk_window_raise(window);
    }
  }

  void set_input_empty() {
    cairo_region_t* empty = cairo_region_create();
    gtk_widget_input_shape_combine_region(window_, empty);
    cairo_region_destroy(empty);
  }

  static gboolean on_button(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<Panel*>(data);
    if (event->button == 1) {
      self->left_pressed_ = true;
    } else if (event->button == 3) {
      self->right_pressed_ = true;
    }
    return TRUE;
  }

  static gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer data) {
    auto* self = static_cast<Panel*>(data);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    if (!slots.overlay) {
      return TRUE;
    }
    Canvas& canvas = slots.overlay->canvas;
    if (canvas.width() == 0 || canvas.height() == 0) {
      return TRUE;
    }
    // The canvas is premultiplied native-endian ARGB words: cairo's own
    // ARGB32 layout, so it is shown without conversion.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(canvas.pixels().data()), CAIRO_FORMAT_ARGB32,
        static_cast<int>(canvas.width()), static_cast<int>(canvas.height()),
        static_cast<int>(canvas.width()) * 4);
    const double scale = self->state_.core.display.scale;
    cairo_surface_set_device_scale(surface, scale, scale);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    cairo_surface_destroy(surface);
    return TRUE;
  }

  static void render_into(State& state);

  State& state_;
  GtkWidget* window_ = nullptr;
  bool catching_ = false;
  bool left_pressed_ = false;
  bool right_pressed_ = false;
  int x_ = std::numeric_limits<int>::min();
  int y_ = std::numeric_limits<int>::min();
  int width_ = -1;
  int height_ = -1;
};

// Paints the frame and moves the panel over it.
void Panel::render_into(State& state) {
  CharmOverlay& core = state.core;
  const auto snapshot = core.world().state();
  const auto [c, r] = core.charm_circle();
  const Vec2 pin = snapshot.points.front();
  const CharmMeasures& m = core.measures();
  const float s = core.display.scale;

  std::optional<swaylet_render::scene::Glow> glow;
  if (core.glow > 0.0f) {
    glow = swaylet_render::scene::Glow{
        Rgba{255.0f / 255.0f, 233.0f / 255.0f, 176.0f / 255.0f, 0.85f * core.glow}, c,
        r + 34.0f * (0.6f * core.glow + 0.4f)};
  } else if (core.press.pressing() && !core.press.current()->on_pin) {
    glow = swaylet_render::scene::Glow{
        Rgba{255.0f / 255.0f, 241.0f / 255.0f, 168.0f / 255.0f, 0.35f}, c, r + 6.0f};
  }
  const CharmActivity& activity = *state.charm.activity;
  const auto hands = activity.clock_hands(state.panel->local_second_of_day());
  core.drew_clock = hands.has_value();
  core.clock_key = hands ? hands->redraw_key : 0;
  const Bitmap* tap_frame = activity.tap_frame(monotonic_seconds());

  const Vec2 origin{canvas_left(pin.x, m.rope_length, m.charm_size), 0.0f};
  swaylet_render::scene::Scene scene{.world = snapshot};
  scene.origin = origin;
  scene.scale = s;
  scene.hit_discs = {{c.x, c.y, r + 8.0f}, {pin.x, pin.y, 12.0f}};
  scene.rope_color =
      Rgba{m.cord_color[0] / 255.0f, m.cord_color[1] / 255.0f, m.cord_color[2] / 255.0f, 1.0f};
  scene.rope_thickness = m.rope_thickness;
  scene.pin_color = Rgba{92.0f / 255.0f, 70.0f / 255.0f, 41.0f / 255.0f, 1.0f};
  scene.pin_radius = 3.5f;
  scene.glow = glow;
  scene.charm = state.artwork ? &*state.artwork : nullptr;
  scene.charm_radius = r;
  scene.attach = state.charm.attach;
  scene.tap_frame = tap_frame;
  scene.clock = hands;
  scene.sparkles = activity.sparkles();
  swaylet_render::scene::paint(state.canvas, scene);
  state.canvas.apply_opacity(core.user_opacity * core.opacity_now);

  const std::uint32_t w = state.canvas.width();
  const std::uint32_t h = state.canvas.height();
  if (w == 0 || h == 0) {
    return;
  }
  state.origin_x_pt = core.display.origin_x_px / s + origin.x;
  state.origin_y_pt = core.display.origin_y_px / s + origin.y;
  state.panel->present(state.origin_x_pt, state.origin_y_pt, static_cast<int>(std::ceil(w / s)),
                       static_cast<int>(std::ceil(h / s)));
  shape_input_from(state);
}

// Presses count within 8 points of the charm and within 20 of the pin: the
// panel takes exactly those, whatever the opacity of the pixels there.
void Panel::shape_input_from(State& state) {
  const CharmOverlay& core = state.core;
  const auto snapshot = core.world().state();
  const Vec2 pin = snapshot.points.front();
  const float r = core.measures().charm_radius;
  const float left = canvas_left(pin.x, core.measures().rope_length, core.measures().charm_size);
  state.panel->shape_input({{snapshot.center.x - left, snapshot.center.y, r + 8.0f},
                            {pin.x - left, pin.y, 12.0f + 8.0f}});
}

// Resolves the display, anchors the cord, draws the picture and sizes the canvas.
void refresh_visuals(State& state) {
  const auto list = displays::enumerate();
  CharmOverlay& core = state.core;
  const DisplayInfo* d = swaylet_core::display::resolve(list, core.placement);
  if (d == nullptr) {
    return;
  }
  const float scale = static_cast<float>(d->scale);
  core.place_on({d->visible_frame.x, d->visible_frame.y, scale,
                 static_cast<float>(d->visible_frame.width / d->scale)});
  if (core.placement.display) {
    core.placement.display = d->id;
    core.placement.display_name = d->name;
    core.placement.display_size = {swaylet_core::display::whole_pixels(d->frame.width),
                                   swaylet_core::display::whole_pixels(d->frame.height)};
  }
  const CharmMeasures& m = core.measures();
  const std::uint32_t n = canvas_height(m.rope_length, m.charm_size, scale);
  const float target_f = std::round(m.charm_size * scale);
  const std::uint32_t target = target_f >= 4294967295.0f
                                   ? 4294967295u
                                   : static_cast<std::uint32_t>(std::max(target_f, 1.0f));
  state.artwork.reset();
  if (state.charm.picture) {
    auto picture = state.charm.picture(target);
    if (!picture) {
      std::fprintf(stderr, "[swaylet] could not draw %s: %s\n", state.charm.id.c_str(),
                   picture.error().c_str());
    } else {
      state.artwork = std::move(*picture);
    }
  }
  // Frames are cut at the new picture's size; a running animation stops.
  state.charm.activity->prepare_tap_frames(state.artwork ? &*state.artwork : nullptr);
  const std::uint64_t width = std::uint64_t{n} * 2;
  state.canvas = Canvas(static_cast<std::uint32_t>(std::min<std::uint64_t>(width, 0xFFFFFFFFu)), n);
  if (core.visible) {
    state.panel->render();
  }
}

void show_steps(State& state) {
  if (state.core.visible) {
    return;
  }
  state.core.visible = true;
  refresh_visuals(state);
  state.panel->show();
  state.core.show_steps(monotonic_seconds());
}

void dispatch_events() {
  if (auto placement = std::exchange(slots.pending.placement, std::nullopt)) {
    if (auto callback = slots.on_placement) {
      callback(*placement);
    }
  }
  if (auto visibility = std::exchange(slots.pending.visibility, std::nullopt)) {
    if (auto callback = slots.on_visibility) {
      callback(*visibility);
    }
  }
  if (auto tap = std::exchange(slots.pending.tap, std::nullopt)) {
    if (auto callback = slots.on_tap) {
      callback(*tap);
    }
  }
}

void open_requested_menu() {
  const auto request = std::exchange(slots.pending.menu, std::nullopt);
  if (!request || !on_main_thread()) {
    return;
  }
  auto provider = slots.menu_provider;
  auto handler = slots.menu_handler;
  if (!provider || !handler) {
    return;
  }
  const auto entries = provider();
  if (entries.empty()) {
    return;
  }
  const menu::MenuAnchor anchor{.right = {request->right_x, request->right_y},
                                .left = {request->left_x, request->left_y},
                                .open_right = request->open_right};
  if (const auto chosen = menu::show(entries, anchor)) {
    handler(*chosen);
    dispatch_events();
  }
}

gboolean on_frame_timer(gpointer) {
  double tolerance = tick_constants::kToleranceIdle;
  {
    Borrow state;
    if (state && state->core.visible) {
      OverlayFlags flags{STEPPED_ASIDE, HOVER_FADE_SUPPRESSED};
      tolerance = state->core.tick(*state->panel, *state->charm.activity, slots.pending, flags);
    }
  }
  dispatch_events();
  open_requested_menu();
  const guint interval =
      tolerance > tick_constants::kToleranceActive ? kIdleFrameMillis : kFrameMillis;
  if (interval != slots.timer_interval) {
    slots.timer_interval = interval;
    slots.timer = g_timeout_add(interval, &on_frame_timer, nullptr);
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

// Whether the active window is full screen on the panel's monitor.
bool active_window_full_screen(const State& state) {
  GdkDisplay* display = gtk_widget_get_display(state.panel->widget());
  if (!GDK_IS_X11_DISPLAY(display)) {
    return false;
  }
  Display* x = gdk_x11_display_get_xdisplay(display);
  const Atom active_atom = XInternAtom(x, "_NET_ACTIVE_WINDOW", True);
  const Atom state_atom = XInternAtom(x, "_NET_WM_STATE", True);
  const Atom full_atom = XInternAtom(x, "_NET_WM_STATE_FULLSCREEN", True);
  if (active_atom == None || state_atom == None || full_atom == None) {
    return false;
  }
  gdk_x11_display_error_trap_push(display);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  Window active = 0;
  if (XGetWindowProperty(x, DefaultRootWindow(x), active_atom, 0, 1, False, XA_WINDOW, &type,
                         &format, &count, &after, &data) == Success &&
      data != nullptr && count == 1 && format == 32) {
    active = *reinterpret_cast<Window*>(data);
  }
  if (data != nullptr) {
    XFree(data);
    data = nullptr;
  }
  bool full = false;
  if (active != 0 && active != state.panel->xid()) {
    if (XGetWindowProperty(x, active, state_atom, 0, 64, False, XA_ATOM, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr && format == 32) {
      const auto* atoms = reinterpret_cast<Atom*>(data);
      full = std::find(atoms, atoms + count, full_atom) != atoms + count;
    }
    if (data != nullptr) {
      XFree(data);
    }
    if (full) {
      // Only a full-screen window on the charm's own display hides it.
      XWindowAttributes attributes{};
      Window child = 0;
      int ax = 0;
      int ay = 0;
      if (XGetWindowAttributes(x, active, &attributes) != 0 &&
          XTranslateCoordinates(x, active, DefaultRootWindow(x), 0, 0, &ax, &ay, &child) != 0) {
        const double cx = ax + attributes.width / 2.0;
        const double cy = ay + attributes.height / 2.0;
        const auto& d = state.core.display;
        const double left = d.origin_x_px;
        const double right = left + static_cast<double>(d.width) * d.scale;
        full = cx >= left && cx < right && cy >= d.origin_y_px;
      }
    }
  }
  gdk_x11_display_error_trap_pop_ignored(display);
  return full;
}

gboolean on_full_screen_watch(gpointer) {
  Borrow state;
  if (!state) {
    return G_SOURCE_CONTINUE;
  }
  const auto& p = state->core.preferences;
  const bool hide = p.always_on_top && p.hide_in_full_screen && active_window_full_screen(*state);
  if (hide != state->full_screen_hidden) {
    state->full_screen_hidden = hide;
    state->panel->set_full_screen_hidden(hide);
  }
  return G_SOURCE_CONTINUE;
}

bool system_reduces_motion() {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) {
    return false;
  }
  gboolean animations = TRUE;
  g_object_get(settings, "gtk-enable-animations", &animations, nullptr);
  return !animations;
}

}  // namespace

std::expected<void, OverlayError> install_hanging(bool debug_physics, HangingCharm charm,
                                                  Placement placement) {
  if (!on_main_thread()) {
    return std::unexpected(OverlayError{"the overlay must be created on the main thread"});
  }
  if (slots.busy) {
    return std::unexpected(OverlayError{"the overlay is busy"});
  }
  slots.overlay.reset();
  const double now = monotonic_seconds();
  auto world = std::move(charm.world);
  const CharmMeasures measures = charm.measures;
  slots.overlay.emplace(State{
      .charm = std::move(charm),
      .core = CharmOverlay(std::move(world), measures, std::move(placement), now, debug_physics),
      .panel = nullptr,
      .canvas = Canvas(1, 1),
      .artwork = std::nullopt,
  });
  State& state = *slots.overlay;
  // The charm's world moved into the core; keep the charm's copy from being used.
  state.panel = std::make_unique<Panel>(state);
  state.core.apply_motion_to_world();
  {
    Borrow borrow;
    refresh_visuals(state);
    show_steps(state);
  }
  if (slots.timer == 0) {
    slots.timer_interval = kFrameMillis;
    slots.timer = g_timeout_add(kFrameMillis, &on_frame_timer, nullptr);
  }
  if (slots.full_screen_watch == 0) {
    slots.full_screen_watch = g_timeout_add_seconds(1, &on_full_screen_watch, nullptr);
  }
  return {};
}

void replace_hanging(HangingCharm charm) {
  Borrow state;
  if (!state) {
    return;
  }
  auto world = std::move(charm.world);
  const CharmMeasures measures = charm.measures;
  state->charm.activity->drop_ritual();
  state->charm.activity->clear_sparkles();
  state->charm.activity->stop_sound();
  state->charm = std::move(charm);
  state->core.replace_world(std::move(world), measures);
  state->core.glow = 0.0f;
  refresh_visuals(*state);
  state->core.nudge();
  state->core.wake_loop(monotonic_seconds());
}

void set_display(std::optional<std::string> display_id) {
  {
    Borrow state;
    if (state) {
      auto& placement = state->core.placement;
      placement.display = std::move(display_id);
      if (!placement.display) {
        placement.display_name.reset();
        placement.display_size.reset();
      }
      refresh_visuals(*state);
      if (state->core.visible && !state->core.motion.reduced) {
        state->core.nudge();
        state->core.wake_loop(monotonic_seconds());
      }
      slots.pending.placement = state->core.placement;
    }
  }
  dispatch_events();
}

std::optional<std::string> current_display() {
  Borrow state;
  return state ? state->core.placement.display : std::nullopt;
}

std::vector<DisplayInfo> displays() {
  return on_main_thread() ? displays::enumerate() : std::vector<DisplayInfo>{};
}

void set_preferences(const swaylet_core::settings::Preferences& preferences) {
  Borrow state;
  if (!state) {
    return;
  }
  state->core.apply_preferences(preferences, system_reduces_motion(), *state->charm.activity);
  state->panel->set_above(state->core.preferences.always_on_top);
  // Nothing on X11 keeps a window out of screen captures: "hideFromCapture" has no effect here.
}

bool is_visible() {
  Borrow state;
  return state && state->core.visible;
}

bool is_held() {
  if (slots.busy) {
    return true;
  }
  Borrow state;
  return state && state->core.held();
}

bool is_hidden_for_full_screen() {
  Borrow state;
  return state && state->full_screen_hidden;
}

void perform_ritual() {
  Borrow state;
  if (state && state->core.visible) {
    state->core.poke(monotonic_seconds(), *state->charm.activity);
  }
}

void bless() {
  {
    Borrow state;
    if (state) {
      const bool was_shown = state->core.visible;
      if (!was_shown) {
        show_steps(*state);
      }
      state->core.tug();
      const double now = monotonic_seconds();
      state->core.poke(now, *state->charm.activity);
      if (!was_shown) {
        state->core.hide_at =
            now + state->charm.activity->performance_length() + tick_constants::kAutoHideGrace;
      }
    }
  }
  dispatch_events();
}

void set_visible(bool visible) {
  Borrow state;
  if (!state) {
    return;
  }
  state->core.hide_at.reset();
  if (visible) {
    show_steps(*state);
  } else {
    state->core.hide_steps(*state->panel, *state->charm.activity);
  }
}

void clear_auto_hide() {
  Borrow state;
  if (state) {
    state->core.hide_at.reset();
  }
}

std::optional<std::string> current_charm_id() {
  Borrow state;
  return state ? std::optional<std::string>(state->charm.id) : std::nullopt;
}

void set_opacity(float opacity) {
  Borrow state;
  if (!state) {
    return;
  }
  state->core.user_opacity = opacity;
  if (state->core.visible) {
    state->panel->render();
  }
}

void render_frame() {
  Borrow state;
  if (state) {
    state->panel->render();
  }
}

void set_on_tap(TapCallback callback) {
  slots.on_tap = std::move(callback);
}
void set_on_placement(PlacementCallback callback) {
  slots.on_placement = std::move(callback);
}
void set_on_visibility(VisibilityCallback callback) {
  slots.on_visibility = std::move(callback);
}
void set_context_menu(MenuProvider provider, MenuHandler handler) {
  slots.menu_provider = std::move(provider);
  slots.menu_handler = std::move(handler);
}

unsigned long panel_window() {
  return slots.overlay && slots.overlay->panel ? slots.overlay->panel->xid() : 0;
}

}  // namespace swaylet_platform::x11::overlay
