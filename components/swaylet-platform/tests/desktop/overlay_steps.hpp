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

}  // namespace overlay_steps
