#pragma once

// The charm timer as the rest of the application meets it: which charms take
// turns and by which table, checking and starting a timer from the pages,
// moving the charm on, the 20-second tick, pausing and stopping, and the
// status the menus and the pages show. The timer's record and its pure rules
// are the core's (swaylet_core::rotation).

#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "swaylet_core/app_state.hpp"
#include "swaylet_core/json.hpp"
#include "swaylet_core/rotation.hpp"
#include "timer/rotation_request.hpp"

namespace swaylet_desktop::controller {

class App;
using swaylet_core::app_state::AppState;
using swaylet_core::rotation::PackTime;
using swaylet_core::rotation::Rotation;
using swaylet_core::rotation::RotationEvery;
using swaylet_core::rotation::RotationSource;

// The charm a time table last named, so that a charm the user chose during
// a slot stays until the next slot. Lives as long as the application, under
// a lock of its own that is never held with the state lock.
struct ScheduledCharm {
  std::mutex lock;
  std::optional<std::string> charm;
};

// The ids the timer takes turns with; may be called with the state lock held.
std::vector<std::string> rotation_members(App& app, const AppState& state,
                                          const Rotation& rotation);
// The members of a running timer; none while it is paused or off. May be
// called with the state lock held.
std::vector<std::string> running_rotation_members(App& app, const AppState& state);
// A charm the user chose, told to the timer in `state` (under the state
// lock): one of its members restarts its interval at `now`; any other
// pauses it, as the user wants that one to stay. Nothing without a timer.
void charm_chosen(App& app, AppState& state, const std::string& id, std::int64_t now);
// The table in force: the timer's own, else for a pack timer its pack's.
std::vector<PackTime> rotation_times(const Rotation& rotation);

// Whether the request can start a timer now; the error is the text the page
// shows.
std::expected<void, std::string> check_rotation_request(App& app, const RotationRequest& request);
// The timer a request starts: running, its interval starting now.
Rotation rotation_from_request(App& app, const RotationRequest& request);
// Checks the request again, stores its timer in place of any other and hangs
// the charm it calls for. Main thread.
void start_rotation(App& app, const RotationRequest& request);

// Makes `id` current for the timer (restarting its interval) and shows it.
// Main thread; the caller refreshes the menus.
void hang_rotation_charm(App& app, const std::string& id);
// Moves on to another member, also while paused. Main thread.
void rotate_next(App& app, bool refresh_menu);
// The main-thread work of the timer's 20-second thread.
void rotation_tick(App& app);
// Pauses or resumes; a resumed timer waits a full interval. Nothing without a timer.
void set_rotation_paused(App& app, bool paused);
// Switches the timer off.
void stop_rotation(App& app);

struct RotationStatus {
  RotationSource source = RotationSource::pack;
  std::string pack;
  std::string pack_name;  // English
  std::vector<PackTime> times;
  std::size_t members = 0;
  RotationEvery every = RotationEvery::hour_1;
  bool shuffle = false;
  bool paused = false;
  std::optional<std::int64_t> next_change;  // Unix seconds
};
// None without a timer, or when its pack has left the catalogue.
std::optional<RotationStatus> rotation_status(App& app);
swaylet_core::json::Value to_json(const RotationStatus& status);

}  // namespace swaylet_desktop::controller
