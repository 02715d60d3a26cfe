#pragma once

// Choosing the hanging charm, handing it to the overlay, its emoji and size,
// and where it hangs on screen.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace swaylet_desktop::controller {

class App;

// Whether the charm loads and can hang (a desk buddy character cannot).
bool can_hang(App& app, const std::string& id);
// "unknown" for a charm that does not load or cannot hang.
std::expected<void, std::string> select_charm(App& app, const std::string& id);
void apply_current_charm(App& app);
void apply_and_refresh(App& app);
void cycle_charm(App& app, int step);
std::expected<void, std::string> set_emoji(App& app, const std::string& emoji);
void apply_size_choice(App& app, std::string_view key);
void show_appearance_preview(App& app, float size_scale, float cord_scale, float opacity);

struct ScreenPoint {
  double x = 0.0;
  double y = 0.0;
  double scale = 1.0;
};
// The bottom of the hanging charm at rest, in desktop pixels; none off the
// main thread, before install or without a display.
std::optional<ScreenPoint> charm_screen_point(App& app);

}  // namespace swaylet_desktop::controller
