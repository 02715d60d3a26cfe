/*
 * Changes which charm hangs and how it looks, in two separate steps: the shared application state
 * is updated and saved, and the overlay is told. Selecting a charm touches only the state, so
 * callers follow it with the apply step, which reads the chosen id back and hands it to the
 * overlay. The preview goes to the overlay alone and leaves the state as it was. The screen point
 * is worked out from both, the state giving sizes and position and the overlay the charm and
 * display in use.
 */
#include "charm/charm_selection.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <iterator>

#include "catalogue/gallery.hpp"
#include "controller.hpp"
#include "integration/menu.hpp"
#include "timer/rotation.hpp"

namespace swaylet_desktop::controller {

using swaylet_core::display::Placement;

bool can_hang(App& app, const std::string& id) {
  auto charm = app.charms.load(id);
  return charm && !charm->buddy;
}

std::expected<void, std::string> select_charm(App& app, const std::string& id) {
  // Checked before anything changes, so a refused id leaves the state and the saved file as they
  // were.
  if (!can_hang(app, id))
    return std::unexpected(std::string("unknown"));
  // A clock set before 1970 gives a negative time, which counts as 0 here.
  std::int64_t now = std::max<std::int64_t>(app.options.unix_time(), 0);
  app.shared().with_state([&](AppState& state) {
    state.charm = id;
    charm_chosen(app, state, id, now);
  });
  save_state(app);
  return {};
}

void apply_current_charm(App& app) {
  auto charm = app.shared().with_state([](AppState& state) { return state.charm; });
  if (!charm)
    return;
  if (auto set = app.overlay.set_charm(*charm); !set)
    std::cerr << "[swaylet] could not show " << *charm << ": " << set.error() << "\n";
  // A hidden charm is shown again, even when set_charm failed. The pending re-hide is cleared
  // first, or it could hide the charm again.
  if (app.overlay.installed() && !app.overlay.visible()) {
    app.overlay.clear_auto_hide();
    app.overlay.set_visible(true);
  }
}

void apply_and_refresh(App& app) {
  apply_current_charm(app);
  refresh_tray(app);
}

void cycle_charm(App& app, int step) {
  AppState state = app.shared().snapshot();
  std::vector<std::string> list = running_rotation_members(app, state);
  // Fewer than two entries leave nothing to step to, so the choice widens from the running
  // rotation to the favourites, then to every listable charm that loads.
  if (list.size() < 2)
    list = gallery::usable_favorites(state.favorites, app.charms);
  if (list.size() < 2) {
    list.clear();
    for (std::string& id : app.charms.listable()) {
      if (app.charms.load(id))
        list.push_back(std::move(id));
    }
  }
  if (list.empty())
    return;
  std::string current = state.charm.value_or(std::string(kBuiltinCharm));
  auto found = std::find(list.begin(), list.end(), current);
  long long position = found == list.end() ? 0 : std::distance(list.begin(), found);
  long long size = static_cast<long long>(list.size());
  // Adding the size before the second remainder keeps a backward step in range: with 3 charms,
  // position 0 and step -1, -1 % 3 is -1, and (-1 + 3) % 3 is 2, the last one.
  long long index = ((position + step) % size + size) % size;
  if (select_charm(app, list[static_cast<std::size_t>(index)]))
    apply_current_charm(app);
}

std::expected<void, std::string> set_emoji(App& app, const std::string& emoji) {
  // The overlay goes first: an emoji it refuses is neither stored nor saved.
  if (auto set = app.overlay.set_emoji(emoji); !set)
    return std::unexpected(set.error());
  app.shared().with_state([&](AppState& state) { state.emoji = emoji; });
  save_state(app);
  return {};
}

void apply_size_choice(App& app, std::string_view key) {
  auto scale = size_choice_scale(key);
  if (!scale)
    return;
  float cord = app.shared().with_state([&](AppState& state) {
    state.preferences.size_scale = *scale;
    state.size = std::string(nearest_size_key(*scale));
    return effective_cord_scale(state.preferences.cord_scale);
  });
  save_state(app);
  if (auto resized = app.overlay.set_scale(*scale, cord); !resized)
    std::cerr << "[swaylet] could not resize: " << resized.error() << "\n";
  refresh_tray(app);
}

void show_appearance_preview(App& app, float size_scale, float cord_scale, float opacity) {
  if (auto resized = app.overlay.set_scale(size_scale, cord_scale); !resized)
    std::cerr << "[swaylet] could not resize: " << resized.error() << "\n";
  if (app.overlay.installed()) {
    app.overlay.set_opacity(opacity);
    if (app.overlay.visible())
      app.overlay.render_frame();
  }
}

std::optional<ScreenPoint> charm_screen_point(App& app) {
  if (!app.desktop.on_main_thread())
    return std::nullopt;
  AppState state = app.shared().snapshot();
  auto shown = app.overlay.charm_id();
  if (!app.overlay.installed() || !shown)
    return std::nullopt;
  auto charm = app.charms.load(*shown);
  if (!charm)
    return std::nullopt;
  double h = effective_size_scale(state.preferences, state.size);
  double c = effective_cord_scale(state.preferences.cord_scale);
  double r = charm->rope_length.value_or(120.0f);
  double s = charm->size;
  Placement placement = state.placement;
  // The display comes from the overlay, while the fraction across it comes from the state.
  placement.display = app.overlay.current_display();
  auto displays = app.desktop.displays();
  const auto* display = swaylet_core::display::resolve(displays, placement);
  if (!display)
    return std::nullopt;
  double k = std::max(1.0, display->scale);
  // Infinities are clamped, but NaN passes through because its comparisons are false; the next
  // check turns it into 0.
  double fraction = std::clamp(static_cast<double>(state.placement.x_fraction), 0.0, 1.0);
  if (!std::isfinite(fraction))
    fraction = 0.0;
  // The charm grows with h but the cord only with its square root. With k 2, s 100, h 1.44, c 0.5
  // and r 120, the drop is 2 * (144 + 1.2 * 0.5 * 120) = 432 pixels below the frame's top.
  return ScreenPoint{display->visible_frame.x + fraction * display->visible_frame.width,
                     display->visible_frame.y + k * (s * h + std::sqrt(h) * c * r), k};
}

}  // namespace swaylet_desktop::controller
