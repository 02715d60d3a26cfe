#pragma once

// The greetings at the user's chosen times and the daily festival line, both
// in the saying bubble: the 30-second tick, the greetings page's two trials,
// the next festival (which the countdown tag shares), and the page's reply
// and save. Main thread for everything that shows; the lock of the shared
// state is held only to read or change the greeting settings.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "controller.hpp"
#include "saying/bubble_rules.hpp"
#include "swaylet_core/festivals.hpp"
#include "swaylet_core/greetings.hpp"
#include "swaylet_core/json.hpp"

namespace swaylet_desktop::controller {

// A festival line on its day, or one counting down to it.
using Festive = saying::Festive;

// What a greeting or a festival line shows in the saying bubble; it stays 15
// seconds, without label, explanations, style or clock.
struct GreetingBubble {
  std::string text;
  std::string note;
  std::optional<Festive> festive;

  friend bool operator==(const GreetingBubble&, const GreetingBubble&) = default;
};

class Greeter {
 public:
  using ShowBubble = std::function<void(App&, const ScreenPoint& anchor, const GreetingBubble&)>;
  explicit Greeter(ShowBubble show_bubble);

  // The 30-second tick: the day's festival line once its time has come, else
  // the greeting whose time it is; nothing while the charm is not shown
  // (hidden, or its panel hidden for a full-screen window) or held.
  void tick(App& app);

  // The hello for `minute` with the own message, else the built-in line
  // `line` (1 without one). The charm hops; no bubble without an anchor.
  void show_greeting(App& app, std::uint32_t minute, std::string_view own_message,
                     std::optional<std::uint64_t> line);
  void show_festival_line(App& app, const swaylet_core::festivals::Festival& festival,
                          std::int64_t days);

  // "greeting_now" and "festival_now": shown, or "hidden", "no_list" or
  // "no_festival". They use up no time of the day and save nothing.
  std::expected<void, std::string> show_greeting_now(App& app);
  std::expected<void, std::string> show_festival_now(App& app);

 private:
  void hop_and_show(App& app, const GreetingBubble& bubble);

  ShowBubble show_bubble_;
};

// The application's greeter, over the saying bubble.
Greeter& app_greeter();
// What the greetings thread posts.
void greetings_tick(App& app);

// The nearest festival within the settings' festival days for their country
// (the user's own when none is chosen), with its day count; none when no
// festival is that near. Call without the state lock.
std::optional<swaylet_core::festivals::Upcoming> next_festival(
    App& app, const swaylet_core::greetings::Greetings& settings, std::int64_t today);

// The built-in line to show, 1 to 16: from the random number (8 without
// one), moved on by one when it would repeat the last line, and kept as the
// last line. Under the state lock.
std::uint64_t choose_line(swaylet_core::greetings::Greetings& settings,
                          std::optional<std::uint32_t> random);

// The hello for the period of the day of `minute`, by first name when one
// is known.
std::string hello_line(std::uint32_t minute, std::string_view first_name);

// The greetings page's reply: the stored settings, the user's first name
// and country, the countries that have festivals, and the next 6 festivals.
swaylet_core::json::Value greetings_info(App& app);
// Stores a page's settings, tidied, with the stored bookkeeping; a refusal
// answers its code and changes nothing.
std::expected<void, std::string> save_greetings(App& app,
                                                swaylet_core::greetings::Greetings settings);

}  // namespace swaylet_desktop::controller
