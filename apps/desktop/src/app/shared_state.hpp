#pragma once

// The one application state: the state file's path, AppState under its
// mutex, and the outcome of the last shortcut registration under another.

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "app/state_file.hpp"
#include "swaylet_core/app_state.hpp"

namespace swaylet_desktop::controller {

using swaylet_core::app_state::AppState;
// Action preference key ("toggleCharm", ...) to "invalid", "duplicate" or "taken".
using ShortcutErrors = std::map<std::string, std::string>;

class App;

class Shared {
 public:
  Shared(std::filesystem::path state_path, AppState state);

  // Runs `change` under the state lock; never call the overlay, save or post
  // from inside it.
  template <typename F>
  auto with_state(F&& change) {
    std::lock_guard lock(state_mutex_);
    return change(state_);
  }
  AppState snapshot() const;

  ShortcutErrors shortcut_errors() const;
  void set_shortcut_errors(ShortcutErrors errors);

  const std::filesystem::path& state_path() const { return saver_.path(); }
  state_file::Saver& saver() { return saver_; }

 private:
  mutable std::mutex state_mutex_;
  AppState state_;
  mutable std::mutex errors_mutex_;
  ShortcutErrors shortcut_errors_;
  state_file::Saver saver_;
};

// Writes the state file from a copy taken under the lock.
void save_state(App& app);
// Ends start-up's hold on the saves (state_file::Saver::hold), writing once
// when one came meanwhile.
void release_saves(App& app);

}  // namespace swaylet_desktop::controller
