/*
 * Tests how the boxes a page reports become the pixel shape of its window. The steps are reading
 * boxes from JSON, turning them into spans for each pixel row, cutting those with the pixels
 * really drawn, and joining equal rows into rectangles. A last test covers clear_ground, which
 * clears the key colour and returns the spans of what is left. Spans are half-open: {1, 3} covers
 * pixels 1 and 2.
 */
#include "swaylet_shell/content_shape.hpp"

#include <gtest/gtest.h>

#include <string>

#include "swaylet_core/json.hpp"

namespace swaylet_shell::content_shape {
namespace {

swaylet_core::json::Value parsed(std::string_view text) {
  auto value = swaylet_core::json::parse(text);
  EXPECT_TRUE(value.has_value()) << text;
  // EXPECT does not stop the test, so a failed parse falls back to a default value here.
  return value ? *value : swaylet_core::json::Value();
}

TEST(ContentBoxes, ReadWithAndWithoutRadiiDroppingEmptyOnes) {
  auto boxes = read_boxes(parsed(R"({"boxes": [
      {"x": 1.5, "y": 2, "width": 30, "height": 20, "radii": [4, 0, 4, 12.5]},
      {"x": 0, "y": 0, "width": 10, "height": 0},
      {"x": -3, "y": 0, "width": 5, "height": 5, "radii": null}]})"));
  ASSERT_TRUE(boxes.has_value()) << boxes.error();
  ASSERT_EQ(boxes->size(), 2u);
  EXPECT_EQ((*boxes)[0], (ContentBox{1.5, 2, 30, 20, {4, 0, 4, 12.5}}));
  // The second box sent has height 0 and is dropped, so this is the third. Its null radii read as
  // four zeros.
  EXPECT_EQ((*boxes)[1], (ContentBox{-3, 0, 5, 5, {0, 0, 0, 0}}));
}

TEST(ContentBoxes, RefusesWhatNoPageShouldSend) {
  std::string many = R"({"boxes": [)";
  // Runs up to and including kMaxBoxes, which makes one box too many.
  for (std::size_t i = 0; i <= kMaxBoxes; ++i)
    many += std::string(i ? "," : "") + R"({"x": 0, "y": 0, "width": 1, "height": 1})";
  many += "]}";
  const struct {
    std::string args;
    std::string error;
  } cases[] = {
      {R"({})", "missing or invalid array `boxes`"},
      {R"({"boxes": {}})", "missing or invalid array `boxes`"},
      {R"({"boxes": [3]})", "a content box must be an object"},
      {R"({"boxes": [{"x": 0, "y": 0, "width": 5}]})", "a content box needs a number `height`"},
      {R"({"boxes": [{"x": "0", "y": 0, "width": 5, "height": 5}]})",
       "a content box needs a number `x`"},
      {R"({"boxes": [{"x": 0, "y": 1e9, "width": 5, "height": 5}]})",
       "a content box's `y` is out of range"},
      {R"({"boxes": [{"x": 0, "y": 0, "width": 5, "height": 5, "radii": [1, 2, 3]}]})",
       "a content box's `radii` must be four numbers"},
      {R"({"boxes": [{"x": 0, "y": 0, "width": 5, "height": 5, "radii": [1, 2, 3, -1]}]})",
       "a content box's `radii` must be four numbers"},
      {many, "too many content boxes"},
  };
  // The messages are compared whole, so a reworded error has to be changed in the table too.
  for (const auto& c : cases) {
    auto boxes = read_boxes(parsed(c.args));
    ASSERT_FALSE(boxes.has_value()) << c.args;
    EXPECT_EQ(boxes.error(), c.error) << c.args;
  }
}

// The rows of a shape drawn as text, '#' for a covered pixel.
std::vector<std::string> picture(const Rows& rows, int width) {
  // Rows carry no width of their own, so the caller gives it; spans must lie within it, as the
  // marks are written without a check.
  std::vector<std::string> out;
  for (const auto& row : rows) {
    std::string line(static_cast<std::size_t>(width), '.');
    for (const Span& span : row)
      for (int x = span.from; x < span.to; ++x)
        line[static_cast<std::size_t>(x)] = '#';
    out.push_back(line);
  }
  return out;
}

TEST(ContentBoxes, CoverThePixelsWhoseCentresLieInsideRoundedCornersCut) {
  // A pixel counts when its centre is inside. The first box spans x from 0.6 to 3.9, so the
  // centres 1.5, 2.5 and 3.5 are in and 0.5 is out. In the circle's top row the centre lies 3.5
  // above the middle, which leaves sqrt(16 - 12.25), about 1.94, to either side of 4: pixels 2 to
  // 5. The radius of 10 is limited to 2, half of the height 4.
  const struct {
    const char* name;
    // The radii run clockwise from the top left: the third rounds the bottom right corner, the
    // fourth the bottom left.
    ContentBox box;
    double scale;
    int width;
    int height;
    std::vector<std::string> want;
  } cases[] = {
      {"square corners, half pixels rounded to the centres",
       {0.6, 1, 3.3, 2, {}},
       1.0,
       6,
       4,
       {"......", ".###..", ".###..", "......"}},
      {"a circle",
       {0, 0, 8, 8, {4, 4, 4, 4}},
       1.0,
       8,
       8,
       {"..####..", ".######.", "########", "########", "########", "########", ".######.",
        "..####.."}},
      {"one rounded corner, at twice the scale",
       {0, 0, 4, 3, {0, 0, 1.5, 0}},
       2.0,
       9,
       6,
       {"########.", "########.", "########.", "########.", "########.", "#######.."}},
      {"no corner rounder than half the shorter side",
       {0, 0, 8, 4, {0, 0, 0, 10}},
       1.0,
       8,
       4,
       {"########", "########", "########", ".#######"}},
      {"cut to the window", {-2, -1, 5, 3, {}}, 1.0, 2, 3, {"##", "##", ".."}},
  };
  for (const auto& c : cases) {
    const ContentBox boxes[] = {c.box};
    EXPECT_EQ(picture(box_rows(boxes, c.width, c.height, c.scale), c.width), c.want) << c.name;
  }
}

TEST(ContentBoxes, OverlappingBoxesJoinAndTheDrawnPixelsCutThem) {
  // The boxes share row 1, where 0 to 4 and 2 to 6 join into one run of six pixels.
  const ContentBox boxes[] = {{0, 0, 4, 2, {}}, {2, 1, 4, 2, {}}};
  const Rows covered = box_rows(boxes, 7, 3, 1.0);
  EXPECT_EQ(picture(covered, 7), (std::vector<std::string>{"####...", "######.", "..####."}));

  // Row 2 is left empty, so nothing of it survives the cut. In row 0 the second span ends at 7 but
  // the covered part at 4, which leaves pixel 3.
  Rows drawn(3);
  drawn[0] = {{1, 2}, {3, 7}};
  drawn[1] = {{0, 7}};
  const Rows shape = intersect(covered, drawn);
  EXPECT_EQ(picture(shape, 7), (std::vector<std::string>{".#.#...", "######.", "......."}));
}

TEST(ContentBoxes, RectanglesBandRowsThatMatch) {
  // Rows 0 and 1 match and become one rectangle of height 2. Rows 2 and 4 match as well, but the
  // empty row 3 keeps them apart.
  Rows rows(5);
  rows[0] = {{1, 3}};
  rows[1] = {{1, 3}};
  rows[2] = {{0, 2}, {4, 6}};
  rows[4] = {{0, 2}, {4, 6}};
  EXPECT_EQ(
      rectangles(rows),
      (std::vector<Rect>{{1, 0, 2, 2}, {0, 2, 2, 1}, {4, 2, 2, 1}, {0, 4, 2, 1}, {4, 4, 2, 1}}));
}

TEST(ContentGround, KeyPixelsTurnClearAndTheRestIsWhatWasDrawn) {
  const std::uint32_t k = kGroundKey;
  const std::uint32_t red = 0xFFFF0000u;
  const std::uint32_t half = 0x80400000u;  // premultiplied, half see-through
  // The zero at index 6 is clear already and is not the key, yet it still ends a span: {5, 6} and
  // {7, 8} stay separate.
  std::vector<std::uint32_t> row = {k, red, red, k, k, half, 0, red, k};
  EXPECT_EQ(clear_ground(row), (std::vector<Span>{{1, 3}, {5, 6}, {7, 8}}));
  // clear_ground works in place: key pixels become 0, and the half see-through one keeps its
  // value.
  EXPECT_EQ(row, (std::vector<std::uint32_t>{0, red, red, 0, 0, half, 0, red, 0}));
  // A near neighbour of the key is content.
  std::vector<std::uint32_t> close = {kGroundKey + 1, kGroundKey};
  // The match is exact: a value one above the key stays and forms a span.
  EXPECT_EQ(clear_ground(close), (std::vector<Span>{{0, 1}}));
}

}  // namespace
}  // namespace swaylet_shell::content_shape
