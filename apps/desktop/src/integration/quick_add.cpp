/*
 * Opens, hides and saves from a small window for adding one reminder. The window is built on the
 * first opening and reused afterwards, since hiding keeps it alive; each opening places it again,
 * presents it and then sends its view the open event. When the feature is off or the window can't
 * be built, the main window is shown instead.
 */
#include "integration/quick_add.hpp"

#include <iostream>

#include "buddy/buddy.hpp"
#include "buddy/buddy_page.hpp"
#include "controller.hpp"
#include "integration/menu.hpp"
#include "integration/quick_add_place.hpp"
#include "swaylet_core/features.hpp"

namespace swaylet_desktop::buddy {

namespace features = swaylet_core::features;
using controller::App;

namespace {

constexpr std::string_view kFallbackPage = "buddy-add";

// Floating like the bubbles, but it has to take the keyboard: a managed
// dialog-like window that is neither resized, minimised nor maximised.
WindowRequest quick_add_window() {
  WindowRequest request =
      floating_window(std::string(kQuickAddWindow), "index.html?page=quick-add",
                      static_cast<int>(quick_add::kWidth), static_cast<int>(quick_add::kHeight));
  request.minimizable = false;
  request.focused = true;
  request.focusable = true;
  request.sticky = false;
  request.type = WindowType::utility;
  return request;
}

}  // namespace

void open_quick_add(App& app, std::optional<std::uint32_t> action_time) {
  // Both switches must be on; either one off leads to the main window's page.
  if (!features::usable("buddy") || !features::usable("buddy.own")) {
    controller::show_main_window(app, kFallbackPage);
    return;
  }
  if (!app.desktop.has_window(kQuickAddWindow)) {
    if (auto built = app.desktop.create_window(quick_add_window()); !built) {
      std::cerr << "[swaylet] could not open the quick add box: " << built.error() << "\n";
      controller::show_main_window(app, kFallbackPage);
      return;
    }
    // Applied once the window exists and before it is first presented, so a new box does not
    // appear on screen ahead of the capture preference.
    const bool hide_from_capture = app.shared().with_state(
        [](controller::AppState& s) { return s.preferences.hide_from_capture; });
    app.desktop.set_content_protection(kQuickAddWindow, hide_from_capture);
  }
  // Gathered after the window is sure to exist, so that its inner height can be read even on the
  // first opening.
  const quick_add::PlaceFacts facts{app.desktop.displays(), app.desktop.pointer(),
                                    app.desktop.window_outer_rect(kQuickAddWindow),
                                    app.desktop.inner_height(kQuickAddWindow)};
  if (const auto rect = quick_add::place(facts)) {
    app.desktop.resize_window(kQuickAddWindow, rect->width, rect->height);
    app.desktop.move_window(kQuickAddWindow, rect->x, rect->y);
  } else {
    // With no display to measure against, the box keeps its size and is only centred.
    app.desktop.center_window(kQuickAddWindow);
  }
  app.desktop.present_window_at(kQuickAddWindow, action_time);
  app.desktop.emit_to(kQuickAddWindow, kQuickAddOpenEvent, swaylet_core::json::Value());
}

void hide_quick_add(App& app) {
  if (app.desktop.has_window(kQuickAddWindow))
    app.desktop.hide_window(kQuickAddWindow);
}

std::expected<swaylet_core::json::Value, std::string> quick_add_save(
    App& app, swaylet_core::buddy::OwnReminder reminder) {
  // A refused reminder returns its error at once, so the steps that follow, and the change notice
  // to others, run only after a successful add.
  if (auto added = add_own_reminder(app, std::move(reminder)); !added)
    return std::unexpected(std::move(added.error()));
  leave_if_off(app);
  notify_changed(app);
  return swaylet_core::json::Value();
}

}  // namespace swaylet_desktop::buddy
