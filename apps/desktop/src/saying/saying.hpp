#pragma once

// The saying bubble beside the charm and the tap that opens it. Every short
// message at the charm goes through show_bubble: tap sayings and the lucky
// line, the clock's alarm and tip cards, fun results, the step-aside tip, the
// clock-alarm key's notice, greetings and festival lines. At most one bubble
// shows; a newer opening takes over from an older one. Main thread, except
// where a function says otherwise.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "charm/overlay_port.hpp"
#include "saying/bubble_rules.hpp"
#include "swaylet_core/json.hpp"
#include "swaylet_core/manifest.hpp"

namespace swaylet_desktop::controller {
class App;
struct ScreenPoint;
}  // namespace swaylet_desktop::controller

namespace swaylet_desktop::saying {

// The bubble's state, one per application.
struct BubbleState {
  // Raised by every opening and every explicit close: a follow thread whose
  // opening is no longer the latest ends without touching a window.
  std::atomic<std::uint64_t> generation{0};
  // Set by the tap right before a lucky opening; the next opening takes it.
  std::atomic<bool> lucky_next{false};

  // Each lock is held only to copy a value in or out.
  std::mutex payload_mutex;
  std::optional<SayingPayload> current;  // the last opening's; cleared by the clock card's close
  std::mutex anchor_mutex;
  std::optional<TapAt> anchor;  // the last opening's, to place a window again after it resized
  std::mutex last_saying_mutex;
  std::optional<LastSaying> last_saying;  // the tap's, so a charm's sayings do not repeat

  BubbleSizes sizes;  // main thread only
};

// The point below the hanging charm as an anchor.
TapAt anchor_at(const controller::ScreenPoint& point);

// Opens the bubble below `anchor` (desktop pixels with the display's scale):
// the clock card when `clock` is given, else the saying card, hiding the
// other kind. Builds its window on first use; afterwards it is refilled,
// moved and shown. It stays `seconds` (longer while the pointer is on it,
// 180 s at most) and closes early when the hanging charm changes. Failures
// are printed here, once ("[swaylet] could not open the saying bubble: …").
void show_bubble(controller::App& app, const TapAt& anchor,
                 const swaylet_core::manifest::CharmMessage& message,
                 const std::optional<swaylet_core::manifest::MessageStyle>& style,
                 std::optional<Festive> festive, std::optional<Clock> clock,
                 std::chrono::seconds seconds);

// Whether a one-time message can open without covering another bubble (a
// tap's saying or lucky line, an alarm's card): not while either kind shows.
// Callers that must neither lose such a message nor eat another ask first.
bool can_show_bubble(controller::App& app);

// The bubble as its openers take it, so their rules can be tried against
// another one; `app_bubble` is the application's.
struct Bubble {
  std::function<bool(controller::App&)> can_show;
  std::function<void(controller::App&, const TapAt&, const swaylet_core::manifest::CharmMessage&,
                     const std::optional<swaylet_core::manifest::MessageStyle>&,
                     std::optional<Festive>, std::optional<Clock>, std::chrono::seconds)>
      show;
};
Bubble app_bubble();

// The follow thread's look at its bubble (see CheckAnswer).
struct FollowRecord {
  std::string label;
  std::uint64_t generation = 0;
  std::optional<std::string> charm_id;  // the overlay's at the opening
  std::chrono::steady_clock::time_point start;
  std::chrono::seconds seconds{0};
};
CheckAnswer check_bubble(controller::App& app, const FollowRecord& record);
// Hides the window of `label` if no opening or close came after `generation`.
void close_bubble_if_current(controller::App& app, std::string_view label,
                             std::uint64_t generation);
// "saying_close": ends the saying card's follow thread and hides it; the
// clock card closes through its own buttons.
void close_bubble(controller::App& app);

// The clock card's buttons and a tap that silences the alarm: the
// "clock-card" window hides and, while the clock card is the last opening,
// its follow thread ends and "current_saying" answers null; a bubble opened
// since keeps its own.
void close_clock_card(controller::App& app);

// "current_saying": the last payload, or null. Any thread.
swaylet_core::json::Value current_saying(controller::App& app);
// "saying_size": the calling window's page reports its size in points; the
// window takes it (within 120..720 × 60..400) and is placed again.
void saying_size(controller::App& app, std::string_view caller, double width, double height);

// A fun corner answer at the charm: it hops and the bubble shows the trimmed
// text (140 characters at most) and note (200) for 15 s; blank text shows
// nothing. "hidden" while the charm does not show.
std::expected<void, std::string> show_fun_text(controller::App& app, std::string_view text,
                                               std::string_view note);

// The overlay's tap callback: silences a ringing alarm, marks the day's first
// tap lucky, and opens one of the charm's sayings (never the same one twice
// in a row), or on a lucky tap of a charm without sayings the lucky line.
void on_tap(controller::App& app, const TapAt& tap);

}  // namespace swaylet_desktop::saying
