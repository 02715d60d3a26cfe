#pragma once

// The one list of entries that both the status-bar menu and the charm's
// right-click menu show, built from plain inputs so every branch can be
// checked without a desktop. The controller gathers the inputs (state copy,
// overlay, displays, timer, buddy, catalogue) and hands them here.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "swaylet_core/app_state.hpp"
#include "swaylet_core/display.hpp"
#include "swaylet_core/menu_entry.hpp"

namespace swaylet_desktop::menu_builder {

// What the overlay tells of itself. All empty/false when it is not installed
// or its state is busy.
struct OverlayFacts {
  bool installed = false;  // installed and its state free
  bool visible = false;
  std::optional<std::string> charm_id;        // the charm it hangs
  std::optional<std::string> emoji;           // what the "emoji" charm shows
  std::optional<std::string> chosen_display;  // none: follows the default display
};

// A running charm timer, as its status reports it.
struct TimerStatus {
  std::string source_title;  // the pack's name, or the text of the source kind
  bool paused = false;
};

// The desk buddy, present only while it is on and its feature usable.
struct BuddyMenuState {
  std::optional<std::string> next_line;
  bool own_reminders_usable = false;
  bool paused = false;
};

struct Inputs {
  swaylet_core::app_state::AppState state;
  // The favourites the menu offers: the usable ones, in order (at most five,
  // no repeats), not every id the state keeps.
  std::vector<std::string> favorites;
  OverlayFacts overlay;
  std::vector<swaylet_core::display::DisplayInfo> displays;  // reading order
  bool on_main_thread = false;
  std::optional<TimerStatus> timer;
  std::optional<BuddyMenuState> buddy;
  std::optional<std::string> newer_version;
  // A favourite's English name, or none when its charm no longer loads.
  std::function<std::optional<std::string>(std::string_view charm_id)> charm_name;
};

// A catalogue's version text may be anything; a menu title must stay short.
inline constexpr std::size_t kMaxVersionChars = 32;

std::vector<swaylet_core::MenuEntry> build(const Inputs& inputs);

}  // namespace swaylet_desktop::menu_builder
