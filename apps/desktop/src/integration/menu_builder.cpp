/*
 * Turns one set of plain inputs into the menu's list of entries, without calling the desktop or
 * changing any state. build fixes the order from top to bottom and asks a helper for each submenu;
 * the timer, the buddy and the new version appear only when their input is present. The id given
 * to an entry is what run_menu_action later matches, so the ids here and the branches there must
 * change together. Entries with the id "status" are disabled and only show text.
 */
#include "integration/menu_builder.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "swaylet_core/i18n.hpp"
#include "swaylet_core/text.hpp"

namespace swaylet_desktop::menu_builder {
namespace {

using swaylet_core::MenuEntry;
using swaylet_core::display::DisplayInfo;
namespace i18n = swaylet_core::i18n;
namespace text = swaylet_core::text;

constexpr auto kEnglish = i18n::Language::en;

// Menu texts are looked up in English, whatever language the state may hold.
std::string tr(std::string_view key) {
  return i18n::text(kEnglish, key);
}

std::string tr(std::string_view key, std::string_view name, std::string_view value) {
  const std::pair<std::string_view, std::string_view> args[] = {{name, value}};
  return i18n::format(kEnglish, key, args);
}

std::vector<MenuEntry> favourite_entries(const Inputs& in,
                                         const std::optional<std::string>& current) {
  std::vector<MenuEntry> out;
  for (const auto& id : in.favorites) {
    // Without a name function, or when it gives no name, the favourite is left out rather than
    // shown by its bare id.
    std::optional<std::string> name = in.charm_name ? in.charm_name(id) : std::nullopt;
    if (!name) {
      continue;
    }
    // The emoji charm is titled by the emoji it shows, with a fixed one standing in when none is
    // known. The other charms use their loaded name.
    std::string title = id == "emoji"
                            ? tr("menu.emoji", "emoji", in.overlay.emoji.value_or("\U0001F340"))
                            : std::move(*name);
    // The check mark compares with an optional: when no charm is known to hang, no favourite is
    // checked.
    out.push_back(MenuEntry::item("charm:" + id, std::move(title), true, current == id));
  }
  // Tests the finished list and not the input, so the notice also appears when there were
  // favourites but none could be named.
  if (out.empty()) {
    out.push_back(MenuEntry::item("status", tr("menu.noFavorites"), false));
  }
  out.push_back(MenuEntry::separator());
  out.push_back(MenuEntry::item("favorites", tr("menu.chooseFavorites")));
  return out;
}

// One entry per screen. The primary display's entry follows whichever
// display is primary ("display:primary"), as the charm does until the user
// chooses another; it is checked while no other is chosen. Only when no
// listed display is the primary one (or the list cannot be read here) does
// "Primary display" stand on its own.
std::vector<MenuEntry> display_entries(const Inputs& in) {
  const auto& chosen = in.overlay.chosen_display;
  // The thread is tested first; off the main thread the list is not consulted, and "Primary
  // display" becomes the only entry.
  const bool listed = in.on_main_thread && std::ranges::any_of(in.displays, &DisplayInfo::primary);
  std::vector<MenuEntry> out;
  if (!listed) {
    out.push_back(
        MenuEntry::item("display:primary", tr("menu.primaryDisplay"), true, !chosen.has_value()));
  }
  if (!in.on_main_thread) {
    return out;
  }
  std::size_t number = 0;
  bool primary_listed = false;
  for (const auto& display : in.displays) {
    // Counts each display, the primary one included, so a number is the display's place in the
    // list and does not depend on which one is chosen.
    ++number;
    std::string title = tr("menu.displayNumber", "number", std::to_string(number));
    // A name made only of white space counts as none, and the title then stops at the number
    // without a dash.
    const auto name = text::trim(display.name);
    if (!name.empty()) {
      title += " \u2014 ";
      title += name;
    }
    // Only the first primary display gets the "display:primary" id. Should the list mark a second
    // one, that entry keeps its own id, so the same id is not offered twice.
    const bool follows_primary = display.primary && !primary_listed;
    if (display.primary) {
      title += ' ';
      title += tr("menu.displayPrimarySuffix");
      primary_listed = true;
    }
    const bool picked = chosen.has_value() && *chosen == display.id;
    if (follows_primary) {
      // Checked in two cases: no display is chosen, or the chosen one happens to be the primary.
      // With displays A (primary) and B, choosing B checks only B, while choosing A or nothing
      // checks only A's entry.
      out.push_back(MenuEntry::item("display:primary", std::move(title), true,
                                    !chosen.has_value() || picked));
    } else {
      out.push_back(MenuEntry::item("display:" + display.id, std::move(title), true, picked));
    }
  }
  return out;
}

MenuEntry timer_submenu(const TimerStatus& timer) {
  std::vector<MenuEntry> entries;
  entries.push_back(MenuEntry::item("status", timer.source_title, false));
  entries.push_back(MenuEntry::item("rotate:next", tr("menu.rotateNext")));
  // Pause and resume take the same place, so just the one that would change something is offered.
  if (timer.paused) {
    entries.push_back(MenuEntry::item("rotate:resume", tr("menu.rotateResume")));
  } else {
    entries.push_back(MenuEntry::item("rotate:pause", tr("menu.rotatePause")));
  }
  entries.push_back(MenuEntry::item("rotate:stop", tr("menu.rotateStop")));
  entries.push_back(MenuEntry::item("rotate:settings", tr("menu.rotateSettings")));
  return MenuEntry::submenu(tr(timer.paused ? "menu.rotatingPaused" : "menu.rotating"),
                            std::move(entries));
}

MenuEntry buddy_submenu(const BuddyMenuState& buddy) {
  std::vector<MenuEntry> entries;
  if (buddy.next_line) {
    entries.push_back(MenuEntry::item("status", *buddy.next_line, false));
  }
  if (buddy.own_reminders_usable) {
    entries.push_back(MenuEntry::item("buddy:add", tr("buddy.tray.add")));
  }
  // The separator divides the next reminder and the "add" entry from the controls; with neither
  // present it would stand first in the submenu, so it is left out.
  if (!entries.empty()) {
    entries.push_back(MenuEntry::separator());
  }
  entries.push_back(MenuEntry::item("buddy:call", tr("buddy.tray.call")));
  if (buddy.paused) {
    entries.push_back(MenuEntry::item("buddy:resume", tr("buddy.tray.resume")));
  } else {
    entries.push_back(MenuEntry::item("buddy:pause-hour", tr("buddy.tray.pauseHour")));
    entries.push_back(MenuEntry::item("buddy:pause-today", tr("buddy.tray.pauseToday")));
  }
  entries.push_back(MenuEntry::item("buddy:settings", tr("buddy.tray.settings")));
  // The paused state is told in the submenu's own title, so it can be seen without opening it.
  return MenuEntry::submenu(tr(buddy.paused ? "buddy.tray.titlePaused" : "buddy.tray.title"),
                            std::move(entries));
}

}  // namespace

std::vector<MenuEntry> build(const Inputs& in) {
  // The overlay knows best what hangs; the state stands in while it cannot say.
  const std::optional<std::string> current =
      in.overlay.installed ? in.overlay.charm_id : in.state.charm;

  std::vector<MenuEntry> out;
  // An overlay that is not installed counts as hidden, so the title offers to show the charm.
  const bool shown = in.overlay.installed && in.overlay.visible;
  out.push_back(MenuEntry::item("show", tr(shown ? "menu.hideCharm" : "menu.showCharm")));
  out.push_back(MenuEntry::item("ritual", tr("menu.performRitual")));
  out.push_back(MenuEntry::submenu(tr("menu.favorites"), favourite_entries(in, current)));
  if (in.timer) {
    out.push_back(timer_submenu(*in.timer));
  }
  if (in.buddy) {
    out.push_back(buddy_submenu(*in.buddy));
  }
  out.push_back(MenuEntry::submenu(tr("menu.display"), display_entries(in)));
  out.push_back(MenuEntry::item("open", tr("menu.open")));
  out.push_back(MenuEntry::separator());
  if (in.newer_version) {
    // Trimmed before it is cut, so leading white space does not use up the 32 characters. The cut
    // counts characters, not bytes, and so does not split one in the middle.
    const auto version = text::first_chars(text::trim(*in.newer_version), kMaxVersionChars);
    out.push_back(MenuEntry::item("update:open-page", tr("menu.newVersion", "version", version)));
  }
  out.push_back(MenuEntry::item("quit", tr("menu.quit")));
  return out;
}

}  // namespace swaylet_desktop::menu_builder
