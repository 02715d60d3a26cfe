// The desktop services on a private X server and D-Bus session: the status
// icon's menu read and clicked over D-Bus, global keys pressed with xdotool,
// the link scheme handler, a notification caught by a server of our own, and
// a saved file shown by a file manager of our own.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <thread>

#include "dbusmenu_layout.hpp"
#include "desktop/file_manager_server.hpp"
#include "desktop/notification_server.hpp"
#include "desktop/other_client.hpp"
#include "swaylet_shell/desktop_entry.hpp"
#include "swaylet_shell/global_shortcuts.hpp"
#include "swaylet_shell/notifications.hpp"
#include "swaylet_shell/opener.hpp"
#include "swaylet_shell/status_icon.hpp"

namespace swaylet_shell {
namespace {

using namespace std::chrono_literals;
using swaylet_core::MenuEntry;
using swaylet_test_tools::dbusmenu::find_id;
using swaylet_test_tools::dbusmenu::labels;

// Runs the default main loop on the calling thread until the condition holds or the time is up.
// The condition is asked once more at the end, so it should have no side effects, and one met just
// at the deadline still counts.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 10000ms) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  // The iteration below blocks until some source is ready. This timer wakes it every 20 ms, so the
  // condition and the deadline are looked at even when nothing else happens.
  guint tick = g_timeout_add(
      20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(tick);
  return done();
}

// The condition never holds, so the loop runs for the whole time given.
void pump_for(std::chrono::milliseconds time) {
  pump_until([] { return false; }, time);
}

// A D-Bus call to ourselves: asynchronous, with the loop running meanwhile.
GVariant* call(GDBusConnection* bus, const char* name, const char* path, const char* interface,
               const char* method, GVariant* parameters) {
  struct Outcome {
    GVariant* reply = nullptr;
    bool done = false;
    std::string error;
  } outcome;
  // The callback writes to outcome on this stack frame. The call gives up after 5 s and the pump
  // below waits up to 10 s, so the callback normally comes while the frame is alive.
  g_dbus_connection_call(
      bus, name, path, interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
      nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Outcome*>(data);
        GError* error = nullptr;
        out->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (error)
          out->error = error->message;
        g_clear_error(&error);
        out->done = true;
      },
      &outcome);
  pump_until([&] { return outcome.done; });
  EXPECT_EQ(outcome.error, "") << method << " on " << path;
  // The caller owns the reply and must unref it; it is null when the call failed, which the check
  // above reports without ending the test.
  return outcome.reply;
}

TEST(StatusIconMenu, IsReadAndClickedOverDBus) {
  // mkdtemp writes the final name over the X's, so this must be a writable array.
  char folder[] = "/tmp/swaylet-icon-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::vector<std::string> chosen;
  auto icon = StatusIcon::create("swaylet-test", star_icon(), folder,
                                 [&](const std::string& id) { chosen.push_back(id); });
  ASSERT_TRUE(icon.has_value()) << icon.error();
  std::vector<MenuEntry> entries = {
      MenuEntry::item("toggle", "Hide charm"),
      MenuEntry::separator(),
      MenuEntry::submenu("Display", {MenuEntry::item("display:0", "Left", true, true),
                                     MenuEntry::item("display:1", "Right", true, false)}),
      MenuEntry::item("update", "No update", false),
      MenuEntry::item("quit", "Quit Swaylet"),
  };
  ASSERT_TRUE((*icon)->set_menu(entries).has_value());
  pump_for(300ms);

  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_NE(bus, nullptr);
  const char* self = g_dbus_connection_get_unique_name(bus);
  // The icon's "swaylet-test" is "swaylet_test" in the path, as D-Bus object paths allow no
  // hyphen. Get wraps its value in a variant, which is unboxed below.
  GVariant* menu_path = call(bus, self, "/org/ayatana/NotificationItem/swaylet_test",
                             "org.freedesktop.DBus.Properties", "Get",
                             g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Menu"));
  ASSERT_NE(menu_path, nullptr);
  GVariant* boxed = nullptr;
  g_variant_get(menu_path, "(v)", &boxed);
  std::string path = g_variant_get_string(boxed, nullptr);
  g_variant_unref(boxed);
  g_variant_unref(menu_path);

  // Parent 0 with depth -1 asks for the whole tree from the root, and the empty list of names asks
  // for all properties.
  GVariant* layout = call(bus, self, path.c_str(), "com.canonical.dbusmenu", "GetLayout",
                          g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
  ASSERT_NE(layout, nullptr);
  guint32 revision = 0;
  GVariant* root = nullptr;
  g_variant_get(layout, "(u@(ia{sv}av))", &revision, &root);
  // The text shows state as well as order: "No update" was made disabled and reads (off), "Left"
  // was made checked and reads (on), and the separator is a dash.
  EXPECT_EQ(labels(root),
            "[Hide charm,-,Display[Left(on),Right(unchecked)],No update(off),Quit Swaylet]");
  auto quit = find_id(root, "Quit Swaylet");
  auto right = find_id(root, "Right");
  g_variant_unref(root);
  g_variant_unref(layout);
  ASSERT_TRUE(quit && right);

  // Right is clicked before Quit, so the handler must report "display:1" and then "quit".
  for (gint32 id : {*right, *quit}) {
    GVariant* reply = call(bus, self, path.c_str(), "com.canonical.dbusmenu", "Event",
                           g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
    if (reply)
      g_variant_unref(reply);
  }
  EXPECT_TRUE(pump_until([&] { return chosen.size() == 2; }));
  EXPECT_EQ(chosen, (std::vector<std::string>{"display:1", "quit"}));
  g_object_unref(bus);
  // The icon was created with this folder, so it goes before the folder is removed.
  icon->reset();
  std::filesystem::remove_all(folder);
}

// Waits for xdotool to exit. A failed ASSERT_ returns from this helper only, not from the test
// that called it.
void xdotool(const std::string& arguments) {
  std::string command = "xdotool " + arguments;
  ASSERT_TRUE(g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, nullptr, nullptr));
}

TEST(GlobalKeys, OneActionPerPressAndTheFailuresNamed) {
  GlobalShortcuts shortcuts;
  std::vector<std::string> pressed;
  shortcuts.set_handler([&](const std::string& accelerator) { pressed.push_back(accelerator); });
  ASSERT_TRUE(shortcuts.register_shortcut("CommandOrControl+Alt+H").has_value());
  pump_for(100ms);

  // While the key is held, the presses that auto-repeat adds act no more.
  xdotool("keydown ctrl+alt+h");
  ASSERT_TRUE(pump_until([&] { return pressed.size() == 1; }));
  EXPECT_EQ(pressed.front(), "CommandOrControl+Alt+H");
  // Five more presses over about 300 ms, handed straight to deliver_press() with no release
  // between them, must leave the count at one.
  for (int i = 0; i < 5; ++i) {
    shortcuts.deliver_press("CommandOrControl+Alt+H");
    pump_for(60ms);
  }
  EXPECT_EQ(pressed.size(), 1u);
  xdotool("keyup ctrl+alt+h");
  pump_for(200ms);

  // Released and pressed again: a new action.
  xdotool("keydown ctrl+alt+h");
  EXPECT_TRUE(pump_until([&] { return pressed.size() == 2; }));
  xdotool("keyup ctrl+alt+h");
  pump_for(200ms);

  EXPECT_EQ(shortcuts.register_shortcut("CommandOrControl+Alt+Bogus"),
            std::unexpected(ShortcutError::invalid));

  // Another program holds Ctrl+Alt+J.
  {
    // The grab lasts as long as this connection, so the end of the block gives the key back.
    swaylet_shell_test_support::OtherClient other;
    ASSERT_TRUE(other.grab_control_alt("j"));
    EXPECT_EQ(shortcuts.register_shortcut("Ctrl+Alt+J"), std::unexpected(ShortcutError::taken));
    EXPECT_FALSE(shortcuts.is_registered("Ctrl+Alt+J"));
  }

  // With nothing registered the same keys must do nothing, so the count stays at the two earlier
  // presses. The 500 ms gives a stray one time to show up.
  shortcuts.unregister_all();
  xdotool("keydown ctrl+alt+h");
  xdotool("keyup ctrl+alt+h");
  pump_for(500ms);
  EXPECT_EQ(pressed.size(), 2u);
}

TEST(LinkScheme, ProgramBecomesTheUsersHandler) {
  std::filesystem::path data = g_get_user_data_dir();
  // Position 0 means the data folder's path begins with the home folder's; otherwise the test
  // stops before it registers anything.
  ASSERT_EQ(data.string().find(g_get_home_dir()), 0u) << "not a private home";
  auto registered =
      register_link_scheme(data, "com.quillmarsh.swaylet", "Swaylet", "/usr/bin/true");
  ASSERT_TRUE(registered.has_value()) << registered.error();
  GAppInfo* handler = g_app_info_get_default_for_uri_scheme("swaylet");
  ASSERT_NE(handler, nullptr);
  // GIO's id for an application is its desktop file's name, here the program's id with ".desktop"
  // added.
  EXPECT_STREQ(g_app_info_get_id(handler), "com.quillmarsh.swaylet.desktop");
  g_object_unref(handler);
}

TEST(Notifications, ShowTitleAndEscapedBodyUnderTheApplicationsName) {
  // Made before the first show(), because its constructor waits for the name to be requested.
  swaylet_shell_test_support::NotificationServer server;
  Notifier notifier("com.quillmarsh.swaylet", "Swaylet");
  auto shown = notifier.show("New charms", "Fish & <b>chips</b>");
  ASSERT_TRUE(shown.has_value()) << shown.error();
  shown = notifier.show("", "untitled");
  ASSERT_TRUE(shown.has_value()) << shown.error();
  // Read with no pump in between, so this also relies on show() returning only after the server
  // has recorded the call.
  auto received = server.received();
  // The markup arrives escaped, so "&" becomes "&amp;" and "<b>" becomes "&lt;b&gt;". The empty
  // title is replaced by the application's name, "Swaylet".
  EXPECT_EQ(received, (std::vector<std::string>{
                          "com.quillmarsh.swaylet|New charms|Fish &amp; &lt;b&gt;chips&lt;/b&gt;",
                          "com.quillmarsh.swaylet|Swaylet|untitled"}));
}

// A saved picture in a folder of its own, named as share pictures are.
class RevealFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char made[] = "/tmp/swaylet-reveal-XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    folder = made;
    // The spaces and "#" matter: in a URI they must become %20 and %23, since a bare "#" would
    // begin a fragment.
    file = folder / "Swaylet - Mango #1 - post.png";
    std::ofstream(file) << "png";
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  std::filesystem::path folder;
  std::filesystem::path file;
};

TEST_F(RevealFile, TheFileManagerIsAskedToShowTheFile) {
  swaylet_shell_test_support::FileManagerServer file_manager;
  auto revealed = reveal_file(file);
  ASSERT_TRUE(revealed.has_value()) << revealed.error();
  EXPECT_EQ(file_manager.shown(),
            (std::vector<std::string>{"file://" + folder.string() +
                                      "/Swaylet%20-%20Mango%20%231%20-%20post.png"}));
  // A missing file must fail before the file manager is asked, so the count stays at one.
  auto missing = reveal_file(folder / "gone.png");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(file_manager.shown().size(), 1u);
}

TEST_F(RevealFile, WithoutAFileManagerTheFolderIsOpenedOrTheFailureSaid) {
  // In a process of its own whose desktop knows no program for folders.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The threadsafe style runs the test binary afresh for the child, so SetUp makes another folder
  // there and the pattern names only the file. The changed environment stays in the child, where
  // both data paths lead to an empty folder. Exit code 3 means reveal_file() returned an error,
  // whose text goes to stderr for the pattern to match.
  EXPECT_EXIT(
      {
        const std::filesystem::path empty = folder / "no-programs";
        std::filesystem::create_directories(empty);
        setenv("XDG_DATA_DIRS", empty.c_str(), 1);
        setenv("XDG_DATA_HOME", empty.c_str(), 1);
        auto revealed = reveal_file(file);
        std::cerr << (revealed ? std::string("revealed") : revealed.error()) << std::endl;
        std::exit(revealed ? 0 : 3);
      },
      ::testing::ExitedWithCode(3), "could not show .*Mango #1 - post\\.png: ");
}

}  // namespace
}  // namespace swaylet_shell
