#pragma once

// The desk buddy as the application runs it: the 20-second tick that greets
// once after start and brings due or missed reminders, the visit with its
// walker window sliding along the bottom of the charm's display, the answers
// the walker sends, and the submenu's call, pause and resume. The decisions
// themselves are swaylet_core::buddy's (buddy_visit, buddy_walk); this module
// holds the locks, the clock, the windows and the menu.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "integration/menu_builder.hpp"
#include "swaylet_core/buddy_habits.hpp"
#include "swaylet_core/buddy_visit.hpp"
#include "swaylet_core/buddy_walk.hpp"
#include "swaylet_core/json.hpp"

namespace swaylet_desktop::controller {
class App;
}

namespace swaylet_desktop::buddy {

inline constexpr std::string_view kWalkerWindow = "buddy";

// The buddy's submenu facts; none while it is off or its feature is not usable.
std::optional<menu_builder::BuddyMenuState> menu_state(controller::App& app);

// "Call buddy now": a hello visit unless one is on or the feature is off.
std::expected<void, std::string> call(controller::App& app);

// The submenu's pause and resume; the menu action refreshes the menu after.
enum class PauseLength { hour, rest_of_today };
void pause(controller::App& app, PauseLength length);
void resume(controller::App& app);

// After settings were saved: a visit that is showing ends when the buddy has
// been switched off.
void leave_if_off(controller::App& app);

// The 20-second tick, on the main thread.
void tick(controller::App& app);

// Starts a visit: a greeting without a reminder (with `text`, else a hello).
void visit(controller::App& app, std::optional<swaylet_core::buddy::Reminder> reminder, bool missed,
           std::optional<std::string> text);

// Clears the visit and hides the walker window.
void end_visit(controller::App& app);
bool visit_showing(controller::App& app);

// "buddy-changed" to every view, then the status-bar line.
void notify_changed(controller::App& app);
// Rebuilds the status-bar menu when the next-reminder line changed.
void refresh_tray_line(controller::App& app);
std::optional<std::string> tray_next_line(controller::App& app);

std::optional<swaylet_core::buddy::HealthReminder> find_health(std::string_view id);
bool habit_available(std::string_view id);
// The local minute of the day now.
std::int64_t minute_of_day(controller::App& app);

// The walker's frame on the charm's display; none without a display.
std::optional<swaylet_core::buddy::WalkFrame> walk_frame(controller::App& app);
enum class Walking { in, out };
void start_slide(controller::App& app, std::uint64_t serial, Walking direction, double y,
                 double width, double from, double to);

// The walker view's commands.
swaylet_core::json::Value current_visit(controller::App& app);
std::expected<std::string, std::string> answer(controller::App& app, std::uint64_t serial,
                                               std::string_view answer);
std::string tap(controller::App& app);
void leave(controller::App& app, std::uint64_t serial);

}  // namespace swaylet_desktop::buddy
