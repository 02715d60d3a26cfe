// Reads and clicks the status-bar menu of a running program over D-Bus, as a
// tray host would: finds the program's StatusNotifierItem on the session bus,
// asks its com.canonical.dbusmenu for the layout, and sends "clicked" events.
// For desktop end-to-end tests (run inside scripts/with-test-desktop.sh).
//
//   swaylet_menu_probe [--pid PID] [--wait-ms N] labels
//       prints the menu as one line (see dbusmenu_layout.hpp)
//   swaylet_menu_probe [--pid PID] [--wait-ms N] click LABEL
//       clicks the first item with that label
//
// --pid keeps to the bus connections of that process; --wait-ms is how long
// to wait for the item (and the label) to appear, 5000 by default.
// Exit codes: 0 done, 1 not found in time or a D-Bus error, 2 bad usage.

#include <gio/gio.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dbusmenu_layout.hpp"

namespace {

namespace dbusmenu = swaylet_test_tools::dbusmenu;
using namespace std::chrono_literals;

constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";
// Where the item libraries export their items: the StatusNotifierItem path,
// and the app-indicator libraries' folder with one node per item.
constexpr const char* kPlainItemPath = "/StatusNotifierItem";
constexpr const char* kIndicatorFolder = "/org/ayatana/NotificationItem";

struct Options {
  std::optional<guint32> pid;
  std::chrono::milliseconds wait{5000};
  std::string action;
  std::string label;
};

struct MenuAddress {
  std::string bus_name;
  std::string path;
};

// A synchronous call; none (and the error in `error`) on failure.
GVariant* call(GDBusConnection* bus, const std::string& name, const std::string& path,
               const char* interface, const char* method, GVariant* parameters,
               std::string* error = nullptr) {
  GError* failure = nullptr;
  GVariant* reply =
      g_dbus_connection_call_sync(bus, name.c_str(), path.c_str(), interface, method, parameters,
                                  nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &failure);
  if (failure) {
    if (error)
      *error = failure->message;
    g_error_free(failure);
  }
  return reply;
}

std::vector<std::string> unique_names(GDBusConnection* bus) {
  std::vector<std::string> names;
  GVariant* reply = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus", "ListNames", nullptr);
  if (!reply)
    return names;
  GVariantIter* iter = nullptr;
  g_variant_get(reply, "(as)", &iter);
  const gchar* name = nullptr;
  while (g_variant_iter_loop(iter, "&s", &name)) {
    if (name[0] == ':')
      names.emplace_back(name);
  }
  g_variant_iter_free(iter);
  g_variant_unref(reply);
  return names;
}

std::optional<guint32> process_of(GDBusConnection* bus, const std::string& name) {
  GVariant* reply =
      call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
           "GetConnectionUnixProcessID", g_variant_new("(s)", name.c_str()));
  if (!reply)
    return std::nullopt;
  guint32 pid = 0;
  g_variant_get(reply, "(u)", &pid);
  g_variant_unref(reply);
  return pid;
}

// The child nodes that a connection's object at `path` lists.
std::vector<std::string> child_nodes(GDBusConnection* bus, const std::string& name,
                                     const std::string& path) {
  std::vector<std::string> nodes;
  GVariant* reply =
      call(bus, name, path, "org.freedesktop.DBus.Introspectable", "Introspect", nullptr);
  if (!reply)
    return nodes;
  const gchar* xml = nullptr;
  g_variant_get(reply, "(&s)", &xml);
  if (GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr)) {
    for (GDBusNodeInfo** node = info->nodes; node && *node; ++node) {
      if ((*node)->path)
        nodes.emplace_back((*node)->path);
    }
    g_dbus_node_info_unref(info);
  }
  g_variant_unref(reply);
  return nodes;
}

// The object path of an item's menu, when `path` holds an item.
std::optional<std::string> menu_path_of(GDBusConnection* bus, const std::string& name,
                                        const std::string& path) {
  GVariant* reply = call(bus, name, path, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", kItemInterface, "Menu"));
  if (!reply)
    return std::nullopt;
  GVariant* boxed = nullptr;
  g_variant_get(reply, "(v)", &boxed);
  std::optional<std::string> menu;
  if (g_variant_is_of_type(boxed, G_VARIANT_TYPE_OBJECT_PATH))
    menu = g_variant_get_string(boxed, nullptr);
  g_variant_unref(boxed);
  g_variant_unref(reply);
  return menu;
}

std::optional<MenuAddress> find_menu(GDBusConnection* bus, const Options& options) {
  for (const std::string& name : unique_names(bus)) {
    if (options.pid && process_of(bus, name) != options.pid)
      continue;
    std::vector<std::string> paths = {kPlainItemPath};
    for (const std::string& node : child_nodes(bus, name, kIndicatorFolder))
      paths.push_back(std::string(kIndicatorFolder) + "/" + node);
    for (const std::string& path : paths) {
      if (auto menu = menu_path_of(bus, name, path))
        return MenuAddress{name, *menu};
    }
  }
  return std::nullopt;
}

// The layout's root node, owned by the caller.
GVariant* read_layout(GDBusConnection* bus, const MenuAddress& menu, std::string* error) {
  GVariant* reply = call(bus, menu.bus_name, menu.path, kMenuInterface, "GetLayout",
                         g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), error);
  if (!reply)
    return nullptr;
  guint32 revision = 0;
  GVariant* root = nullptr;
  g_variant_get(reply, "(u@(ia{sv}av))", &revision, &root);
  g_variant_unref(reply);
  return root;
}

int usage() {
  std::fputs(
      "usage: swaylet_menu_probe [--pid PID] [--wait-ms N] labels\n"
      "       swaylet_menu_probe [--pid PID] [--wait-ms N] click LABEL\n",
      stderr);
  return 2;
}

std::optional<Options> read_options(int argc, char** argv) {
  Options options;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--pid" || arg == "--wait-ms") && i + 1 < argc) {
      char* end = nullptr;
      const unsigned long value = std::strtoul(argv[++i], &end, 10);
      if (*end != '\0')
        return std::nullopt;
      if (arg == "--pid")
        options.pid = static_cast<guint32>(value);
      else
        options.wait = std::chrono::milliseconds(value);
    } else {
      break;
    }
  }
  if (i < argc)
    options.action = argv[i++];
  if (options.action == "click" && i < argc)
    options.label = argv[i++];
  const bool complete = (options.action == "labels" && i == argc) ||
                        (options.action == "click" && !options.label.empty() && i == argc);
  if (!complete)
    return std::nullopt;
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = read_options(argc, argv);
  if (!options)
    return usage();
  GError* failure = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &failure);
  if (!bus) {
    std::fprintf(stderr, "no session bus: %s\n", failure ? failure->message : "unknown error");
    g_clear_error(&failure);
    return 1;
  }

  // The program may still be starting, and a click's label may come with the
  // next menu: poll until the deadline.
  const auto deadline = std::chrono::steady_clock::now() + options->wait;
  std::string why = "no status-bar item on the session bus";
  int status = 1;
  while (true) {
    if (auto menu = find_menu(bus, *options)) {
      std::string error;
      if (GVariant* root = read_layout(bus, *menu, &error)) {
        if (options->action == "labels") {
          std::printf("%s\n", dbusmenu::labels(root).c_str());
          status = 0;
        } else if (auto id = dbusmenu::find_id(root, options->label)) {
          GVariant* reply =
              call(bus, menu->bus_name, menu->path, kMenuInterface, "Event",
                   g_variant_new("(isvu)", *id, "clicked", g_variant_new_int32(0), 0u), &error);
          if (reply) {
            g_variant_unref(reply);
            status = 0;
          } else {
            why = "the click was refused: " + error;
          }
        } else {
          why = "no item labelled \"" + options->label + "\" in " + dbusmenu::labels(root);
        }
        g_variant_unref(root);
      } else {
        why = "the menu could not be read: " + error;
      }
    }
    if (status == 0 || std::chrono::steady_clock::now() >= deadline)
      break;
    std::this_thread::sleep_for(50ms);
  }
  if (status != 0)
    std::fprintf(stderr, "swaylet_menu_probe: %s\n", why.c_str());
  g_object_unref(bus);
  return status;
}
