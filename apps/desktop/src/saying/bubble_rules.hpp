#pragma once

// The saying bubble's rules, apart from its windows: what a bubble shows,
// where it goes, how big it may be, when its follow thread closes it, and
// which saying a tap picks. Plain functions; saying.hpp puts them on the
// desktop.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "charm/overlay_port.hpp"
#include "swaylet_core/display.hpp"
#include "swaylet_core/json.hpp"
#include "swaylet_core/manifest.hpp"

namespace swaylet_desktop::saying {

// The two bubble windows; both show the page "saying".
inline constexpr std::string_view kSayingLabel = "saying";
inline constexpr std::string_view kClockCardLabel = "clock-card";
inline constexpr std::string_view kBubblePage = "index.html?page=saying";
// The event that carries a payload to its window.
inline constexpr std::string_view kSayingEvent = "saying";

// A festival line on its day or before it (greetings), and the clock card's
// two kinds (the clock charm); a bubble without one is a plain saying card.
enum class Festive { day, soon };
enum class Clock { alarm, tip };

// What a bubble window shows; sent with the event "saying" and answered by
// "current_saying".
struct SayingPayload {
  std::string text;                 // trimmed
  std::optional<std::string> note;  // none when blank
  std::optional<std::string> label;
  std::vector<swaylet_core::manifest::MessageExplanation> explanations;  // none blank
  std::optional<swaylet_core::manifest::MessageStyle> style;
  std::uint64_t serial = 0;  // the opening's generation
  std::optional<Festive> festive;
  std::optional<Clock> clock;
  std::uint64_t seconds = 0;  // how long it stays when not hovered
  bool lucky = false;

  friend bool operator==(const SayingPayload&, const SayingPayload&) = default;
};

SayingPayload make_payload(const swaylet_core::manifest::CharmMessage& message,
                           const std::optional<swaylet_core::manifest::MessageStyle>& style,
                           std::optional<Festive> festive, std::optional<Clock> clock,
                           std::uint64_t seconds, std::uint64_t serial, bool lucky);

// Keys in a fixed order: "text", "note", "label", "explanations", "style",
// "serial", then "festive" and "clock" when present, "seconds", and "lucky"
// only when true. Charm texts go as they are: the page shows them as text.
swaylet_core::json::Value to_json(const SayingPayload& payload);

// The window of a payload: the clock card when it has a clock value.
std::string_view label_for(const SayingPayload& payload);

// A bubble's size in points (GTK units).
struct BubbleSize {
  double width = 0.0;
  double height = 0.0;
  friend bool operator==(const BubbleSize&, const BubbleSize&) = default;
};
inline constexpr BubbleSize kSayingDefaultSize{680.0, 240.0};
inline constexpr BubbleSize kClockCardDefaultSize{340.0, 130.0};

// The last size each kind's page reported; 0 until it did.
struct BubbleSizes {
  BubbleSize saying;
  BubbleSize clock_card;
};
bool is_clock_card(std::string_view label);
// The kind's reported size, else its default.
BubbleSize size_for(const BubbleSizes& sizes, std::string_view label);
// A page's report made whole: 120..720 by 60..400 points, rounded up.
BubbleSize reported_size(double width, double height);

// A window position in desktop pixels.
struct BubblePosition {
  double x = 0.0;
  double y = 0.0;
  friend bool operator==(const BubblePosition&, const BubblePosition&) = default;
};
// Centred under the anchor, 6 points below it, kept inside the visible frame
// of the first display whose frame holds the anchor (one pixel of slack above
// its top edge); a bubble too big for that frame sits at its left or top
// edge. Not clamped when no display holds the anchor (or none is known).
// Each coordinate rounded half away from zero.
BubblePosition place_bubble(const TapAt& anchor, BubbleSize size,
                            const std::vector<swaylet_core::display::DisplayInfo>& displays);
// A position as the window takes it: saturated to 32 bits, not-a-number as 0.
std::int32_t to_window_coordinate(double value);

// The follow thread's look at its bubble, answered on the main thread: the
// hanging charm is still the one of the opening, and the pointer is on the
// bubble.
struct CheckAnswer {
  bool alive = true;
  bool hovered = false;
};
inline constexpr std::chrono::milliseconds kFollowStep{250};
inline constexpr std::chrono::seconds kFollowAnswerWait{2};
inline constexpr std::chrono::seconds kFollowLongest{180};
enum class FollowStep { go_on, close };
// No answer counts as not hovered and skips the alive test; after 180 s the
// bubble closes even while hovered.
FollowStep follow_step(std::optional<CheckAnswer> answer, std::chrono::duration<double> elapsed,
                       std::chrono::seconds seconds);

// The saying a tap last opened; a tap on another charm replaces it.
struct LastSaying {
  std::string charm_id;
  std::size_t index = 0;
};
// Which of a charm's `count` sayings a tap opens for the random number `r`:
// r mod count, moved on by one when it would repeat the last saying of the
// same charm (a charm with one saying repeats it).
std::size_t choose_saying(std::uint64_t r, std::size_t count, std::string_view charm_id,
                          const std::optional<LastSaying>& last);
// When the random source fails: the bubble generation times 7919 (wrapping).
std::uint64_t fallback_saying_number(std::uint64_t generation);
// Which of the sixteen greeting lines the lucky line notes: 1..16 from the
// random number, 8 without one.
int lucky_line_number(std::optional<std::uint32_t> r);

}  // namespace swaylet_desktop::saying
