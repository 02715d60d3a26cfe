#include "swaylet_platform/x11/overlay.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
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
#include <string_view>
#include <utility>

#include "swaylet_platform/heard_left_button.hpp"
#include "swaylet_platform/x11/displays.hpp"
#include "swaylet_platform/x11/full_screen.hpp"
#include "swaylet_platform/x11/menu.hpp"
#include "swaylet_platform/x11/picture_drawer.hpp"
#include "swaylet_platform/x11/root_watch.hpp"
#include "swaylet_platform/x11/window_property.hpp"
#include "swaylet_render/raster.hpp"
#include "swaylet_render/scene.hpp"

namespace swaylet_platform::x11::overlay {

namespace {

using swaylet_render::raster::Canvas;
using swaylet_render::raster::Rgba;
using swaylet_render::svg::Bitmap;

// The usual frame gap; a charm that only swings, with nobody near, is
// painted as often as it moves about a pixel (CharmOverlay::frame_gap).
constexpr guint kFrameMillis = 16;
// A charm at rest with the pointer away needs no frames: the timer stops,
// and the pointer coming near, a gust, the clock's next minute or an
// operation start it again. A moving pointer is looked at no more often than
// this while the charm rests, and this often where the server cannot tell
// of pointer moves at all.
constexpr double kRestingPointerGap = 0.066;
// Painted pixels at least this opaque make the panel's shape without a
// compositing manager: fainter ones (the hit discs, soft edges) would show as
// dark fringes over the desktop.
constexpr std::uint32_t kShapeAlpha = 0x80;
// In a Wayland session, how long the last pointer event over the discs
// stands for where the pointer is, with no button held.
constexpr double kPointerNewsLasts = 1.0;
// In a Wayland session, how often and how many times the panel paints again
// after it is mapped.
constexpr guint kRepaintAfterMapMillis = 400;
constexpr int kRepaintsAfterMap = 4;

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
  bool full_screen_active = false;  // as the full-screen watch last saw it
  // Which hanging charm this is (each one hung gets a number of its own),
  // and which charm and size the picture is, or is being drawn, for.
  std::uint64_t charm_number = 0;
  std::uint64_t picture_charm = 0;
  std::uint32_t picture_size = 0;
  // The drawing awaited (0: none); only its answer is taken.
  std::uint64_t picture_request = 0;
  // No picture to show until the first one comes: the panel stays unmapped.
  bool awaiting_picture = false;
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
  FullScreenCallback on_full_screen;
  SteppedAsideCallback on_stepped_aside;
  MenuProvider menu_provider;
  MenuHandler menu_handler;
  PendingEvents pending;
  guint timer = 0;         // the frame timer, while it runs
  guint timer_millis = 0;  // and its gap
  // The pointer moved or a button changed since the panel last asked the
  // server where the pointer is.
  bool pointer_moved = true;
  guint wake = 0;           // a one-shot wake while the frame timer rests
  guint pointer_check = 0;  // a one-shot look at a moving pointer while resting
  double last_tick_at = 0.0;
  std::unique_ptr<root_watch::RootWatch> watch;
  std::uint64_t frames_painted = 0;
  // Waits for the panel's next painted frame, or for its time-out.
  std::function<void()> after_frame;
  guint after_frame_timeout = 0;
  // Numbers of hung charms and of picture requests.
  std::uint64_t last_number = 0;
  std::unique_ptr<picture_drawer::PictureDrawer> drawer;
};

thread_local Slots slots;

void start_frame_timer();
gboolean run_after_frame(gpointer);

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
    // Override-redirect: no window manager frames it, so its input shape is
    // the only thing that decides which clicks it takes; it is on every
    // workspace, on no taskbar or pager, and never focused.
    window_ = gtk_window_new(GTK_WINDOW_POPUP);
    g_object_ref_sink(window_);
    GtkWindow* w = GTK_WINDOW(window_);
    gtk_window_set_title(w, "Swaylet charm");
    gtk_window_set_decorated(w, FALSE);
    gtk_window_set_accept_focus(w, FALSE);
    gtk_widget_set_app_paintable(window_, TRUE);
    GdkScreen* screen = gtk_widget_get_screen(window_);
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) {
      gtk_widget_set_visual(window_, visual);
    }
    composited_ = gdk_screen_is_composited(screen) != FALSE;
    g_signal_connect(screen, "composited-changed", G_CALLBACK(&Panel::on_composited_changed), this);
    gtk_window_set_resizable(w, TRUE);
    gtk_window_set_default_size(w, 10, 10);
    gtk_widget_add_events(window_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                       GDK_POINTER_MOTION_MASK | GDK_ENTER_NOTIFY_MASK |
                                       GDK_LEAVE_NOTIFY_MASK);
    g_signal_connect(window_, "draw", G_CALLBACK(&Panel::on_draw), this);
    g_signal_connect(window_, "button-press-event", G_CALLBACK(&Panel::on_button), this);
    g_signal_connect(window_, "button-release-event", G_CALLBACK(&Panel::on_button), this);
    g_signal_connect(window_, "motion-notify-event", G_CALLBACK(&Panel::on_motion), this);
    g_signal_connect(window_, "enter-notify-event", G_CALLBACK(&Panel::on_crossing), this);
    g_signal_connect(window_, "leave-notify-event", G_CALLBACK(&Panel::on_crossing), this);
    gtk_widget_realize(window_);
    xwayland_ = server_is_xwayland(gtk_widget_get_display(window_));
    set_input_empty();
  }

  ~Panel() override {
    if (repaint_after_map_ != 0) {
      g_source_remove(repaint_after_map_);
    }
    g_signal_handlers_disconnect_by_data(gtk_widget_get_screen(window_), this);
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
    if (xwayland_) {
      return pointer_from_events();
    }
    // Asking the server is a round trip that blocks the frame: while the
    // pointer is far from the charm and the root watch tells of every move
    // and button, a pointer that has not moved is where it was.
    const bool still =
        last_reading_ && !slots.pointer_moved && slots.watch && slots.watch->has_raw_pointer() &&
        !(state_.core.hover_distance <= tick_constants::kNearCursor) && !last_reading_->left &&
        !last_reading_->right && !left_.unread() && !right_pressed_;
    if (still) {
      return *last_reading_;
    }
    slots.pointer_moved = false;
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
    // A click quicker than one frame still counts: the presses and releases
    // the panel caught since the last poll are read in turn.
    const auto left = left_.read((mask & Button1Mask) != 0);
    reading.left = left.down;
    reading.right = (mask & Button3Mask) != 0 || std::exchange(right_pressed_, false);
    reading.command = (mask & ControlMask) != 0;
    last_reading_ = reading;
    reading.left_release = left.release;
    return reading;
  }

  void set_catching(bool catching) override {
    catching_ = catching;
    // In a Wayland session the discs keep the pointer always: their events
    // are the only news of it.
    if (catching || xwayland_) {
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
    if (!state_.full_screen_hidden && !state_.awaiting_picture) {
      map();
    }
    restack();
  }

  void set_full_screen_hidden(bool hidden) {
    if (hidden) {
      gtk_widget_hide(window_);
    } else if (state_.core.visible && !state_.awaiting_picture) {
      map();
      restack();
    }
  }

  void set_above(bool above) {
    if (above != above_) {
      above_ = above;
      restack();
    }
  }

  // Above every managed window, or just above the desktop ("desktop only").
  void restack() {
    GdkWindow* gdk = gtk_widget_get_window(window_);
    if (gdk == nullptr || !gtk_widget_get_visible(window_)) {
      return;
    }
    if (above_) {
      gdk_window_raise(gdk);
    } else {
      gdk_window_lower(gdk);
      stack_above_desktop();
    }
  }

  bool shaped() const { return shape_.has_value(); }

  // The menu took the button's release.
  void forget_buttons() {
    left_down_ = false;
    right_down_ = false;
    right_pressed_ = false;
    left_.forget();
  }
  bool xwayland() const { return xwayland_; }

  // Without a compositing manager the panel takes the shape of the painted
  // pixels: the desktop shows around the charm instead of black.
  void shape_to(const Canvas& canvas, float scale) {
    GdkWindow* gdk = gtk_widget_get_window(window_);
    if (gdk == nullptr) {
      return;
    }
    if (composited_) {
      if (shape_) {
        gdk_window_shape_combine_region(gdk, nullptr, 0, 0);
        shape_.reset();
      }
      return;
    }
    std::vector<cairo_rectangle_int_t> rects;
    const std::uint32_t w = canvas.width();
    const auto pixels = canvas.pixels();
    const double s = scale > 0.0f ? scale : 1.0f;
    // Outside the drawn box every pixel is clear.
    const auto box = canvas.drawn_box().value_or(Canvas::Box{1, 1, 0, 0});
    for (std::uint32_t y = box.top; y <= box.bottom; ++y) {
      const std::uint32_t* row = pixels.data() + static_cast<std::size_t>(y) * w;
      const std::uint32_t end = box.right + 1;
      std::uint32_t x = box.left;
      while (x < end) {
        if ((row[x] >> 24) < kShapeAlpha) {
          ++x;
          continue;
        }
        const std::uint32_t start = x;
        while (x < end && (row[x] >> 24) >= kShapeAlpha) {
          ++x;
        }
        const int left = static_cast<int>(std::floor(start / s));
        const int top = static_cast<int>(std::floor(y / s));
        const int right = static_cast<int>(std::ceil(x / s));
        const int bottom = static_cast<int>(std::ceil((y + 1) / s));
        rects.push_back({left, top, std::max(right - left, 1), std::max(bottom - top, 1)});
      }
    }
    const bool same =
        shape_ && rects.size() == shape_->size() &&
        std::equal(rects.begin(), rects.end(), shape_->begin(), [](const auto& a, const auto& b) {
          return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
        });
    if (same) {
      return;
    }
    cairo_region_t* region =
        cairo_region_create_rectangles(rects.data(), static_cast<int>(rects.size()));
    gdk_window_shape_combine_region(gdk, region, 0, 0);
    cairo_region_destroy(region);
    shape_ = std::move(rects);
  }

  // Moves and sizes the window over the canvas and asks for a repaint of
  // what changed: what was drawn before and what is drawn now.
  void present(double x_pt, double y_pt, int width_pt, int height_pt,
               std::optional<Canvas::Box> drawn, float scale) {
    GtkWindow* w = GTK_WINDOW(window_);
    const int x = static_cast<int>(std::lround(x_pt));
    const int y = static_cast<int>(std::lround(y_pt));
    // A Wayland compositor's X window manager may leave a moved or resized
    // override-redirect window where it was mapped (weston shows it nowhere):
    // there the panel changes its box only while unmapped.
    const bool remap = xwayland_ && gtk_widget_get_visible(window_) &&
                       (x != x_ || y != y_ || width_pt != width_ || height_pt != height_);
    if (remap) {
      gtk_widget_hide(window_);
    }
    bool whole = false;
    if (x != x_ || y != y_) {
      gtk_window_move(w, x, y);
      x_ = x;
      y_ = y;
      whole = true;
    }
    if (width_pt != width_ || height_pt != height_) {
      gtk_window_resize(w, std::max(width_pt, 1), std::max(height_pt, 1));
      width_ = width_pt;
      height_ = height_pt;
      whole = true;
    }
    if (remap) {
      map();
      restack();
    }
    std::optional<Canvas::Box> damage = shown_;
    if (drawn) {
      damage = damage ? Canvas::Box{std::min(damage->left, drawn->left),
                                    std::min(damage->top, drawn->top),
                                    std::max(damage->right, drawn->right),
                                    std::max(damage->bottom, drawn->bottom)}
                      : *drawn;
    }
    shown_ = drawn;
    if (whole) {
      whole_pending_ = true;
      gtk_widget_queue_draw(window_);
    } else if (damage) {
      const double s = scale > 0.0f ? scale : 1.0f;
      const int left = static_cast<int>(std::floor(damage->left / s));
      const int top = static_cast<int>(std::floor(damage->top / s));
      const int right = static_cast<int>(std::ceil((damage->right + 1.0) / s));
      const int bottom = static_cast<int>(std::ceil((damage->bottom + 1.0) / s));
      const cairo_rectangle_int_t area{left, top, right - left, bottom - top};
      if (!paint_now(area)) {
        gtk_widget_queue_draw_area(window_, area.x, area.y, area.width, area.height);
      }
    }
  }

  // The press areas of the pin and the charm, in window points.
  void shape_input(const std::vector<std::array<float, 3>>& discs) {
    if (!catching_ && !xwayland_) {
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
  // XWayland names its outputs "XWAYLAND0" and up (its own extension of
  // that name came later than many systems' XWayland).
  static bool server_is_xwayland(GdkDisplay* display) {
    if (!GDK_IS_X11_DISPLAY(display)) {
      return false;
    }
    int opcode = 0;
    int event = 0;
    int error = 0;
    if (XQueryExtension(gdk_x11_display_get_xdisplay(display), "XWAYLAND", &opcode, &event,
                        &error) != False) {
      return true;
    }
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
      GdkMonitor* monitor = gdk_display_get_monitor(display, i);
      const char* model = monitor != nullptr ? gdk_monitor_get_model(monitor) : nullptr;
      if (model != nullptr && std::string_view(model).starts_with("XWAYLAND")) {
        return true;
      }
    }
    return false;
  }

  // A desktop window (a file manager's icons) stays below the charm in
  // "desktop only": the charm goes just above the topmost one.
  // Whether there was a desktop window to stack above.
  bool stack_above_desktop() {
    GdkDisplay* display = gtk_widget_get_display(window_);
    if (!GDK_IS_X11_DISPLAY(display)) {
      return false;
    }
    Display* x = gdk_x11_display_get_xdisplay(display);
    const Window root = DefaultRootWindow(x);
    const Atom list_atom = XInternAtom(x, "_NET_CLIENT_LIST", True);
    const Atom type_atom = XInternAtom(x, "_NET_WM_WINDOW_TYPE", True);
    const Atom desktop_atom = XInternAtom(x, "_NET_WM_WINDOW_TYPE_DESKTOP", True);
    if (list_atom == None || type_atom == None || desktop_atom == None) {
      return false;
    }
    bool found = false;
    gdk_x11_display_error_trap_push(display);
    const auto clients = window_property::read_list(x, root, list_atom, XA_WINDOW, 4096);
    for (const Window client : clients) {
      const auto types = window_property::read_list(x, client, type_atom, XA_ATOM, 16);
      const bool desktop = std::find(types.begin(), types.end(), desktop_atom) != types.end();
      if (!desktop) {
        continue;
      }
      // The window manager's frame around it is what stands among the root's children.
      Window top = client;
      for (int depth = 0; depth < 8; ++depth) {
        Window root_return = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int n = 0;
        if (XQueryTree(x, top, &root_return, &parent, &children, &n) == 0) {
          break;
        }
        if (children != nullptr) {
          XFree(children);
        }
        if (parent == root || parent == 0) {
          break;
        }
        top = parent;
      }
      XWindowChanges changes{};
      changes.sibling = top;
      changes.stack_mode = Above;
      XConfigureWindow(x, xid(), CWSibling | CWStackMode, &changes);
      found = true;
    }
    gdk_x11_display_error_trap_pop_ignored(display);
    return found;
  }

  void map() {
    gtk_widget_show(window_);
    // A Wayland compositor may take the window's first picture before its
    // X window manager has placed the window, and shows it only at the
    // next picture: a resting charm paints no other, so one follows.
    if (xwayland_) {
      repaints_after_map_ = 0;
      if (repaint_after_map_ == 0) {
        repaint_after_map_ = g_timeout_add(
            kRepaintAfterMapMillis,
            +[](gpointer data) -> gboolean {
              auto* self = static_cast<Panel*>(data);
              gtk_widget_queue_draw(self->window_);
              // A busy compositor may still be placing it: a few, spaced out.
              if (++self->repaints_after_map_ < kRepaintsAfterMap) {
                return G_SOURCE_CONTINUE;
              }
              self->repaint_after_map_ = 0;
              return G_SOURCE_REMOVE;
            },
            this);
      }
    }
  }

  void set_input_empty() {
    if (xwayland_) {
      return;  // the discs follow at the first painted frame
    }
    cairo_region_t* empty = cairo_region_create();
    gtk_widget_input_shape_combine_region(window_, empty);
    cairo_region_destroy(empty);
  }

  // In a Wayland session: the pointer as the discs' events last told it;
  // away (not a number) once it has left them with no button held, or when
  // they have told nothing for a while (XWayland does not always say that the
  // pointer left for a native window). A press tells where it is afresh.
  PointerReading pointer_from_events() {
    PointerReading reading;
    const bool held = left_down_ || right_down_;
    const bool stale = !held && monotonic_seconds() - pointer_seen_at_ > kPointerNewsLasts;
    reading.x = stale ? std::numeric_limits<double>::quiet_NaN() : pointer_x_;
    reading.y = stale ? std::numeric_limits<double>::quiet_NaN() : pointer_y_;
    const auto left = left_.read(left_down_);
    reading.left = left.down;
    reading.right = right_down_ || std::exchange(right_pressed_, false);
    reading.command = control_;
    reading.left_release = left.release;
    return reading;
  }

  // A motion or crossing tells which buttons are down: a release that went
  // elsewhere (to a menu's grab, or to a native window in a Wayland
  // session) must not leave the charm held.
  void buttons_from(guint state) {
    left_down_ = (state & GDK_BUTTON1_MASK) != 0;
    right_down_ = (state & GDK_BUTTON3_MASK) != 0;
  }

  void saw_pointer(double x, double y, guint modifiers) {
    slots.pointer_moved = true;
    pointer_x_ = x;
    pointer_y_ = y;
    pointer_seen_at_ = monotonic_seconds();
    control_ = (modifiers & GDK_CONTROL_MASK) != 0;
    start_frame_timer();
  }

  // The events' places are in the window's points; the release's distance is
  // given in desktop pixels, as the pointer's readings are.
  void heard_left(const GdkEventButton& event, bool down) {
    const auto time = static_cast<std::uint32_t>(event.time);
    if (down) {
      left_.pressed(time, event.x_root, event.y_root);
      return;
    }
    GdkWindow* gdk = gtk_widget_get_window(window_);
    const double scale = gdk != nullptr ? gdk_window_get_scale_factor(gdk) : 1.0;
    left_.released(time, event.x_root, event.y_root, scale);
  }

  static gboolean on_button(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<Panel*>(data);
    // GTK follows the second (third) press of a double (triple) click with
    // an event of its own; the press itself came just before it, and the
    // button is still down.
    if (event->type == GDK_2BUTTON_PRESS || event->type == GDK_3BUTTON_PRESS) {
      return TRUE;
    }
    const bool down = event->type == GDK_BUTTON_PRESS;
    if (event->button == 1) {
      self->left_down_ = down;
      if (down || event->type == GDK_BUTTON_RELEASE) {
        self->heard_left(*event, down);
      }
    } else if (event->button == 3) {
      self->right_pressed_ = self->right_pressed_ || down;
      self->right_down_ = down;
    }
    self->saw_pointer(event->x_root, event->y_root, event->state);
    return TRUE;
  }

  static gboolean on_motion(GtkWidget*, GdkEventMotion* event, gpointer data) {
    auto* self = static_cast<Panel*>(data);
    self->buttons_from(event->state);
    self->saw_pointer(event->x_root, event->y_root, event->state);
    return FALSE;
  }

  static gboolean on_crossing(GtkWidget*, GdkEventCrossing* event, gpointer data) {
    auto* self = static_cast<Panel*>(data);
    self->buttons_from(event->state);
    if (event->type == GDK_LEAVE_NOTIFY && !self->left_down_ && !self->right_down_) {
      self->pointer_x_ = std::numeric_limits<double>::quiet_NaN();
      self->pointer_y_ = std::numeric_limits<double>::quiet_NaN();
      start_frame_timer();
    } else {
      self->saw_pointer(event->x_root, event->y_root, event->state);
    }
    return FALSE;
  }

  static void on_composited_changed(GdkScreen* screen, gpointer data);

  // Paints what changed at once, outside GTK's frame cycle: a frame of the
  // swing costs one wake-up of the loop, not a second one for GTK's paint.
  // False while GTK has a whole repaint to do (the panel moved or changed its
  // size), or when the panel is not on the screen.
  bool paint_now(const cairo_rectangle_int_t& area) {
    GdkWindow* gdk = gtk_widget_get_window(window_);
    if (whole_pending_ || gdk == nullptr || gdk_window_is_viewable(gdk) == FALSE) {
      return false;
    }
    cairo_region_t* region = cairo_region_create_rectangle(&area);
    GdkDrawingContext* context = gdk_window_begin_draw_frame(gdk, region);
    paint(gdk_drawing_context_get_cairo_context(context));
    gdk_window_end_draw_frame(gdk, context);
    cairo_region_destroy(region);
    gdk_display_flush(gtk_widget_get_display(window_));
    return true;
  }

  static gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer data) {
    auto* self = static_cast<Panel*>(data);
    self->whole_pending_ = false;
    self->paint(cr);
    return TRUE;
  }

  // The canvas, over a clear ground.
  void paint(cairo_t* cr) {
    ++slots.frames_painted;
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    if (!slots.overlay) {
      return;
    }
    Canvas& canvas = slots.overlay->canvas;
    if (canvas.width() == 0 || canvas.height() == 0) {
      return;
    }
    // The canvas is premultiplied native-endian ARGB words: cairo's own
    // ARGB32 layout, so it is shown without conversion.
    // Read only: cairo's source surface. The canvas's writable pixels would
    // count as drawn all over.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(
            const_cast<std::uint32_t*>(std::as_const(canvas).pixels().data())),
        CAIRO_FORMAT_ARGB32, static_cast<int>(canvas.width()), static_cast<int>(canvas.height()),
        static_cast<int>(canvas.width()) * 4);
    const double scale = state_.core.display.scale;
    cairo_surface_set_device_scale(surface, scale, scale);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    cairo_surface_destroy(surface);
    if (slots.after_frame) {
      // The frame goes to the X server when the paint this is part of ends:
      // what waits for it runs after that, from the loop.
      g_idle_add(&run_after_frame, nullptr);
    }
  }

  static void render_into(State& state);

  State& state_;
  GtkWidget* window_ = nullptr;
  bool catching_ = false;
  bool above_ = true;
  bool composited_ = true;
  bool xwayland_ = false;
  bool whole_pending_ = false;  // GTK is to repaint the whole panel
  guint repaint_after_map_ = 0;
  int repaints_after_map_ = 0;
  // The bounding shape last set; none while the panel has none.
  std::optional<std::vector<cairo_rectangle_int_t>> shape_;
  bool right_pressed_ = false;
  HeardLeftButton left_;
  std::optional<PointerReading> last_reading_;  // the server's last answer
  bool left_down_ = false;
  bool right_down_ = false;
  bool control_ = false;
  double pointer_x_ = std::numeric_limits<double>::quiet_NaN();
  double pointer_y_ = std::numeric_limits<double>::quiet_NaN();
  double pointer_seen_at_ = 0.0;
  int x_ = std::numeric_limits<int>::min();
  int y_ = std::numeric_limits<int>::min();
  int width_ = -1;
  int height_ = -1;
  std::optional<Canvas::Box> shown_;  // the drawn box of the frame on the screen
};

gboolean run_after_frame(gpointer) {
  if (slots.after_frame_timeout != 0) {
    g_source_remove(std::exchange(slots.after_frame_timeout, 0));
  }
  if (auto then = std::exchange(slots.after_frame, nullptr)) {
    gdk_display_flush(gdk_display_get_default());
    then();
  }
  return G_SOURCE_REMOVE;
}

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

  const Vec2 origin{canvas_band(m, core.display).left(pin.x), 0.0f};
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
                       static_cast<int>(std::ceil(h / s)), state.canvas.drawn_box(), s);
  state.panel->shape_to(state.canvas, s);
  shape_input_from(state);
}

void Panel::on_composited_changed(GdkScreen* screen, gpointer data) {
  auto* self = static_cast<Panel*>(data);
  self->composited_ = gdk_screen_is_composited(screen) != FALSE;
  // A hidden panel gets its shape at its next painted frame.
  Borrow state;
  if (state && state->core.visible) {
    state->panel->render();
  }
}

// Presses count within 8 points of the charm and within 20 of the pin: the
// panel takes exactly those, whatever the opacity of the pixels there.
void Panel::shape_input_from(State& state) {
  const CharmOverlay& core = state.core;
  const auto snapshot = core.world().state();
  const Vec2 pin = snapshot.points.front();
  const float r = core.measures().charm_radius;
  const float left = canvas_band(core.measures(), core.display).left(pin.x);
  state.panel->shape_input({{snapshot.center.x - left, snapshot.center.y, r + 8.0f},
                            {pin.x - left, pin.y, 12.0f + 8.0f}});
}

// The picture that came (or its error), and tap frames cut at its size (a
// running animation stops); a charm that waited for it shows.
void take_picture(State& state, PictureResult picture) {
  state.picture_request = 0;
  state.artwork.reset();
  if (!picture) {
    std::fprintf(stderr, "[swaylet] could not draw %s: %s\n", state.charm.id.c_str(),
                 picture.error().c_str());
  } else {
    state.artwork = std::move(*picture);
  }
  state.charm.activity->prepare_tap_frames(state.artwork ? &*state.artwork : nullptr);
  if (std::exchange(state.awaiting_picture, false) && state.core.visible) {
    state.panel->show();
  }
}

// A drawing came back on the main loop: taken if it is still the one awaited.
void picture_drawn(std::uint64_t request, PictureResult picture) {
  if (slots.busy) {
    // An operation holds the state further up: after it.
    picture_drawer::post_to_main_loop([request, picture = std::move(picture)]() mutable {
      picture_drawn(request, std::move(picture));
    });
    return;
  }
  {
    Borrow state;
    if (!state || state->picture_request != request) {
      return;
    }
    take_picture(*state, std::move(picture));
    if (state->core.visible) {
      state->panel->render();
    }
  }
  start_frame_timer();
}

// The charm's picture at `size` pixels, unless it is there or being drawn:
// at once when it is known without drawing, else from the drawing thread.
// Meanwhile the previous picture stays, or the charm waits out of sight.
void ask_for_picture(State& state, std::uint32_t size) {
  if (state.picture_charm == state.charm_number && state.picture_size == size) {
    return;
  }
  state.picture_charm = state.charm_number;
  state.picture_size = size;
  state.picture_request = 0;
  if (slots.drawer) {
    slots.drawer->cancel();  // another picture is wanted now
  }
  const CharmPicture& picture = state.charm.picture;
  if (!picture.draw) {
    state.artwork.reset();
    state.charm.activity->prepare_tap_frames(nullptr);
    if (std::exchange(state.awaiting_picture, false) && state.core.visible) {
      state.panel->show();
    }
    return;
  }
  if (picture.known) {
    if (auto known = picture.known(size)) {
      take_picture(state, std::move(*known));
      return;
    }
  }
  const std::uint64_t request = ++slots.last_number;
  state.picture_request = request;
  state.awaiting_picture = !state.artwork;
  // The new charm's frames wait for its own picture.
  state.charm.activity->prepare_tap_frames(nullptr);
  if (!slots.drawer) {
    slots.drawer = std::make_unique<picture_drawer::PictureDrawer>();
  }
  const bool asked =
      slots.drawer->request([draw = picture.draw, size, request](std::stop_token stop) {
        auto drawn = draw(size, std::move(stop));
        return std::function<void()>([request, drawn = std::move(drawn)]() mutable {
          picture_drawn(request, std::move(drawn));
        });
      });
  if (!asked) {
    take_picture(state, std::unexpected(std::string("no thread to draw it")));
  }
}

// Resolves the display, anchors the cord, sizes the canvas and asks for the picture.
void refresh_visuals(State& state) {
  const auto list = displays::enumerate();
  CharmOverlay& core = state.core;
  const DisplayInfo* d = swaylet_core::display::resolve(list, core.placement);
  if (d == nullptr) {
    return;
  }
  const float scale = static_cast<float>(d->scale);
  core.place_on({d->visible_frame.x, d->visible_frame.y, scale,
                 static_cast<float>(d->visible_frame.width / d->scale),
                 static_cast<float>(d->visible_frame.height / d->scale)});
  if (core.placement.display) {
    core.placement.display = d->id;
    core.placement.display_name = d->name;
    core.placement.display_size = {swaylet_core::display::whole_pixels(d->frame.width),
                                   swaylet_core::display::whole_pixels(d->frame.height)};
  }
  const CharmMeasures& m = core.measures();
  const CanvasBand band = canvas_band(m, core.display);
  const float target_f = std::round(m.charm_size * scale);
  const std::uint32_t target = target_f >= 4294967295.0f
                                   ? 4294967295u
                                   : static_cast<std::uint32_t>(std::max(target_f, 1.0f));
  state.canvas = Canvas(band.width_px(scale), band.height_px(scale));
  ask_for_picture(state, target);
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
  const auto chosen = menu::show(entries, anchor);
  if (Borrow state; state) {
    state->panel->forget_buttons();
  }
  if (chosen) {
    handler(*chosen);
    dispatch_events();
  }
}

// Seconds until the resting charm has something to do by itself: the next
// gust, bless's auto-hide, or the clock's next minute (or second); none when
// nothing but the user or the application will wake it.
std::optional<double> seconds_to_next_wake(State& state) {
  const CharmOverlay& core = state.core;
  const double now = monotonic_seconds();
  std::optional<double> wake;
  const auto sooner = [&wake](double seconds) {
    seconds = std::max(seconds, 0.0);
    wake = wake ? std::min(*wake, seconds) : seconds;
  };
  if (core.sleep_until) {
    sooner(*core.sleep_until - now);
  }
  if (core.hide_at) {
    sooner(*core.hide_at - now);
  }
  if (const auto seconds = state.charm.activity->clock_with_seconds()) {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const double fraction =
        std::chrono::duration<double>(since_epoch % std::chrono::seconds(1)).count();
    if (*seconds) {
      sooner(1.0 - fraction);
    } else {
      const std::uint32_t second = state.panel->local_second_of_day() % 60;
      sooner(60.0 - second - fraction);
    }
  }
  return wake;
}

gboolean on_wake(gpointer) {
  slots.wake = 0;
  start_frame_timer();
  return G_SOURCE_REMOVE;
}

void tick_now();

gboolean on_pointer_check(gpointer) {
  slots.pointer_check = 0;
  tick_now();
  return G_SOURCE_REMOVE;
}

gboolean on_frame_timer(gpointer);

guint millis_of(double seconds) {
  return std::max(static_cast<guint>(std::lround(seconds * 1000.0)), 1u);
}

// The frame timer afresh, `millis` from now.
void arm_frame_timer(guint millis) {
  if (slots.timer != 0) {
    g_source_remove(slots.timer);
  }
  slots.timer = g_timeout_add(millis, &on_frame_timer, nullptr);
  slots.timer_millis = millis;
}

// Drops the one-shot wakes of a resting loop.
void cancel_wakes() {
  if (slots.wake != 0) {
    g_source_remove(slots.wake);
    slots.wake = 0;
  }
  if (slots.pointer_check != 0) {
    g_source_remove(slots.pointer_check);
    slots.pointer_check = 0;
  }
}

// A frame within the usual gap: a loop at rest starts, a slowly paced
// swing speeds up.
void start_frame_timer() {
  cancel_wakes();
  if (slots.overlay && (slots.timer == 0 || slots.timer_millis > kFrameMillis)) {
    arm_frame_timer(kFrameMillis);
  }
}

struct TickOutcome {
  bool keep_running = false;        // something moves, or the pointer is near
  guint gap_millis = kFrameMillis;  // until the next frame, while it runs
  std::optional<double> wake_in;    // when a resting loop has something to do
};

TickOutcome frame_tick() {
  TickOutcome outcome;
  bool stepped_aside = false;
  {
    Borrow state;
    if (state && state->core.visible && !state->awaiting_picture) {
      OverlayFlags flags{STEPPED_ASIDE, HOVER_FADE_SUPPRESSED};
      const bool stepped_before = STEPPED_ASIDE.load();
      const double tolerance =
          state->core.tick(*state->panel, *state->charm.activity, slots.pending, flags);
      stepped_aside = !stepped_before && STEPPED_ASIDE.load();
      slots.last_tick_at = monotonic_seconds();
      outcome.keep_running = tolerance <= tick_constants::kToleranceActive;
      // Without news of the pointer, it is looked at on a slow schedule.
      const bool pointer_news =
          state->panel->xwayland() || (slots.watch && slots.watch->has_raw_pointer());
      if (outcome.keep_running) {
        const double gap = state->core.frame_gap;
        outcome.gap_millis = millis_of(pointer_news ? gap : std::min(gap, kRestingPointerGap));
      } else {
        outcome.wake_in = seconds_to_next_wake(*state);
        if (!pointer_news) {
          outcome.wake_in =
              std::min(outcome.wake_in.value_or(kRestingPointerGap), kRestingPointerGap);
        }
      }
    } else if (state) {
      // Hidden, or waiting for its picture: nothing to do until shown.
    } else if (slots.busy) {
      outcome.keep_running = true;  // an operation holds the state: try again next frame
    }
  }
  dispatch_events();
  if (stepped_aside) {
    if (auto callback = slots.on_stepped_aside) {
      callback();
    }
  }
  open_requested_menu();
  return outcome;
}

void rest(std::optional<double> wake_in) {
  if (wake_in && slots.wake == 0) {
    const auto millis = static_cast<guint>(std::ceil(*wake_in * 1000.0));
    slots.wake = g_timeout_add(std::max(millis, 1u), &on_wake, nullptr);
  }
}

gboolean on_frame_timer(gpointer) {
  const guint self = slots.timer;
  const TickOutcome outcome = frame_tick();
  if (slots.timer != self) {
    return G_SOURCE_REMOVE;  // an operation the tick called set a timer of its own
  }
  if (!outcome.keep_running) {
    // At rest (or hidden): the timer stops until something wakes it.
    slots.timer = 0;
    rest(outcome.wake_in);
    return G_SOURCE_REMOVE;
  }
  if (outcome.gap_millis == slots.timer_millis) {
    return G_SOURCE_CONTINUE;
  }
  slots.timer = 0;  // this source ends as it returns
  arm_frame_timer(outcome.gap_millis);
  return G_SOURCE_REMOVE;
}

// A tick at once, from a resting loop or a slowly paced swing: a press must
// be seen while the button is still down.
void tick_now() {
  if (slots.timer != 0 && slots.timer_millis <= kFrameMillis) {
    return;
  }
  cancel_wakes();
  if (slots.timer != 0) {
    g_source_remove(std::exchange(slots.timer, 0));
  }
  const TickOutcome outcome = frame_tick();
  if (slots.timer != 0) {
    return;  // an operation the tick called started the timer
  }
  if (outcome.keep_running) {
    arm_frame_timer(outcome.gap_millis);
  } else {
    rest(outcome.wake_in);
  }
}

// The pointer moved, or a button went down or up, somewhere on the desktop:
// a resting or slowly swinging charm looks at once at a button, and at a
// moving pointer not more often than kRestingPointerGap.
void on_pointer_activity(bool button) {
  slots.pointer_moved = true;
  if (slots.timer != 0 && slots.timer_millis <= millis_of(kRestingPointerGap)) {
    return;
  }
  const double since = monotonic_seconds() - slots.last_tick_at;
  if (button || since >= kRestingPointerGap) {
    tick_now();
  } else if (slots.pointer_check == 0) {
    const auto millis = static_cast<guint>(std::ceil((kRestingPointerGap - since) * 1000.0));
    slots.pointer_check = g_timeout_add(std::max(millis, 1u), &on_pointer_check, nullptr);
  }
}

// Whether the active window is full screen on the charm's display.
bool active_window_full_screen(const State& state) {
  const auto& d = state.core.display;
  return full_screen::active_window_full_screen(
      {d.origin_x_px, d.origin_y_px, static_cast<double>(d.width) * d.scale,
       static_cast<double>(d.height) * d.scale},
      state.panel->xid());
}

// The active window or its state changed, or the charm's display or the
// preferences did: a full-screen window on the charm's display hides it (when
// the preferences ask for that), and the application hears when that window
// comes and goes.
void check_full_screen() {
  std::optional<bool> changed;
  {
    Borrow state;
    if (!state) {
      return;
    }
    const bool active = active_window_full_screen(*state);
    const auto& p = state->core.preferences;
    const bool hide = p.always_on_top && p.hide_in_full_screen && active;
    if (hide != state->full_screen_hidden) {
      state->full_screen_hidden = hide;
      state->panel->set_full_screen_hidden(hide);
    }
    if (active != state->full_screen_active) {
      state->full_screen_active = active;
      changed = active;
    }
  }
  if (changed) {
    if (auto callback = slots.on_full_screen) {
      callback(*changed);
    }
  }
}

void restack_panel() {
  Borrow state;
  if (state) {
    state->panel->restack();
  }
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
      .charm_number = ++slots.last_number,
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
  if (!slots.watch) {
    slots.watch = root_watch::RootWatch::open({
        .pointer = &on_pointer_activity,
        .active_window = &check_full_screen,
        .stacking = &restack_panel,
    });
  }
  if (slots.watch) {
    slots.watch->ignore_window(state.panel->xid());
  }
  check_full_screen();
  start_frame_timer();
  return {};
}

void replace_hanging(HangingCharm charm) {
  Borrow state;
  if (!state) {
    return;
  }
  auto world = std::move(charm.world);
  const CharmMeasures measures = charm.measures;
  // A playing sound rings out: the player outlives the charm.
  state->charm.activity->drop_ritual();
  state->charm.activity->clear_sparkles();
  state->charm = std::move(charm);
  state->charm_number = ++slots.last_number;
  state->core.replace_world(std::move(world), measures);
  state->core.glow = 0.0f;
  refresh_visuals(*state);
  state->core.nudge();
  state->core.wake_loop(monotonic_seconds());
  start_frame_timer();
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
      start_frame_timer();
    }
  }
  check_full_screen();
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
  {
    Borrow state;
    if (!state) {
      return;
    }
    state->core.apply_preferences(preferences, system_reduces_motion(), *state->charm.activity);
    state->panel->set_above(state->core.preferences.always_on_top);
    // Nothing on X11 keeps a window out of screen captures: "hideFromCapture" has no effect here.
    start_frame_timer();
  }
  // Full-screen hiding switched on or off applies to the window there is now.
  check_full_screen();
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

bool full_screen_active() {
  Borrow state;
  return state && state->full_screen_active;
}

void perform_ritual() {
  Borrow state;
  if (state && state->core.visible) {
    state->core.poke(monotonic_seconds(), *state->charm.activity);
    start_frame_timer();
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
      start_frame_timer();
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
    start_frame_timer();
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

std::optional<HangingSource> hanging_source() {
  Borrow state;
  if (!state || !state->charm.source) {
    return std::nullopt;
  }
  return HangingSource{state->charm.source, state->charm.look, state->charm.built};
}

void set_look(const Look& look) {
  Borrow state;
  if (state) {
    state->charm.look = look;
  }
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

void after_next_frame(std::chrono::milliseconds at_most, std::function<void()> then) {
  if (slots.after_frame_timeout != 0) {
    g_source_remove(slots.after_frame_timeout);
  }
  slots.after_frame = std::move(then);
  slots.after_frame_timeout = g_timeout_add(
      static_cast<guint>(std::max<std::int64_t>(at_most.count(), 0)),
      +[](gpointer) -> gboolean {
        slots.after_frame_timeout = 0;  // ends with this call
        return run_after_frame(nullptr);
      },
      nullptr);
}

void set_on_tap(TapCallback callback) {
  slots.on_tap = std::move(callback);
}
void set_on_placement(PlacementCallback callback) {
  slots.on_placement = std::move(callback);
}
void set_on_full_screen(FullScreenCallback callback) {
  slots.on_full_screen = std::move(callback);
}

void set_on_stepped_aside(SteppedAsideCallback callback) {
  slots.on_stepped_aside = std::move(callback);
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

bool frame_timer_running() {
  return slots.timer != 0;
}

std::uint64_t frames_painted() {
  return slots.frames_painted;
}

bool shaped_to_drawing() {
  return slots.overlay && slots.overlay->panel && slots.overlay->panel->shaped();
}

bool picture_pending() {
  return slots.overlay && slots.overlay->picture_request != 0;
}

}  // namespace swaylet_platform::x11::overlay
