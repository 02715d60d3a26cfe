#pragma once

// Steps the overlay's desktop tests share: running the main loop, running a
// command, screenshots of what a user sees, and the star's gold.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "swaylet_render/image.hpp"
#include "swaylet_render/svg.hpp"

namespace overlay_steps {

using swaylet_render::svg::Bitmap;

inline std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the main loop, as the application's loop would, until `done` holds
// or `millis` pass; whether it held.
inline bool pump_until(const std::function<bool()>& done, int millis) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
  while (std::chrono::steady_clock::now() < end) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (done()) {
      return true;
    }
    g_usleep(2000);
  }
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  return done();
}

inline void pump(int millis) {
  pump_until([] { return false; }, millis);
}

inline void run(const std::string& command) {
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Of the root window of `display` (empty: DISPLAY's).
inline Bitmap screenshot(const std::string& path, const std::string& display = "") {
  const std::string prefix = display.empty() ? "" : "DISPLAY=" + display + " ";
  EXPECT_EQ(std::system((prefix + "import -window root " + path).c_str()), 0);
  const std::string bytes = read_text(path);
  auto picture = swaylet_render::image::decode_png(
      {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  EXPECT_TRUE(picture.has_value()) << path;
  return picture ? std::move(*picture) : Bitmap{};
}

inline std::uint32_t at(const Bitmap& b, int x, int y) {
  return b.pixels[static_cast<std::size_t>(y) * b.width + static_cast<std::size_t>(x)];
}

// Whether a pixel is of the star's gold.
inline bool gold(std::uint32_t pixel) {
  return ((pixel >> 16) & 0xff) > 200u && ((pixel >> 8) & 0xff) > 150u && (pixel & 0xff) < 120u;
}

// Counts the pop-up menus that stay on the screen for `lasting_ms` and then
// dismisses each, so none can hold a test. It looks from a timer: while a
// menu is up, the test's own code waits in the menu's loop.
class MenuWatch {
 public:
  explicit MenuWatch(int lasting_ms = 400) : lasting_us_(lasting_ms * 1000LL) {
    source_ = g_timeout_add(50, &MenuWatch::look, this);
  }
  ~MenuWatch() { g_source_remove(source_); }
  MenuWatch(const MenuWatch&) = delete;
  MenuWatch& operator=(const MenuWatch&) = delete;

  int lasted() const { return lasted_; }

 private:
  static gboolean look(gpointer data) {
    auto* self = static_cast<MenuWatch*>(data);
    GtkWidget* open = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w != nullptr; w = w->next) {
      GtkWidget* child = GTK_IS_BIN(w->data) ? gtk_bin_get_child(GTK_BIN(w->data)) : nullptr;
      if (child != nullptr && GTK_IS_MENU(child) && gtk_widget_get_mapped(child)) {
        open = child;
      }
    }
    g_list_free(windows);
    if (open == nullptr) {
      self->seen_at_ = 0;
    } else if (self->seen_at_ == 0) {
      self->seen_at_ = g_get_monotonic_time();
    } else if (g_get_monotonic_time() - self->seen_at_ >= self->lasting_us_) {
      ++self->lasted_;
      self->seen_at_ = 0;
      gtk_menu_shell_cancel(GTK_MENU_SHELL(open));
    }
    return G_SOURCE_CONTINUE;
  }

  gint64 lasting_us_;
  gint64 seen_at_ = 0;
  int lasted_ = 0;
  guint source_ = 0;
};

}  // namespace overlay_steps
