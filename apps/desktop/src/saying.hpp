#pragma once

// The saying bubble beside the charm and the tap that opens it, as the rest
// of the application meets them. The bubble's window is not part of this
// version: it cannot show, and callers that must not lose a message (a
// one-time tip, the day's lucky tap) ask `can_show_bubble` first and wait.

#include <chrono>
#include <expected>
#include <functional>
#include <string>

#include "overlay_port.hpp"
#include "swaylet_core/manifest.hpp"

namespace swaylet_desktop::controller {
class App;
struct ScreenPoint;
}  // namespace swaylet_desktop::controller

namespace swaylet_desktop::saying {

bool can_show_bubble(controller::App& app);

// Opens the bubble below `anchor` with `message` for `duration`.
std::expected<void, std::string> show_bubble(controller::App& app,
                                             const controller::ScreenPoint& anchor,
                                             const swaylet_core::manifest::CharmMessage& message,
                                             std::chrono::seconds duration);

// The bubble as its openers take it, so their rules can be tried against
// another one; `app_bubble` is the application's.
struct Bubble {
  std::function<bool(controller::App&)> can_show;
  std::function<std::expected<void, std::string>(controller::App&, const controller::ScreenPoint&,
                                                 const swaylet_core::manifest::CharmMessage&,
                                                 std::chrono::seconds)>
      show;
};
Bubble app_bubble();

// The overlay's tap callback.
void on_tap(controller::App& app, const TapAt& tap);

}  // namespace swaylet_desktop::saying
