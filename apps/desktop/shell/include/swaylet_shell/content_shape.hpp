#pragma once

// What a floating window covers: the boxes its page says hold its content,
// cut to the pixels the page drew in them. The page stands on a key colour
// that no content draws; the window clears that colour, so with a
// compositing manager the desktop shows through it, and its X shapes leave
// it out, so without one nothing shows there either and no click is caught
// there. Plain logic: the window's pixels and shapes are the shell's.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "swaylet_core/json.hpp"

namespace swaylet_shell::content_shape {

// One box of content in CSS pixels from the window's top left, with the
// radii of its corners: top left, top right, bottom right, bottom left.
struct ContentBox {
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;
  std::array<double, 4> radii{};
  friend bool operator==(const ContentBox&, const ContentBox&) = default;
};

// A page names a handful of boxes; more is a fault of the page.
inline constexpr std::size_t kMaxBoxes = 64;
// Beyond any window's size.
inline constexpr double kMaxCoordinate = 16384.0;

// The "boxes" argument of the report: an array of {x, y, width, height} with
// an optional "radii" array of four numbers. Numbers are bounded; an empty
// box is dropped; anything else is refused with a fixed text.
std::expected<std::vector<ContentBox>, std::string> read_boxes(
    const swaylet_core::json::Value& args);

// The pixels [from, to) of one row.
struct Span {
  int from = 0;
  int to = 0;
  friend bool operator==(const Span&, const Span&) = default;
};
// One entry per row of the window: that row's spans, sorted and apart.
using Rows = std::vector<std::vector<Span>>;

// The pixels whose centres lie inside a box (its rounded corners cut), in a
// window of width × height pixels at `scale` pixels per CSS pixel.
Rows box_rows(std::span<const ContentBox> boxes, int width, int height, double scale);

// The pixels in both.
Rows intersect(const Rows& a, const Rows& b);

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The rows as rectangles, consecutive rows with the same spans in one band.
std::vector<Rect> rectangles(const Rows& rows);

// The ground under the page: an opaque colour no content draws, as a
// premultiplied native-endian ARGB word (cairo's ARGB32), and as the
// components the web engine is given.
inline constexpr std::uint32_t kGroundKey = 0xFF010203u;
inline constexpr std::array<std::uint8_t, 3> kGroundKeyRgb = {0x01, 0x02, 0x03};

// Clears the ground's pixels of one row to transparent, and gives the spans
// of what is left: what the page drew.
std::vector<Span> clear_ground(std::span<std::uint32_t> row);

}  // namespace swaylet_shell::content_shape
