#include "scoreboard/scoreboard_window.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "controller.hpp"
#include "swaylet_core/display.hpp"
#include "swaylet_core/features.hpp"
#include "swaylet_core/numeric.hpp"

namespace swaylet_desktop::controller {

namespace {

using swaylet_core::display::DisplayInfo;

// The charm's display, else the primary one, else the first; null for none.
const DisplayInfo* board_display(App& app, const std::vector<DisplayInfo>& displays) {
  if (displays.empty())
    return nullptr;
  if (const auto id = app.overlay.current_display()) {
    for (const DisplayInfo& display : displays) {
      if (display.id == *id)
        return &display;
    }
  }
  for (const DisplayInfo& display : displays) {
    if (display.primary)
      return &display;
  }
  return &displays.front();
}

double place_fraction(std::string_view place) {
  if (place == "left")
    return 1.0 / 6.0;
  if (place == "middle")
    return 0.5;
  return 5.0 / 6.0;
}

std::int64_t whole_place(double value) {
  return swaylet_core::saturating_cast<std::int32_t>(std::round(value));
}

WindowRequest board_request() {
  WindowRequest request =
      floating_window(std::string(kScoreboardLabel), "index.html?page=scoreboard", 320, 260);
  // The board belongs to the workspace it was hung on.
  request.sticky = false;
  return request;
}

}  // namespace

void place_scoreboard(App& app, std::string_view place) {
  if (!app.desktop.has_window(kScoreboardLabel))
    return;
  const std::vector<DisplayInfo> displays = app.desktop.displays();
  const DisplayInfo* display = board_display(app, displays);
  if (display == nullptr)
    return;
  const double scale = std::max(display->scale, 1.0);
  const scoreboard::BoardSize size = app.scores.board_size();
  const double width = size.width * scale;
  const double height = size.height * scale;
  const auto& frame = display->visible_frame;
  const double centred = frame.x + frame.width * place_fraction(place) - width / 2.0;
  const double x = std::clamp(centred, frame.x, std::max(frame.x, frame.x + frame.width - width));
  app.desktop.resize_window(kScoreboardLabel, swaylet_core::display::whole_pixels(width),
                            swaylet_core::display::whole_pixels(height));
  app.desktop.move_window(kScoreboardLabel, whole_place(x), whole_place(frame.y));
}

void show_scoreboard(App& app) {
  const auto [settings, hide_in_full_screen] = app.shared().with_state([](AppState& state) {
    return std::pair(state.scoreboard, state.preferences.hide_in_full_screen);
  });
  const bool feature_on = swaylet_core::features::usable("scoreboard");
  std::optional<std::pair<scoreboard::Match, std::int64_t>> hung;
  if (settings.match_id)
    hung = app.scores.cache.find(*settings.match_id);

  // A full-screen window on the charm's display, where the board hangs, keeps
  // it out of the way as it does the charm; the overlay's full-screen watch
  // runs this again when that window comes and goes.
  const bool show =
      feature_on && hung.has_value() && !(hide_in_full_screen && app.overlay.full_screen_active());
  if (!show) {
    if (app.desktop.window_visible(kScoreboardLabel))
      app.desktop.hide_window(kScoreboardLabel);
    return;
  }

  if (!app.desktop.has_window(kScoreboardLabel)) {
    if (auto built = app.desktop.create_window(board_request()); !built) {
      std::cerr << "[swaylet] could not open the scoreboard: " << built.error() << "\n";
      return;
    }
    const bool hide_from_capture = app.shared().with_state(
        [](AppState& state) { return state.preferences.hide_from_capture; });
    app.desktop.set_content_protection(kScoreboardLabel, hide_from_capture);
  }
  // A new window's view is not loaded yet: it asks for the match itself.
  app.desktop.emit_to(
      kScoreboardLabel, "scoreboard",
      scoreboard::scoreboard_payload_json(hung->first, settings.design, hung->second));
  place_scoreboard(app, settings.place);
  if (!app.desktop.window_visible(kScoreboardLabel))
    app.desktop.show_window(kScoreboardLabel);
}

void show_scoreboard_main(App& app) {
  show_scoreboard(app);
}

}  // namespace swaylet_desktop::controller
