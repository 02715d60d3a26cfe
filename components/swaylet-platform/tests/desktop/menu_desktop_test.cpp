/*
 * Drives real GTK context menus with xdotool and checks what show returns, how entries look and
 * where the menu opens. Since show blocks until its menu closes, each test first creates a
 * UserScript, whose timer fires inside that wait and performs the clicks, key presses and checks.
 * Widgets are looked up afresh among the mapped menus at each step, because a submenu appears only
 * after its parent item was clicked. The script has to exist before show is called and outlive it.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "swaylet_platform/x11/menu.hpp"

namespace {

using swaylet_core::MenuEntry;
using swaylet_platform::x11::menu::MenuAnchor;
using swaylet_platform::x11::menu::show;

// The menus GTK has on screen now, the last opened last.
std::vector<GtkWidget*> open_menus() {
  std::vector<GtkWidget*> menus;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* l = toplevels; l != nullptr; l = l->next) {
    GtkWidget* window = GTK_WIDGET(l->data);
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
    // GTK keeps toplevels for menus that are not showing as well, so only mapped ones count as
    // open.
    if (gtk_widget_get_mapped(window) && child != nullptr && GTK_IS_MENU(child)) {
      menus.push_back(child);
    }
  }
  // Frees the list cells only; the windows still belong to GTK.
  g_list_free(toplevels);
  return menus;
}

// Searches every open menu, submenus included, for an exact label match. Null means the title is
// not on screen yet, which click_now turns into a retry.
GtkWidget* item_titled(const std::string& title) {
  for (GtkWidget* menu : open_menus()) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    GtkWidget* found = nullptr;
    for (GList* l = children; l != nullptr && found == nullptr; l = l->next) {
      const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(l->data));
      if (label != nullptr && title == label)
        found = GTK_WIDGET(l->data);
    }
    g_list_free(children);
    if (found != nullptr)
      return found;
  }
  return nullptr;
}

// Waits for xdotool to exit. GTK handles the resulting X events only once the calling step has
// returned to the main loop.
void xdotool(const std::string& args) {
  const std::string command = "xdotool " + args;
  int status = 0;
  g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr);
}

// What a user does with the pointer and keyboard while the menu is open. A
// step gives false when it cannot be done yet (a submenu still opening).
using Step = std::function<bool()>;

bool click_now(const std::string& title) {
  GtkWidget* item = item_titled(title);
  if (item == nullptr)
    return false;
  // The allocation is relative to the item's GDK window, while xdotool needs desktop coordinates,
  // so the item's centre is converted through that window.
  GtkAllocation a;
  gtk_widget_get_allocation(item, &a);
  int x = 0;
  int y = 0;
  gdk_window_get_root_coords(gtk_widget_get_window(item), a.x + a.width / 2, a.y + a.height / 2, &x,
                             &y);
  xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
  return true;
}
// The title is captured by value, as the step runs later from the script's timer.
Step click(std::string title) {
  return [title] { return click_now(title); };
}
void press_now(const std::string& key) {
  xdotool("key " + key);
}
Step press(std::string key) {
  return [key] {
    press_now(key);
    return true;
  };
}
// A look counts as done whatever its check finds, so a failed expectation never causes a retry.
// The check returns void, which the ASSERT macros inside it need.
Step look(std::function<void()> check) {
  return [check] {
    check();
    return true;
  };
}

// Runs `steps` one after another, 250 ms apart, inside the menu's wait; a
// step that cannot be done yet is tried again, for up to five seconds. A menu
// still open two seconds after the last step is a failure, closed with Escape
// so that the test ends.
class UserScript {
 public:
  // The timer holds a bare pointer to this object, so the script must stay where it is until its
  // destructor removes the source. Nothing runs until a main loop does, normally the one inside
  // show.
  explicit UserScript(std::vector<Step> steps) : steps_(std::move(steps)) {
    source_ = g_timeout_add(250, &UserScript::next, this);
  }
  // `next` always asks to continue, so the source still exists here and its id is valid to remove.
  ~UserScript() { g_source_remove(source_); }
  // Also true after a step was given up, since `next` then skips to the end; that case has its own
  // recorded failure.
  bool finished() const { return step_ == steps_.size(); }

 private:
  static gboolean next(gpointer data) {
    auto* self = static_cast<UserScript*>(data);
    if (self->step_ < self->steps_.size()) {
      // A step that returns false leaves the index alone and is run again at the next tick; the
      // 20th refusal, at 250 ms each, makes the five seconds.
      if (self->steps_[self->step_]()) {
        ++self->step_;
        self->tries_ = 0;
      } else if (++self->tries_ == 20) {
        ADD_FAILURE() << "step " << self->step_ << " could not be done";
        self->step_ = self->steps_.size();
      }
    } else if (!open_menus().empty() && ++self->overtime_ >= 8) {
      // Eight ticks of 250 ms make the two seconds. The failure is recorded once, but Escape is
      // sent on every later tick for as long as a menu is still open.
      if (self->overtime_ == 8)
        ADD_FAILURE() << "the menu stayed open";
      press_now("Escape");
    }
    return G_SOURCE_CONTINUE;
  }

  std::vector<Step> steps_;
  std::size_t step_ = 0;
  int tries_ = 0;
  int overtime_ = 0;
  guint source_ = 0;
};

// With the flag true the menu starts at the first point and extends to the right; with false its
// right edge meets the second point.
const MenuAnchor kAnchor{{300, 200}, {100, 200}, true};

std::vector<MenuEntry> sample_entries() {
  return {
      MenuEntry::item("a", "Alpha"),
      MenuEntry::separator(),
      MenuEntry::submenu("More",
                         {MenuEntry::item("b", "Bravo", false), MenuEntry::item("c", "Charlie")}),
  };
}

TEST(ContextMenu, ChoosingAnItemGivesItsId) {
  struct Case {
    std::vector<std::string> clicks;
    const char* id;
  };
  // In the second case "Charlie" can be clicked only once the submenu is mapped, so this also
  // exercises the retry.
  const Case cases[] = {{{"Alpha"}, "a"}, {{"More", "Charlie"}, "c"}};
  for (const Case& c : cases) {
    std::vector<Step> steps;
    for (const auto& title : c.clicks)
      steps.push_back(click(title));
    UserScript user(std::move(steps));
    EXPECT_EQ(show(sample_entries(), kAnchor), c.id);
    EXPECT_TRUE(open_menus().empty());
  }
}

TEST(ContextMenu, DismissingGivesNothingEvenAfterAnEarlierChoice) {
  {
    // Makes a successful choice first, so that an id left over from it would show up in the
    // dismissals below.
    UserScript user({click("Alpha")});
    ASSERT_EQ(show(sample_entries(), kAnchor), "a");
  }
  const std::vector<MenuEntry> entries{MenuEntry::item("a", "Alpha"),
                                       MenuEntry::item("g", "Grey", false)};
  const std::vector<Step> dismissals[] = {
      {press("Escape")},
      {look([] { xdotool("mousemove 1200 700 click 1"); })},
      // A disabled item does not close the menu or count as chosen.
      {click("Grey"), press("Escape")},
  };
  for (const auto& steps : dismissals) {
    UserScript user(steps);
    EXPECT_EQ(show(entries, kAnchor), std::nullopt);
    // Shows that the menu stayed open until the last step. Had the click on "Grey" closed it, show
    // would have returned before Escape was sent.
    EXPECT_TRUE(user.finished());
  }
}

TEST(ContextMenu, ItemsShowTheirStates) {
  // Passing a fourth argument, true or false, makes a check item; leaving it out makes a plain
  // one. The third argument says whether the item is enabled.
  const std::vector<MenuEntry> entries{
      MenuEntry::item("on", "On", true, true),
      MenuEntry::item("off", "Off", true, false),
      MenuEntry::item("plain", "Plain"),
      MenuEntry::item("grey", "Grey_Item", false),
  };
  UserScript user({look([] {
                     GtkWidget* on = item_titled("On");
                     GtkWidget* off = item_titled("Off");
                     GtkWidget* plain = item_titled("Plain");
                     GtkWidget* grey = item_titled("Grey_Item");
                     ASSERT_TRUE(on && off && plain && grey);
                     ASSERT_TRUE(GTK_IS_CHECK_MENU_ITEM(on) && GTK_IS_CHECK_MENU_ITEM(off));
                     EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(on)));
                     EXPECT_FALSE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(off)));
                     EXPECT_FALSE(GTK_IS_CHECK_MENU_ITEM(plain));
                     EXPECT_FALSE(gtk_widget_get_sensitive(grey));
                     EXPECT_TRUE(gtk_widget_get_sensitive(plain));
                   }),
                   press("Escape")});
  EXPECT_EQ(show(entries, kAnchor), std::nullopt);
  EXPECT_TRUE(user.finished());
}

// The menu's top-left and bottom-right corners on the desktop.
GdkRectangle menu_bounds() {
  // Stays all zero when no menu is open, so a positive width in the test proves that one was
  // measured.
  GdkRectangle r{0, 0, 0, 0};
  const auto menus = open_menus();
  if (menus.empty())
    return r;
  GtkWidget* menu = menus.back();
  GtkAllocation a;
  gtk_widget_get_allocation(menu, &a);
  gdk_window_get_root_coords(gtk_widget_get_window(gtk_widget_get_toplevel(menu)), a.x, a.y, &r.x,
                             &r.y);
  r.width = a.width;
  r.height = a.height;
  return r;
}

TEST(ContextMenu, OpensBesideTheAnchor) {
  GdkRectangle right_side{};
  GdkRectangle left_side{};
  {
    // The bounds must be taken by a step, while the menu is mapped; after show returns there is
    // nothing left to measure.
    UserScript user({look([&] { right_side = menu_bounds(); }), press("Escape")});
    show(sample_entries(), MenuAnchor{{300, 200}, {100, 200}, true});
  }
  {
    UserScript user({look([&] { left_side = menu_bounds(); }), press("Escape")});
    show(sample_entries(), MenuAnchor{{1000, 150}, {900, 150}, false});
  }
  EXPECT_EQ(right_side.x, 300);
  EXPECT_EQ(right_side.y, 200);
  EXPECT_GT(right_side.width, 0);
  // The menu's width depends on its content, so only its right edge can be compared with the
  // anchor.
  EXPECT_EQ(left_side.x + left_side.width, 900);
  EXPECT_EQ(left_side.y, 150);
}

// GLib does not dispatch a source again while its callback is still running. Calling show from
// inside the timer's callback therefore holds that timer back, while the script's separate timer
// keeps firing in the nested loop.
TEST(ContextMenu, AFrameTimerStandsStillWhileItsMenuIsOpen) {
  struct Ticks {
    int count = 0;
    int during_menu = -1;
    std::optional<std::string> chosen;
  } ticks;
  const guint timer = g_timeout_add(
      16,
      [](gpointer data) -> gboolean {
        auto* t = static_cast<Ticks*>(data);
        if (++t->count == 1) {
          // The two empty looks keep the menu open for about 750 ms in all, long enough for some
          // forty 16 ms ticks to show up if the timer were running.
          UserScript user({look([] {}), look([] {}), click("Alpha")});
          t->chosen = show(sample_entries(), kAnchor);
          // The count was 1 when the menu opened, so the difference is the number of ticks during
          // it.
          t->during_menu = t->count - 1;
        }
        return G_SOURCE_CONTINUE;
      },
      &ticks);
  // -1 means the menu has not closed yet. Going on to a count of 5 proves that the timer resumes,
  // and a timer that never did would hang here.
  while (ticks.during_menu < 0 || ticks.count < 5)
    g_main_context_iteration(nullptr, TRUE);
  g_source_remove(timer);
  EXPECT_EQ(ticks.chosen, "a");
  EXPECT_EQ(ticks.during_menu, 0);  // no tick while the menu was open...
  EXPECT_GE(ticks.count, 5);        // ...and ticking again after it closed
}

}  // namespace
