/*
 * Decides what a saying bubble contains, how large it is, where it goes, when it closes and which
 * saying comes next. make_payload cleans a message once, and to_json and label_for work from the
 * result. Page reports pass through reported_size, size_for picks the size to use, and
 * place_bubble turns that and the tap's anchor into a position. Everything is computed from the
 * arguments alone, so callers hold the last size, the last saying and the elapsed time.
 */
#include "saying/bubble_rules.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "swaylet_core/text.hpp"

namespace swaylet_desktop::saying {

namespace json = swaylet_core::json;
namespace manifest = swaylet_core::manifest;

namespace {

// Only tests for blankness: text that is kept goes on with its surrounding spaces, unlike the main
// text, which make_payload trims.
std::optional<std::string> unless_blank(const std::optional<std::string>& text) {
  if (!text || swaylet_core::text::is_blank(*text))
    return std::nullopt;
  return text;
}

std::string_view size_name(manifest::MessageSize size) {
  switch (size) {
    case manifest::MessageSize::small:
      return "small";
    case manifest::MessageSize::medium:
      return "medium";
    case manifest::MessageSize::large:
      return "large";
  }
  return "medium";
}

json::Value style_json(const manifest::MessageStyle& style) {
  json::Object object{json::Member{"size", {}, json::Value(size_name(style.size))}};
  // A colour that is not set gets no key at all rather than a null.
  auto add = [&object](std::string_view key, const std::optional<std::string>& colour) {
    if (colour)
      object.push_back(json::Member{std::string(key), {}, json::Value(*colour)});
  };
  add("background", style.background);
  add("text", style.text);
  add("note", style.note);
  add("accent", style.accent);
  return object;
}

double rounded(double value) {
  // std::round rounds halves away from zero.
  return std::round(value);
}

}  // namespace

SayingPayload make_payload(const manifest::CharmMessage& message,
                           const std::optional<manifest::MessageStyle>& style,
                           std::optional<Festive> festive, std::optional<Clock> clock,
                           std::uint64_t seconds, std::uint64_t serial, bool lucky) {
  SayingPayload payload;
  payload.text = std::string(swaylet_core::text::trim(message.text));
  payload.note = unless_blank(message.note);
  payload.label = unless_blank(message.label);
  // Blank explanations are dropped one by one; the others keep their order.
  for (const manifest::MessageExplanation& explanation : message.explanations) {
    if (!swaylet_core::text::is_blank(explanation.text))
      payload.explanations.push_back(explanation);
  }
  payload.style = style;
  payload.serial = serial;
  payload.festive = festive;
  payload.clock = clock;
  payload.seconds = seconds;
  payload.lucky = lucky;
  return payload;
}

json::Value to_json(const SayingPayload& payload) {
  json::Array explanations;
  for (const manifest::MessageExplanation& explanation : payload.explanations) {
    explanations.push_back(json::Object{json::Member{"by", {}, json::Value(explanation.by)},
                                        json::Member{"text", {}, json::Value(explanation.text)}});
  }
  // A missing note, label or style is still written, as a null, whereas festive, clock and lucky
  // are left out when they do not apply.
  json::Object object{
      json::Member{"text", {}, json::Value(payload.text)},
      json::Member{"note", {}, json::Value::optional(payload.note)},
      json::Member{"label", {}, json::Value::optional(payload.label)},
      json::Member{"explanations", {}, json::Value(std::move(explanations))},
      json::Member{"style", {}, payload.style ? style_json(*payload.style) : json::Value()},
      json::Member{"serial", {}, json::Value(payload.serial)},
  };
  if (payload.festive) {
    object.push_back(json::Member{
        "festive", {}, json::Value(*payload.festive == Festive::day ? "day" : "soon")});
  }
  if (payload.clock) {
    object.push_back(
        json::Member{"clock", {}, json::Value(*payload.clock == Clock::alarm ? "alarm" : "tip")});
  }
  object.push_back(json::Member{"seconds", {}, json::Value(payload.seconds)});
  if (payload.lucky)
    object.push_back(json::Member{"lucky", {}, json::Value(true)});
  return object;
}

std::string_view label_for(const SayingPayload& payload) {
  return payload.clock ? kClockCardLabel : kSayingLabel;
}

bool is_clock_card(std::string_view label) {
  return label == kClockCardLabel;
}

BubbleSize size_for(const BubbleSizes& sizes, std::string_view label) {
  const bool clock = is_clock_card(label);
  const BubbleSize reported = clock ? sizes.clock_card : sizes.saying;
  const BubbleSize fallback = clock ? kClockCardDefaultSize : kSayingDefaultSize;
  // Width and height fall back separately: a saying reported as 500 by 0 becomes 500 by 240.
  return BubbleSize{reported.width > 0.0 ? reported.width : fallback.width,
                    reported.height > 0.0 ? reported.height : fallback.height};
}

BubbleSize reported_size(double width, double height) {
  auto whole = [](double value, double least, double most) {
    // Not-a-number has to be caught first, because clamping by comparison can't be relied on for
    // it. The limits are whole numbers, so rounding up after the clamp stays within them: 300.2
    // becomes 301, and 900 becomes 720 as a width.
    if (std::isnan(value))
      return least;
    return std::ceil(std::min(std::max(value, least), most));
  };
  return BubbleSize{whole(width, 120.0, 720.0), whole(height, 60.0, 400.0)};
}

BubblePosition place_bubble(const TapAt& anchor, BubbleSize size,
                            const std::vector<swaylet_core::display::DisplayInfo>& displays) {
  // The size is in points and the anchor in pixels, so the size and the 6-point gap are scaled. At
  // scale 2, a 340-point card is 680 pixels wide and starts 340 pixels left of the anchor.
  const double scale = std::isnan(anchor.scale) ? 1.0 : std::max(anchor.scale, 1.0);
  const double w = size.width * scale;
  const double h = size.height * scale;
  double x = anchor.x - w / 2.0;
  double y = anchor.y + 6.0 * scale;
  auto holds = [&anchor](const swaylet_core::display::DisplayInfo& display) {
    const auto& f = display.frame;
    // The right and bottom edges are excluded, so a point on the border of two side-by-side
    // displays belongs to the right-hand one.
    return f.x <= anchor.x && anchor.x < f.x + f.width && f.y - 1.0 <= anchor.y &&
           anchor.y < f.y + f.height;
  };
  if (auto display = std::ranges::find_if(displays, holds); display != displays.end()) {
    const auto& v = display->visible_frame;
    // The inner maximum keeps the upper limit from falling below the left edge. For a frame 600
    // wide at 0 and a bubble of 680, the limit would be -80; it becomes 0, so the bubble starts at
    // the edge and runs over on the right.
    x = std::min(std::max(v.x, x), std::max(v.x, v.x + v.width - w));
    y = std::min(std::max(v.y, y), std::max(v.y, v.y + v.height - h));
  }
  return BubblePosition{rounded(x), rounded(y)};
}

std::int32_t to_window_coordinate(double value) {
  if (std::isnan(value))
    return 0;
  constexpr double low = std::numeric_limits<std::int32_t>::min();
  constexpr double high = std::numeric_limits<std::int32_t>::max();
  // Clamping comes before the cast because converting an out-of-range double to an integer is
  // undefined; both limits are exact as doubles.
  return static_cast<std::int32_t>(std::clamp(rounded(value), low, high));
}

FollowStep follow_step(std::optional<CheckAnswer> answer, std::chrono::duration<double> elapsed,
                       std::chrono::seconds seconds) {
  // The order matters: a charm that has gone closes the bubble at once, the longest time overrides
  // hovering, and only then does hovering outlast the requested seconds. Unhovered, a 10-second
  // bubble closes at exactly 10.
  if (answer && !answer->alive)
    return FollowStep::close;
  if (elapsed >= kFollowLongest)
    return FollowStep::close;
  const bool hovered = answer && answer->hovered;
  if (hovered || elapsed < seconds)
    return FollowStep::go_on;
  return FollowStep::close;
}

std::size_t choose_saying(std::uint64_t r, std::size_t count, std::string_view charm_id,
                          const std::optional<LastSaying>& last) {
  // Avoids a division by zero; the 0 is not a valid index then, so callers must check for an empty
  // list themselves.
  if (count == 0)
    return 0;
  std::size_t index = static_cast<std::size_t>(r % count);
  // With four sayings, r = 11 gives index 3; if 3 was the last one for this charm, the step wraps
  // to 0.
  if (last && last->charm_id == charm_id && count != 1 && index == last->index)
    index = index + 1 == count ? 0 : index + 1;
  return index;
}

std::uint64_t fallback_saying_number(std::uint64_t generation) {
  return generation * 7919u;
}

int lucky_line_number(std::optional<std::uint32_t> r) {
  // The low four bits give 0 to 15, shifted up by one: 23 keeps 7 and yields 8.
  return r ? static_cast<int>(*r & 15u) + 1 : 8;
}

}  // namespace swaylet_desktop::saying
