#include "app/shared_state.hpp"

#include "controller.hpp"

namespace swaylet_desktop::controller {

Shared::Shared(std::filesystem::path state_path, AppState state)
    : state_(std::move(state)), saver_(std::move(state_path)) {}

AppState Shared::snapshot() const {
  std::lock_guard lock(state_mutex_);
  return state_;
}

ShortcutErrors Shared::shortcut_errors() const {
  std::lock_guard lock(errors_mutex_);
  return shortcut_errors_;
}

void Shared::set_shortcut_errors(ShortcutErrors errors) {
  std::lock_guard lock(errors_mutex_);
  shortcut_errors_ = std::move(errors);
}

void save_state(App& app) {
  // A changed setting or charm may give a resting tick work at once: the
  // countdown tag to show, a clock charm's alarm and chime to keep.
  app.schedules.countdown.due_now();
  app.schedules.notices.due_now();
  Shared& shared = app.shared();
  // The saver prints its own failure line; nothing else is to be done.
  (void)shared.saver().save([&shared] { return shared.snapshot(); });
}

void release_saves(App& app) {
  Shared& shared = app.shared();
  (void)shared.saver().release([&shared] { return shared.snapshot(); });
}

}  // namespace swaylet_desktop::controller
