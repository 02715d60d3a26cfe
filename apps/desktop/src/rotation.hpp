#pragma once

// The charm timer as the rest of the application meets it: which charms take
// turns, moving the charm on, the 20-second tick, pausing and stopping, and
// the status the menus and the pages show. Starting a timer from the pages
// comes with the timer's own request.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "swaylet_core/app_state.hpp"
#include "swaylet_core/json.hpp"
#include "swaylet_core/packs.hpp"
#include "swaylet_core/rotation.hpp"

namespace swaylet_desktop::controller {

class App;
using swaylet_core::app_state::AppState;

enum class RotationSource { pack, favorites, all_mine, photos };
enum class RotationEvery { minutes_15, minutes_30, hour_1, hours_3, daily, startup, times };

// The timer's settings as kept under "rotation" in the state.
struct Rotation {
  RotationSource source = RotationSource::pack;
  std::string pack;
  RotationEvery every = RotationEvery::hour_1;
  bool shuffle = false;
  bool paused = false;
  std::optional<std::int64_t> last_change;  // Unix seconds
  std::vector<swaylet_core::rotation::PackTime> times;
};

// The state's timer; none while it is off or when the stored record does not
// read (a timer nothing can make sense of changes nothing).
std::optional<Rotation> rotation_of(const AppState& state);
// Writes the fields the application changes (paused, lastChange) back into the
// stored record, keeping every other key as it was.
void store_rotation_progress(AppState& state, const Rotation& rotation);

// Whether an interval or daily timer should move the charm on at `now`
// (Unix seconds, `offset` local minus UTC in seconds).
bool is_due(const Rotation& rotation, std::int64_t now, std::int64_t offset);

// The ids the timer takes turns with; may be called with the state lock held.
std::vector<std::string> rotation_members(App& app, const AppState& state,
                                          const Rotation& rotation);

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
  std::vector<swaylet_core::rotation::PackTime> times;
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
