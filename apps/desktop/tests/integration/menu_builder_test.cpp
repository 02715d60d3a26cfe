/*
 * Checks the tray menu as pure data: a set of inputs goes into build(), and the resulting tree of
 * entries is flattened into lines of text and compared. The tests start from the smallest useful
 * inputs and change just the fields they are about, so none depends on another or on a running
 * app. Whole menus are compared where order matters, and single submenus are picked out by title
 * elsewhere. Because ids, titles, enabled state and check marks share one line, a change to any of
 * them shows up in the comparison.
 */
#include "integration/menu_builder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using swaylet_core::MenuEntry;
using swaylet_core::display::DisplayInfo;
using namespace swaylet_desktop::menu_builder;

// Charms that "load": id -> English name. Anything else fails to load.
const std::map<std::string, std::string, std::less<>> kLoadable = {
    {"lucky-star", "Lucky Star"}, {"emoji", "Emoji"}, {"maneki", "Beckoning Cat"}};

Inputs fresh() {
  Inputs in;
  // Needed for the display list to be used at all; with false, build() falls back to the single
  // primary item.
  in.on_main_thread = true;
  in.charm_name = [](std::string_view id) -> std::optional<std::string> {
    // The map's std::less<> allows a lookup by string_view without making a std::string. An id
    // that is not found yields no name, which build() takes as a charm that cannot be shown.
    const auto it = kLoadable.find(id);
    if (it == kLoadable.end())
      return std::nullopt;
    return it->second;
  };
  return in;
}

// A readable outline: "id|title|e/d|c/u/-" per item, "---" per separator,
// "[title]" then the children indented, so one expectation shows the whole shape.
void outline(const std::vector<MenuEntry>& entries, std::vector<std::string>& out,
             const std::string& indent = "") {
  for (const auto& entry : entries) {
    if (const auto* item = std::get_if<MenuEntry::Item>(&entry.value)) {
      // The check mark has three states: "-" for an item that cannot be checked, "c" for checked
      // and "u" for unchecked. An empty optional is therefore different from false.
      const char* check = !item->checked ? "-" : *item->checked ? "c" : "u";
      out.push_back(indent + item->id + "|" + item->title + "|" + (item->enabled ? "e" : "d") +
                    "|" + check);
    } else if (std::holds_alternative<MenuEntry::Separator>(entry.value)) {
      out.push_back(indent + "---");
    } else {
      // Whatever is neither an item nor a separator must be a submenu; a further kind of entry
      // would make std::get throw instead of being skipped.
      const auto& sub = std::get<MenuEntry::Submenu>(entry.value);
      out.push_back(indent + "[" + sub.title + "]");
      // Children go into the same list with two more spaces, so nesting shows as indentation and
      // the order stays that of the menu.
      outline(sub.entries, out, indent + "  ");
    }
  }
}

std::vector<std::string> outline(const std::vector<MenuEntry>& entries) {
  std::vector<std::string> out;
  outline(entries, out);
  return out;
}

DisplayInfo named_display(std::string id, std::string name, bool primary = false) {
  // The frames keep their defaults, since the menu tests compare labels, ids and checks and not
  // geometry.
  DisplayInfo d;
  d.id = std::move(id);
  d.name = std::move(name);
  d.primary = primary;
  return d;
}

// Searches the top level and returns a reference into the given list. Passing build(in) directly
// works because that temporary lives until the end of the full expression; keeping the reference
// longer would leave it dangling.
const std::vector<MenuEntry>& submenu(const std::vector<MenuEntry>& top, std::string_view title) {
  for (const auto& entry : top) {
    if (const auto* sub = std::get_if<MenuEntry::Submenu>(&entry.value); sub && sub->title == title)
      return sub->entries;
  }
  ADD_FAILURE() << "no submenu " << title;
  // Static, so the reference returned after a failure stays valid and the caller's comparison
  // simply fails too.
  static const std::vector<MenuEntry> none;
  return none;
}

TEST(MenuBuilder, FreshStateWithNoOverlayGivesTheWholeDefaultList) {
  const auto got = outline(build(fresh()));
  // With no overlay there is nothing to hide, so the first item offers to show. No display is
  // chosen either, which puts the check on the primary one.
  const std::vector<std::string> want = {
      "show|Show charm|e|-",
      "ritual|Perform ritual|e|-",
      "[Favourite charms]",
      "  status|No favourites yet|d|-",
      "  ---",
      "  favorites|Choose favourites…|e|-",
      "[Display]",
      "  display:primary|Primary display|e|c",
      "open|Open Swaylet…|e|-",
      "---",
      "quit|Quit Swaylet|e|-",
  };
  EXPECT_EQ(got, want);
}

TEST(MenuBuilder, FavouritesThatNoLongerLoadAreLeftOutAndCanLeaveNone) {
  auto in = fresh();
  // Neither id is in kLoadable, so the submenu must look exactly as it does with an empty list,
  // placeholder included.
  in.favorites = {"gone", "also-gone"};
  EXPECT_EQ(outline(submenu(build(in), "Favourite charms")),
            (std::vector<std::string>{"status|No favourites yet|d|-", "---",
                                      "favorites|Choose favourites…|e|-"}));
}

TEST(MenuBuilder, FavouritesKeepOrderAndCheckTheCharmThatHangs) {
  // The overlay's charm decides the check when an overlay is installed, otherwise the state's
  // does. In the first row both are set and differ, and "emoji" wins over "lucky-star". The emoji
  // charm's title carries the overlay's emoji, or a clover when there is none.
  struct Case {
    const char* name;
    bool installed;
    std::optional<std::string> overlay_charm, overlay_emoji, state_charm;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"overlay hangs the emoji charm",
       true,
       "emoji",
       "🐱",
       "lucky-star",
       {"charm:maneki|Beckoning Cat|e|u", "charm:emoji|Emoji 🐱|e|c",
        "charm:lucky-star|Lucky Star|e|u"}},
      {"no overlay: clover and the state's charm",
       false,
       "emoji",
       "🐱",
       "lucky-star",
       {"charm:maneki|Beckoning Cat|e|u", "charm:emoji|Emoji 🍀|e|u",
        "charm:lucky-star|Lucky Star|e|c"}},
      {"no current charm at all",
       false,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       {"charm:maneki|Beckoning Cat|e|u", "charm:emoji|Emoji 🍀|e|u",
        "charm:lucky-star|Lucky Star|e|u"}},
  };
  for (const auto& c : cases) {
    auto in = fresh();
    // "broken" does not load. It stands in the middle to show that it drops out without disturbing
    // the order of the others.
    in.favorites = {"maneki", "broken", "emoji", "lucky-star"};
    in.state.charm = c.state_charm;
    in.overlay.installed = c.installed;
    // Without an overlay its charm and emoji stay unset, so the second row's check can come from
    // the state alone.
    if (c.installed) {
      in.overlay.charm_id = c.overlay_charm;
      in.overlay.emoji = c.overlay_emoji;
    }
    auto want = c.want;
    want.push_back("---");
    want.push_back("favorites|Choose favourites…|e|-");
    EXPECT_EQ(outline(submenu(build(in), "Favourite charms")), want) << c.name;
  }
}

// One entry per screen: the primary display's own entry follows the primary
// display.
TEST(MenuBuilder, DisplaysAreNumberedNamedAndCheckedOneEntryEach) {
  auto in = fresh();
  // The names cover three forms: blank, which leaves just "Display 1"; the primary one, which gets
  // the id "display:primary" and a suffix; and one with outer spaces, which are trimmed. Numbers
  // follow the list order, so the primary display can be number 2.
  in.displays = {
      named_display("x11-HDMI-1", " \t "),
      named_display("x11-DP-1", "Built-in Retina Display", true),
      named_display("x11-HDMI-2", "  Desk  "),
  };
  struct Case {
    std::optional<std::string> chosen;
    std::vector<std::string> checks;  // each display in order
  };
  // Choosing nothing and choosing the primary display by its own id "x11-DP-1" both check the
  // primary entry. An id that matches no display leaves all three unchecked.
  const Case cases[] = {
      {std::nullopt, {"u", "c", "u"}},
      {"x11-HDMI-1", {"c", "u", "u"}},
      {"x11-DP-1", {"u", "c", "u"}},
      {"unplugged", {"u", "u", "u"}},
  };
  for (const auto& c : cases) {
    in.overlay.installed = true;
    in.overlay.chosen_display = c.chosen;
    const std::vector<std::string> want = {
        "display:x11-HDMI-1|Display 1|e|" + c.checks[0],
        "display:primary|Display 2 — Built-in Retina Display (primary)|e|" + c.checks[1],
        "display:x11-HDMI-2|Display 3 — Desk|e|" + c.checks[2],
    };
    EXPECT_EQ(outline(submenu(build(in), "Display")), want) << c.chosen.value_or("none");
  }
}

TEST(MenuBuilder, OneScreenIsOneEntry) {
  auto in = fresh();
  in.displays = {named_display("x11-screen", "screen", true)};
  EXPECT_EQ(outline(submenu(build(in), "Display")),
            (std::vector<std::string>{"display:primary|Display 1 — screen (primary)|e|c"}));
}

TEST(MenuBuilder, WithoutAPrimaryDisplayThePrimaryItemStandsFirst) {
  auto in = fresh();
  in.displays = {named_display("x11-A", "A"), named_display("x11-B", "B")};
  // No listed display is primary, so a general item is put in front and the numbering still starts
  // at 1. The choice of "x11-B" takes the check away from that item.
  in.overlay.chosen_display = "x11-B";
  EXPECT_EQ(outline(submenu(build(in), "Display")),
            (std::vector<std::string>{"display:primary|Primary display|e|u",
                                      "display:x11-A|Display 1 — A|e|u",
                                      "display:x11-B|Display 2 — B|e|c"}));
}

TEST(MenuBuilder, OffTheMainThreadOnlyThePrimaryItemShows) {
  auto in = fresh();
  in.displays = {named_display("x11-DP-1", "A", true)};
  // The display is still in the inputs, yet the outcome is the same as with an empty list: one
  // general item without a number or name.
  in.on_main_thread = false;
  EXPECT_EQ(outline(submenu(build(in), "Display")),
            (std::vector<std::string>{"display:primary|Primary display|e|c"}));
}

TEST(MenuBuilder, ShowItemFollowsTheOverlay) {
  struct Case {
    bool installed, visible;
    const char* title;
  };
  // Hiding is offered when the overlay is both installed and visible. The third row has visible
  // set without an overlay and must still offer to show.
  for (const auto& c : {Case{true, true, "Hide charm"}, Case{true, false, "Show charm"},
                        Case{false, true, "Show charm"}}) {
    auto in = fresh();
    in.overlay.installed = c.installed;
    in.overlay.visible = c.visible;
    EXPECT_EQ(outline(build(in)).front(), std::string("show|") + c.title + "|e|-");
  }
}

TEST(MenuBuilder, TimerSubmenuComesAfterFavouritesAndFollowsPause) {
  for (const bool paused : {false, true}) {
    auto in = fresh();
    // The timer's label becomes the disabled status line. Pausing alters two things: the title
    // gains "(paused)" and the pause item becomes a resume item in the same place.
    in.timer = TimerStatus{"Lucky Week", paused};
    const auto top = outline(build(in));
    const std::string title = paused ? "[Changing charm (paused)]" : "[Changing charm]";
    const std::vector<std::string> want_head = {
        "show|Show charm|e|-",
        "ritual|Perform ritual|e|-",
        "[Favourite charms]",
        "  status|No favourites yet|d|-",
        "  ---",
        "  favorites|Choose favourites…|e|-",
        title,
        "  status|Lucky Week|d|-",
        "  rotate:next|Next charm now|e|-",
        paused ? "  rotate:resume|Resume|e|-" : "  rotate:pause|Pause|e|-",
        "  rotate:stop|Stop changing|e|-",
        "  rotate:settings|Charm timer…|e|-",
        "[Display]",
    };
    // Guards the iterator range below, which would run past the end of a shorter menu. The
    // expected part ends with "[Display]", so nothing may slip in after the timer submenu.
    ASSERT_GE(top.size(), want_head.size());
    EXPECT_EQ(std::vector<std::string>(top.begin(), top.begin() + want_head.size()), want_head);
  }
}

TEST(MenuBuilder, BuddySubmenuShapes) {
  // The first row has a status line and own reminders, so a separator divides them from the
  // actions. The second has neither, and a separator there would stand at the top of the submenu.
  struct Case {
    const char* name;
    BuddyMenuState buddy;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"running with a line and own reminders",
       {"Water in 12 min", true, false},
       {"[Desk buddy]", "  status|Water in 12 min|d|-", "  buddy:add|Add a reminder…|e|-", "  ---",
        "  buddy:call|Call buddy now|e|-", "  buddy:pause-hour|Pause for 1 hour|e|-",
        "  buddy:pause-today|Pause for today|e|-", "  buddy:settings|Desk buddy settings…|e|-"}},
      {"paused, no line, no own reminders: no separator",
       {std::nullopt, false, true},
       {"[Desk buddy (paused)]", "  buddy:call|Call buddy now|e|-",
        "  buddy:resume|Resume reminders|e|-", "  buddy:settings|Desk buddy settings…|e|-"}},
  };
  for (const auto& c : cases) {
    auto in = fresh();
    in.timer = TimerStatus{"My favourites", false};
    in.buddy = c.buddy;
    const auto top = outline(build(in));
    // After the timer submenu (6 lines from index 6), before the display submenu.
    const auto start = std::find(top.begin(), top.end(), c.want.front());
    ASSERT_NE(start, top.end()) << c.name;
    // The lines on both sides are checked as well: the timer submenu's last line before and the
    // display submenu's title after, which fixes the place as well as the content.
    EXPECT_EQ(*(start - 1), "  rotate:settings|Charm timer…|e|-") << c.name;
    EXPECT_EQ(std::vector<std::string>(start, start + c.want.size()), c.want) << c.name;
    EXPECT_EQ(*(start + c.want.size()), "[Display]") << c.name;
  }
}

TEST(MenuBuilder, UpdateItemSitsBetweenSeparatorAndQuitWithACappedVersion) {
  struct Case {
    std::string version;
    std::string title;
  };
  // The second row has outer spaces that must be trimmed. The third gives 200 digits, of which
  // kMaxVersionChars remain, so an overlong version cannot stretch the menu.
  const Case cases[] = {
      {"0.1.12", "Update to Swaylet 0.1.12…"},
      {" 0.1.12 ", "Update to Swaylet 0.1.12…"},
      {std::string(200, '9'), "Update to Swaylet " + std::string(kMaxVersionChars, '9') + "…"},
  };
  for (const auto& c : cases) {
    auto in = fresh();
    in.newer_version = c.version;
    const auto top = outline(build(in));
    // Sizes are unsigned, so the index size() - 3 needs at least three lines. The checks count
    // from the end because the update item is placed relative to quit.
    ASSERT_GE(top.size(), 3u);
    EXPECT_EQ(top[top.size() - 3], "---");
    EXPECT_EQ(top[top.size() - 2], "update:open-page|" + c.title + "|e|-");
    EXPECT_EQ(top.back(), "quit|Quit Swaylet|e|-");
  }
}

}  // namespace
