// The saying bubble's rules: payload, placement, sizes, the follow decision
// and the tap's choice of saying.

#include "saying/bubble_rules.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

namespace saying = swaylet_desktop::saying;
namespace json = swaylet_core::json;
namespace manifest = swaylet_core::manifest;
using namespace std::chrono_literals;
using swaylet_core::display::DisplayInfo;
using swaylet_desktop::TapAt;

// Serial 7 and 15 seconds are fixed here, so they recur in each expected text. Only the options a
// case is about need to be passed.
std::string payload_json(const manifest::CharmMessage& message,
                         const std::optional<manifest::MessageStyle>& style = std::nullopt,
                         std::optional<saying::Festive> festive = std::nullopt,
                         std::optional<saying::Clock> clock = std::nullopt, bool lucky = false) {
  return json::write_compact(
      saying::to_json(saying::make_payload(message, style, festive, clock, 15, 7, lucky)));
}

TEST(SayingPayload, TrimsTextAndDropsWhatIsBlank) {
  struct Case {
    manifest::CharmMessage message;
    std::string json;
  };
  // Only the main text is trimmed. A blank note or label becomes null, but one that holds anything
  // keeps its outer spaces, as " keep " shows. Null keys are still written out.
  const Case cases[] = {
      {{"  Hi \n", "   ", "", {}},
       R"({"text":"Hi","note":null,"label":null,"explanations":[],"style":null,"serial":7,"seconds":15})"},
      // Note and label are kept as they are when they hold anything.
      {{"a", " keep ", "Virtue · Kural 12", {}},
       R"({"text":"a","note":" keep ","label":"Virtue · Kural 12","explanations":[],"style":null,"serial":7,"seconds":15})"},
      // An explanation with a blank text goes; its "by" is not looked at.
      {{"a", std::nullopt, std::nullopt, {{"Parimel", " "}, {"", " Mu Va "}, {"X", "\u3000"}}},
       R"({"text":"a","note":null,"label":null,"explanations":[{"by":"","text":" Mu Va "}],"style":null,"serial":7,"seconds":15})"},
      // Unicode white space is white space: a no-break space alone is blank.
      {{"\u00a0Hi\u2003", "\u00a0", std::nullopt, {}},
       R"({"text":"Hi","note":null,"label":null,"explanations":[],"style":null,"serial":7,"seconds":15})"},
      // Markup stays text.
      {{"<b>x</b>", std::nullopt, std::nullopt, {}},
       R"({"text":"<b>x</b>","note":null,"label":null,"explanations":[],"style":null,"serial":7,"seconds":15})"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(payload_json(c.message), c.json) << c.message.text;
}

TEST(SayingPayload, StyleFestiveClockAndLuckyOnlyWhenGiven) {
  const manifest::CharmMessage message{"a", std::nullopt, std::nullopt, {}};
  // A style with only a size must yield an object with that key alone: unset colours are left out,
  // unlike a missing note, which is written as null.
  manifest::MessageStyle only_size;
  only_size.size = manifest::MessageSize::large;
  manifest::MessageStyle some;
  some.size = manifest::MessageSize::small;
  some.text = "#112233";
  some.accent = "#ABCDEF";
  // The fields are filled in declaration order: size, background, text, note, accent. Each colour
  // has its own number, so two swapped keys would show in the expected text.
  manifest::MessageStyle all{manifest::MessageSize::medium, "#000001", "#000002", "#000003",
                             "#000004"};
  EXPECT_EQ(
      payload_json(message, only_size),
      R"({"text":"a","note":null,"label":null,"explanations":[],"style":{"size":"large"},"serial":7,"seconds":15})");
  EXPECT_EQ(
      payload_json(message, some),
      R"({"text":"a","note":null,"label":null,"explanations":[],"style":{"size":"small","text":"#112233","accent":"#ABCDEF"},"serial":7,"seconds":15})");
  EXPECT_EQ(
      payload_json(message, all),
      R"({"text":"a","note":null,"label":null,"explanations":[],"style":{"size":"medium","background":"#000001","text":"#000002","note":"#000003","accent":"#000004"},"serial":7,"seconds":15})");
  // Festive and clock sit between serial and seconds, and lucky comes last. When not given, or
  // when lucky is false, the key is absent instead of null or false, as the next case shows.
  EXPECT_EQ(
      payload_json(message, std::nullopt, saying::Festive::soon, saying::Clock::alarm, true),
      R"({"text":"a","note":null,"label":null,"explanations":[],"style":null,"serial":7,"festive":"soon","clock":"alarm","seconds":15,"lucky":true})");
  EXPECT_EQ(
      payload_json(message, std::nullopt, saying::Festive::day, saying::Clock::tip),
      R"({"text":"a","note":null,"label":null,"explanations":[],"style":null,"serial":7,"festive":"day","clock":"tip","seconds":15})");
  // The window label follows from the payload: a clock tip goes to the clock card, a payload
  // without a clock value to the saying card.
  auto clock_payload =
      saying::make_payload(message, std::nullopt, std::nullopt, saying::Clock::tip, 20, 1, false);
  EXPECT_EQ(saying::label_for(clock_payload), "clock-card");
  auto plain =
      saying::make_payload(message, std::nullopt, std::nullopt, std::nullopt, 15, 1, false);
  EXPECT_EQ(saying::label_for(plain), "saying");
}

// The top bar is taken off the visible area from above: a display of 1280 x 800 with a bar of 30
// has a visible frame starting at y 30 and 770 high. The full frame is left as it is.
DisplayInfo display(double x, double y, double w, double h, double top_bar = 0.0,
                    double scale = 1.0) {
  DisplayInfo info;
  info.id = "d";
  info.frame = {x, y, w, h};
  info.visible_frame = {x, y + top_bar, w, h - top_bar};
  info.scale = scale;
  return info;
}

TEST(BubblePlacement, CentredUnderTheAnchorAndKeptInsideItsDisplay) {
  const std::vector<DisplayInfo> one{display(0, 0, 3000, 2000, 50, 2.0)};
  // The second display begins where the first ends, at x 1280, and has no top bar, so its visible
  // area reaches up to y 0.
  const std::vector<DisplayInfo> two{display(0, 0, 1280, 800, 30), display(1280, 0, 1920, 1080)};
  struct Case {
    std::string what;
    TapAt anchor;
    saying::BubbleSize size;
    std::vector<DisplayInfo> displays;
    saying::BubblePosition position;
  };
  // Left is the anchor's x less half the width, top is its y plus 6 points, both at the anchor's
  // scale, then limited to the visible area. At the right edge 1180 - 200 = 980 is pulled back to
  // 1280 - 400 = 880. A bubble too big to fit keeps its left or top edge inside. One pixel outside
  // still counts as on the display; at two pixels, or with no displays, nothing is limited, so
  // 3150 - 200 stays 2950.
  const Case cases[] = {
      // 680 x 240 points are 1360 x 480 pixels at scale 2, 12 pixels below.
      {"scale 2", {1500, 300, 2}, saying::kSayingDefaultSize, one, {820, 312}},
      {"scale below 1 counts as 1", {640, 300, 0.5}, {200, 100}, two, {540, 306}},
      {"scale not a number counts as 1", {640, 300, std::nan("")}, {200, 100}, two, {540, 306}},
      {"right edge", {1180, 300, 1}, {400, 100}, two, {880, 306}},
      {"left edge", {20, 300, 1}, {400, 100}, two, {0, 306}},
      {"below the panel", {640, 10, 1}, {200, 100}, two, {540, 30}},
      {"bottom edge", {640, 780, 1}, {200, 100}, two, {540, 700}},
      {"wider than the display", {640, 300, 1}, {1400, 100}, two, {0, 306}},
      {"taller than the display", {640, 300, 1}, {200, 900}, two, {540, 30}},
      {"second display", {3150, 100, 1}, {400, 100}, two, {2800, 106}},
      {"one pixel above the top edge", {3150, -1, 1}, {400, 100}, two, {2800, 5}},
      {"two pixels above: off every display", {3150, -2, 1}, {400, 100}, two, {2950, 4}},
      {"off every display", {5000, 5000, 1}, {400, 100}, two, {4800, 5006}},
      {"no displays known", {1180, 300, 1}, {400, 100}, {}, {980, 306}},
      {"halves away from zero", {100.5, 10.5, 1}, {200, 100}, {}, {1, 17}},
      {"negative halves away from zero", {-100.5, 10, 1}, {200, 100}, {}, {-201, 16}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(saying::place_bubble(c.anchor, c.size, c.displays), c.position) << c.what;
}

// Halves round away from zero. Values beyond 32 bits stop at the nearest limit and a value that is
// not a number becomes 0, since casting either straight to an integer would be undefined
// behaviour.
TEST(BubblePlacement, WindowCoordinatesSaturate) {
  EXPECT_EQ(saying::to_window_coordinate(12.5), 13);
  EXPECT_EQ(saying::to_window_coordinate(-12.5), -13);
  EXPECT_EQ(saying::to_window_coordinate(1e12), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(saying::to_window_coordinate(-1e12), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(saying::to_window_coordinate(std::nan("")), 0);
}

TEST(BubbleSizes, ReportsAreBoundedAndEachKindKeepsItsOwn) {
  // Width is held to 120 to 720 and height to 60 to 400, so 90 x 1000 becomes 120 x 400.
  EXPECT_EQ(saying::reported_size(90, 1000), (saying::BubbleSize{120, 400}));
  // Fractions round up, 80.01 to 81, so the window is never smaller than the size reported within
  // the bounds.
  EXPECT_EQ(saying::reported_size(300.2, 80.01), (saying::BubbleSize{301, 81}));
  EXPECT_EQ(saying::reported_size(800, 10), (saying::BubbleSize{720, 60}));
  // A measurement that is not a number falls to the minimum, so the bubble keeps a usable size.
  EXPECT_EQ(saying::reported_size(std::nan(""), std::nan("")), (saying::BubbleSize{120, 60}));

  // With nothing reported yet, each kind falls back to its own default. Storing a clock card size
  // must leave the saying card's alone.
  saying::BubbleSizes sizes;
  EXPECT_EQ(saying::size_for(sizes, "saying"), saying::kSayingDefaultSize);
  EXPECT_EQ(saying::size_for(sizes, "clock-card"), saying::kClockCardDefaultSize);
  sizes.clock_card = {200, 90};
  EXPECT_EQ(saying::size_for(sizes, "clock-card"), (saying::BubbleSize{200, 90}));
  EXPECT_EQ(saying::size_for(sizes, "saying"), saying::kSayingDefaultSize);
  // Any label but the clock card's is the saying card.
  EXPECT_EQ(saying::size_for(sizes, "main"), saying::kSayingDefaultSize);
}

TEST(BubbleFollow, ClosesWhenTimeIsUpAndThePointerIsAwayOrTheCharmChanged) {
  using enum saying::FollowStep;
  // The first flag says whether the charm is still the same, the second whether the pointer is
  // over it or the bubble.
  const saying::CheckAnswer away{true, false};
  const saying::CheckAnswer hovered{true, true};
  // Hovered on purpose: a changed charm closes the bubble even under the pointer and before its
  // time is up.
  const saying::CheckAnswer changed{false, true};
  struct Case {
    std::string what;
    std::optional<saying::CheckAnswer> answer;
    double elapsed;
    saying::FollowStep step;
  };
  // The saying's own time is 15 seconds here. Hovering holds the bubble open past that, but only
  // up to 180 seconds, and the limit itself closes it. Without an answer the pointer counts as
  // away: the bubble stays until its time is up and then closes.
  const Case cases[] = {
      {"early, away", away, 3, go_on},
      {"time up, away", away, 15, close},
      {"time up, hovered", hovered, 60, go_on},
      {"180 s, hovered", hovered, 180, close},
      {"just before 180 s, hovered", hovered, 179.9, go_on},
      {"charm changed, early", changed, 1, close},
      {"no answer, early", std::nullopt, 3, go_on},
      {"no answer, time up", std::nullopt, 15, close},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(saying::follow_step(c.answer, std::chrono::duration<double>(c.elapsed), 15s), c.step)
        << c.what;
  }
}

TEST(TapSaying, NeverTheSameSayingTwiceInARowOnOneCharm) {
  const std::optional<saying::LastSaying> none;
  const saying::LastSaying last_a1{"a", 1};
  struct Case {
    std::string what;
    std::uint64_t r;
    std::size_t count;
    std::string charm;
    std::optional<saying::LastSaying> last;
    std::size_t index;
  };
  // The index is r modulo count, moved on by one, with wrapping, if it equals the last index on
  // the same charm. So 7 % 3 = 1 becomes 2 after a last of 1, and 5 % 3 = 2 wraps to 0 after a
  // last of 2. With a single saying the step wraps back to 0, so it has to repeat.
  const Case cases[] = {
      {"first tap", 7, 3, "a", none, 1},
      {"would repeat: moves on", 7, 3, "a", last_a1, 2},
      {"would repeat the last: wraps", 5, 3, "a", saying::LastSaying{"a", 2}, 0},
      {"another charm's last saying does not count", 7, 3, "b", last_a1, 1},
      {"one saying repeats", 9, 1, "a", saying::LastSaying{"a", 0}, 0},
      {"two sayings alternate", 4, 2, "a", saying::LastSaying{"a", 0}, 1},
      {"two sayings alternate back", 5, 2, "a", saying::LastSaying{"a", 1}, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(saying::choose_saying(c.r, c.count, c.charm, c.last), c.index) << c.what;

  // Taps in a row with any numbers never repeat on a charm of three sayings.
  std::optional<saying::LastSaying> last;
  // The numbers include repeats on purpose. Traced through the rule, the indexes are 0, 1, 0, 1,
  // 2, 1, 2, 0: the second 0 would repeat and moves to 1, and the final 2 would repeat and wraps
  // to 0.
  for (std::uint64_t r : {0u, 0u, 3u, 3u, 1u, 4u, 4u, 2u}) {
    const std::size_t index = saying::choose_saying(r, 3, "a", last);
    if (last) {
      EXPECT_NE(index, last->index) << r;
    }
    // Each choice feeds the next one; without this update every draw would look like a first tap
    // and the check above would never run.
    last = saying::LastSaying{"a", index};
  }
  // The number is multiplied by 7919: 3 * 7919 = 23757. For large input the unsigned product wraps
  // modulo 2^64, which is well defined, so the largest value is valid input too.
  EXPECT_EQ(saying::fallback_saying_number(3), 23757u);
  EXPECT_EQ(saying::fallback_saying_number(std::numeric_limits<std::uint64_t>::max()),
            std::numeric_limits<std::uint64_t>::max() * 7919u);
}

TEST(TapSaying, LuckyLineNumbersRunFromOneToSixteen) {
  // The line is the number modulo 16, plus one: 15 gives 16 and 16 starts again at 1. For
  // 0xFFFFFFF4 the remainder is 4, so the line is 5.
  EXPECT_EQ(saying::lucky_line_number(0u), 1);
  EXPECT_EQ(saying::lucky_line_number(15u), 16);
  EXPECT_EQ(saying::lucky_line_number(16u), 1);
  EXPECT_EQ(saying::lucky_line_number(0xFFFFFFF4u), 5);
  // With no number to draw from, a fixed line in the middle of the range is used.
  EXPECT_EQ(saying::lucky_line_number(std::nullopt), 8);
}

}  // namespace
