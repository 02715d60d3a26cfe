/*
 * Checks how displays are ordered, how a saved placement is matched to one of them, and how that
 * placement is read from and written to JSON. Small builders make the displays, and results are
 * compared as id lists or as pointers into the list that was passed in. Rounding to whole pixels
 * is tested on its own and again through matching, where fractional sizes must equal stored
 * integer ones.
 */
#include "swaylet_core/display.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

using swaylet_core::display::DisplayInfo;
using swaylet_core::display::DisplayRect;
using swaylet_core::display::in_reading_order;
using swaylet_core::display::Placement;
using swaylet_core::display::resolve;
using swaylet_core::display::whole_pixels;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One rectangle fills both rectangle members and the 1.0 is fixed, so test displays differ only in
// id, name, frame and the primary flag.
DisplayInfo display(std::string id, std::string name, DisplayRect frame, bool primary = false) {
  return DisplayInfo{std::move(id), std::move(name), frame, frame, 1.0, primary};
}

std::vector<std::string> ids(const std::vector<DisplayInfo>& displays) {
  std::vector<std::string> out;
  for (const auto& d : displays)
    out.push_back(d.id);
  return out;
}

TEST(DisplayReadingOrder, LeftToRightThenTopToBottomKeepingTies) {
  // By x the order is -1920, then three at 0, then 2880. Among the three, y puts `lower` last,
  // although it is listed before `upper`. The two at (0, 0) differ in size, yet keep their given
  // order.
  const std::vector<DisplayInfo> given{
      display("right", "", {2880, 0, 1920, 1080}),  display("lower", "", {0, 1800, 1920, 1080}),
      display("upper", "", {0, 0, 2880, 1800}),     display("left", "", {-1920, -180, 1920, 1080}),
      display("upper-twin", "", {0, 0, 1280, 800}),
  };
  EXPECT_EQ(ids(in_reading_order(given)),
            (std::vector<std::string>{"left", "upper", "upper-twin", "lower", "right"}));
}

TEST(DisplayReadingOrder, NaNXTiesWithoutLookingAtY) {
  // The y values run 500 then 0, so a comparison that went on to y would swap the two.
  const std::vector<DisplayInfo> given{
      display("nan-low", "", {kNaN, 500, 10, 10}),
      display("nan-high", "", {kNaN, 0, 10, 10}),
  };
  EXPECT_EQ(ids(in_reading_order(given)), (std::vector<std::string>{"nan-low", "nan-high"}));
}

TEST(DisplayWholePixels, RoundsHalfAwayAndSaturates) {
  struct Case {
    double length;
    std::uint32_t expected;
  };
  // 2880.5 tells rounding away from zero apart from rounding to even, which would give 2880.
  // Negative and NaN lengths give 0, and anything too large stops at 4294967295, the highest
  // 32-bit value.
  const Case cases[] = {
      {5119.6, 5120},
      {5119.4, 5119},
      {2880.5, 2881},
      {-3.0, 0},
      {kNaN, 0},
      {1e12, 4294967295u},
      {std::numeric_limits<double>::infinity(), 4294967295u},
  };
  for (const Case& c : cases)
    EXPECT_EQ(whole_pixels(c.length), c.expected) << c.length;
}

// GoogleTest builds a new fixture for each test, so a test may change `displays` without affecting
// the others. After rounding, the two `Studio` sizes are 5119x2880 and 5120x2880.
class DisplayResolve : public testing::Test {
 protected:
  // Two displays named alike: only the pixel size tells them apart.
  std::vector<DisplayInfo> displays{
      display("x11-display-0", "Studio", {0, 0, 5119.4, 2880}),
      display("x11-display-1", "Studio", {5119.4, 0, 5119.6, 2880.4}),
      display("x11-builtin", "Built-in", {-1440, 0, 1440, 900}, /*primary=*/true),
  };
};

TEST_F(DisplayResolve, IdWinsOverNameAndSize) {
  // The name and size match no display, so only the id can have selected this one.
  Placement p{"x11-display-0", "Elsewhere", std::pair{1u, 2u}, 0.3f};
  EXPECT_EQ(resolve(displays, p), &displays[0]);
}

TEST_F(DisplayResolve, UnknownIdFallsBackToNameAndRoundedSize) {
  Placement p{"x11-00001a2b-00000003-00000000", "Studio", std::pair{5120u, 2880u}, 0.3f};
  EXPECT_EQ(resolve(displays, p), &displays[1]);
}

TEST_F(DisplayResolve, NameAndSizeAloneNeverSelect) {
  // This is the name and size that found displays[1] in the test above. With no id stored they are
  // not used, and the primary display is chosen.
  Placement p{std::nullopt, "Studio", std::pair{5120u, 2880u}, 0.3f};
  EXPECT_EQ(resolve(displays, p), &displays[2]);
}

TEST_F(DisplayResolve, UnknownIdWithoutMatchGoesToPrimaryThenFirst) {
  Placement p{"gone", "Studio", std::pair{1u, 1u}, 0.3f};
  EXPECT_EQ(resolve(displays, p), &displays[2]);
  // With no primary left, the same placement falls to the first display; an empty list then gives
  // a null pointer.
  displays[2].primary = false;
  EXPECT_EQ(resolve(displays, p), &displays[0]);
  EXPECT_EQ(resolve({}, p), nullptr);
}

}  // namespace

namespace {

using swaylet_core::display::read_placement;
using swaylet_core::display::write_placement;

// Parse errors and placement errors leave through the same error type, so callers need only one
// check.
std::expected<Placement, swaylet_core::json::Error> placement_from(std::string_view text) {
  auto value = swaylet_core::json::parse(text);
  if (!value)
    return std::unexpected(value.error());
  return read_placement(*value);
}

TEST(PlacementJson, ReadsWhatIsThereAndSkipsUnknownKeys) {
  const auto p = placement_from(R"({"xFraction": 0.25, "later": [1, 2]})");
  ASSERT_TRUE(p) << p.error().to_string();
  EXPECT_EQ(*p, (Placement{std::nullopt, std::nullopt, std::nullopt, 0.25f}));

  // 4294967295 is the largest size accepted; the refusal table below tries 4294967296.
  const auto full = placement_from(
      R"({"display": "x11-builtin", "displayName": "eDP-1", "displaySize": [2880, 4294967295],
          "xFraction": 0.7})");
  ASSERT_TRUE(full) << full.error().to_string();
  EXPECT_EQ(*full, (Placement{"x11-builtin", "eDP-1", std::pair{2880u, 4294967295u}, 0.7f}));
}

TEST(PlacementJson, RefusesMalformedObjects) {
  struct Case {
    const char* json;
    const char* message;
  };
  // The first row complains only about `xFraction`, so a null `display` is accepted as absent.
  const Case cases[] = {
      {R"({"display": null})", "missing field `xFraction`"},
      {R"({"displaySize": [2880.5, 1800], "xFraction": 0.5})", "invalid type"},
      {R"({"displaySize": [2880], "xFraction": 0.5})", "invalid length 1"},
      {R"({"displaySize": [2880, 1800, 1], "xFraction": 0.5})", "invalid length 3"},
      {R"({"displaySize": [-1, 1800], "xFraction": 0.5})", "invalid value"},
      {R"({"displaySize": [4294967296, 1800], "xFraction": 0.5})", "invalid value"},
      {R"({"display": 3, "xFraction": 0.5})", "invalid type"},
      {R"({"xFraction": 0.5, "xFraction": 0.6})", "duplicate field `xFraction`"},
      {R"({"xFraction": "half"})", "invalid type"},
      {R"([0.5])", "struct Placement"},
  };
  for (const Case& c : cases) {
    const auto p = placement_from(c.json);
    ASSERT_FALSE(p) << c.json;
    // Only a fragment is searched for, so the rest of each message may change freely.
    EXPECT_NE(p.error().message.find(c.message), std::string::npos)
        << c.json << " gave " << p.error().message;
  }
}

TEST(PlacementJson, WritesAllFourKeysInOrderAndReadsBack) {
  // 0.6f must be written as 0.6; widening it to double first would print extra digits, since 0.6
  // has no exact float value.
  const Placement none{std::nullopt, std::nullopt, std::nullopt, 0.6f};
  EXPECT_EQ(swaylet_core::json::write_compact(write_placement(none)),
            R"({"display":null,"displayName":null,"displaySize":null,"xFraction":0.6})");
  const Placement some{"x11-display-1", "HDMI-1", std::pair{1920u, 1080u}, 0.1f};
  EXPECT_EQ(swaylet_core::json::write_compact(write_placement(some)),
            R"({"display":"x11-display-1","displayName":"HDMI-1","displaySize":[1920,1080],)"
            R"("xFraction":0.1})");
  EXPECT_EQ(read_placement(write_placement(some)), some);
}

}  // namespace
