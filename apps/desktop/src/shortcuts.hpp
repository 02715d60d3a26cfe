#pragma once

// The global shortcuts registered by the last apply of the preferences, with
// the action each one runs.

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace swaylet_desktop::shortcuts {

enum class ShortcutAction : std::uint8_t {
  toggle_charm = 0,
  perform_ritual = 1,
  next_charm = 2,
  previous_charm = 3,
  add_reminder = 4,
  clock_alarm = 5,
};

struct ShortcutMap {
  std::mutex mutex;
  // The accelerator as registered with the hot-key service, and its action.
  std::vector<std::pair<std::string, ShortcutAction>> entries;
};

}  // namespace swaylet_desktop::shortcuts
