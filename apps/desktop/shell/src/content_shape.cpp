/*
 * Works out which pixels of a window are covered by a page's content boxes. Boxes are read from
 * JSON, scaled and turned into one list of half-open pixel spans per row, with rounded corners cut
 * away. Those row lists can be intersected with others and then gathered into rectangles.
 * Intersecting relies on the spans in a row being sorted and apart, which box_rows ensures as its
 * last step. Separately, clear_ground wipes the key colour from a pixel row and reports what is
 * left as spans.
 */
#include "swaylet_shell/content_shape.hpp"

#include <algorithm>
#include <cmath>

namespace swaylet_shell::content_shape {
namespace {

using swaylet_core::json::Value;

std::expected<double, std::string> bounded_number(const Value& box, std::string_view key) {
  const Value* value = box.find(key);
  if (!value || !value->is_number())
    return std::unexpected("a content box needs a number `" + std::string(key) + "`");
  const double number = value->as_f64();
  // Negative values pass here; the limit applies to the magnitude.
  if (!std::isfinite(number) || std::fabs(number) > kMaxCoordinate)
    return std::unexpected("a content box's `" + std::string(key) + "` is out of range");
  return number;
}

std::expected<ContentBox, std::string> read_box(const Value& value) {
  if (!value.is_object())
    return std::unexpected(std::string("a content box must be an object"));
  ContentBox box;
  for (auto [key, field] : {std::pair{"x", &box.x}, std::pair{"y", &box.y},
                            std::pair{"width", &box.width}, std::pair{"height", &box.height}}) {
    auto number = bounded_number(value, key);
    if (!number)
      return std::unexpected(number.error());
    *field = *number;
  }
  // Missing or null radii are allowed and leave the box's initial values.
  if (const Value* radii = value.find("radii"); radii && !radii->is_null()) {
    if (!radii->is_array() || radii->as_array().size() != box.radii.size())
      return std::unexpected(std::string("a content box's `radii` must be four numbers"));
    for (std::size_t i = 0; i < box.radii.size(); ++i) {
      const Value& radius = radii->as_array()[i];
      // Something that is no number becomes -1 and so fails the range test below.
      const double r = radius.is_number() ? radius.as_f64() : -1.0;
      if (!std::isfinite(r) || r < 0.0 || r > kMaxCoordinate)
        return std::unexpected(std::string("a content box's `radii` must be four numbers"));
      box.radii[i] = r;
    }
  }
  return box;
}

// Sorts the spans and joins those that touch or overlap.
void normalise(std::vector<Span>& spans) {
  std::ranges::sort(spans, {}, &Span::from);
  std::vector<Span> joined;
  for (const Span& span : spans) {
    if (span.to <= span.from)
      continue;
    // {0,3}, {3,5} and {4,9} become {0,9}. The maximum is needed because a span can lie wholly
    // inside the one before it, as {2,4} does in {0,9}.
    if (!joined.empty() && span.from <= joined.back().to)
      joined.back().to = std::max(joined.back().to, span.to);
    else
      joined.push_back(span);
  }
  spans = std::move(joined);
}

// How far in from the box's side a rounded corner of radius r cuts the row
// whose centre lies `depth` inside the corner's square (0 at its outer edge).
double corner_inset(double r, double depth) {
  if (r <= 0.0 || depth >= r)
    return 0.0;
  // With r = 5 and depth = 1, dy is 4 and the circle reaches sqrt(25 - 16) = 3 from its centre
  // line, so 2 are cut off.
  const double dy = r - depth;
  return r - std::sqrt(std::max(r * r - dy * dy, 0.0));
}

}  // namespace

std::expected<std::vector<ContentBox>, std::string> read_boxes(const Value& args) {
  const Value* list = args.find("boxes");
  if (!list || !list->is_array())
    return std::unexpected(std::string("missing or invalid array `boxes`"));
  if (list->as_array().size() > kMaxBoxes)
    return std::unexpected(std::string("too many content boxes"));
  std::vector<ContentBox> boxes;
  for (const Value& entry : list->as_array()) {
    auto box = read_box(entry);
    if (!box)
      return std::unexpected(box.error());
    // Boxes without an area are dropped quietly and are no error.
    if (box->width > 0.0 && box->height > 0.0)
      boxes.push_back(*box);
  }
  return boxes;
}

Rows box_rows(std::span<const ContentBox> boxes, int width, int height, double scale) {
  Rows rows(static_cast<std::size_t>(std::max(height, 0)));
  // Written as a negation so that NaN is caught as well. The rows are still returned, all empty.
  if (!(scale > 0.0) || !std::isfinite(scale))
    return rows;
  for (const ContentBox& box : boxes) {
    const double left = box.x * scale;
    const double top = box.y * scale;
    const double w = box.width * scale;
    const double h = box.height * scale;
    if (!(w > 0.0) || !(h > 0.0))
      continue;
    // As the page does: no corner rounder than half the shorter side.
    std::array<double, 4> r{};
    for (std::size_t i = 0; i < r.size(); ++i)
      r[i] = std::clamp(box.radii[i] * scale, 0.0, std::min(w, h) / 2.0);
    // Radii run clockwise from the top left, as in CSS.
    const auto [top_left, top_right, bottom_right, bottom_left] = r;
    // Clipping to the window here keeps y a valid index into rows.
    const int first = std::max(static_cast<int>(std::floor(top)), 0);
    const int last = std::min(static_cast<int>(std::ceil(top + h)), height);
    for (int y = first; y < last; ++y) {
      const double centre = y + 0.5;
      // A row counts if its centre lies in the box. With top 1.6 and height 2, row 1 (centre 1.5)
      // is out, while rows 2 and 3 are in.
      if (centre < top || centre > top + h)
        continue;
      const double from_top = centre - top;
      const double from_bottom = top + h - centre;
      // As no radius exceeds half the height, at most one of the two corners on a side cuts a
      // given row.
      const double cut_left =
          std::max(corner_inset(top_left, from_top), corner_inset(bottom_left, from_bottom));
      const double cut_right =
          std::max(corner_inset(top_right, from_top), corner_inset(bottom_right, from_bottom));
      // The pixels whose centres lie between the two edges.
      const double from = std::ceil(left + cut_left - 0.5);
      // One past the last pixel. With left 1.2, width 3 and no cut, from is ceil(0.7) = 1 and to
      // is floor(3.7) + 1 = 4, which covers pixels 1 to 3.
      const double to = std::floor(left + w - cut_right - 0.5) + 1.0;
      // Clamped while still double, because converting a value outside the range of int is
      // undefined.
      const int a = static_cast<int>(std::clamp(from, 0.0, static_cast<double>(width)));
      const int b = static_cast<int>(std::clamp(to, 0.0, static_cast<double>(width)));
      if (b > a)
        rows[static_cast<std::size_t>(y)].push_back({a, b});
    }
  }
  // Overlapping boxes leave overlapping spans; joining them also gives equal rows equal lists,
  // which rectangles compares.
  for (auto& row : rows)
    normalise(row);
  return rows;
}

Rows intersect(const Rows& a, const Rows& b) {
  // Rows beyond the shorter of the two are dropped.
  Rows out(std::min(a.size(), b.size()));
  for (std::size_t y = 0; y < out.size(); ++y) {
    const auto& first = a[y];
    const auto& second = b[y];
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < first.size() && j < second.size()) {
      const int from = std::max(first[i].from, second[j].from);
      const int to = std::min(first[i].to, second[j].to);
      if (to > from)
        out[y].push_back({from, to});
      // The span that ends first cannot meet anything later in the other list, so it is the one to
      // leave. {0,5}, {7,9} against {3,8} gives {3,5} and {7,8}.
      if (first[i].to < second[j].to)
        ++i;
      else
        ++j;
    }
  }
  return out;
}

std::vector<Rect> rectangles(const Rows& rows) {
  std::vector<Rect> out;
  std::size_t y = 0;
  while (y < rows.size()) {
    std::size_t end = y + 1;
    // Equal neighbouring rows form one band, so three rows of {2,6} starting at row 0 become one
    // rectangle 4 wide and 3 high. A band of empty rows adds nothing.
    while (end < rows.size() && rows[end] == rows[y])
      ++end;
    for (const Span& span : rows[y]) {
      out.push_back(
          {span.from, static_cast<int>(y), span.to - span.from, static_cast<int>(end - y)});
    }
    y = end;
  }
  return out;
}

// Changes the row in place: key pixels become 0, and the runs of other non-zero pixels are
// returned. With K as the key, K a a 0 b turns into 0 a a 0 b and gives {1,3} and {4,5}.
std::vector<Span> clear_ground(std::span<std::uint32_t> row) {
  std::vector<Span> drawn;
  const int width = static_cast<int>(row.size());
  int x = 0;
  while (x < width) {
    if (row[static_cast<std::size_t>(x)] == kGroundKey)
      row[static_cast<std::size_t>(x)] = 0;
    if (row[static_cast<std::size_t>(x)] == 0) {
      ++x;
      continue;
    }
    const int from = x;
    while (x < width) {
      std::uint32_t& pixel = row[static_cast<std::size_t>(x)];
      if (pixel == kGroundKey)
        pixel = 0;
      if (pixel == 0)
        break;
      ++x;
    }
    drawn.push_back({from, x});
  }
  return drawn;
}

}  // namespace swaylet_shell::content_shape
