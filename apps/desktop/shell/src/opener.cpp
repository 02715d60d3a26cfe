/*
 * Hands web and mail addresses to the user's default programs and shows files in a file manager.
 * Addresses pass check_openable_url before a launch; a file is first offered to the file manager
 * over D-Bus, and its folder is opened when that brings no reply. Both launches go through
 * launch_default_for, which prepares the child's environment.
 */
#include "swaylet_shell/opener.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <cctype>

#include "swaylet_shell/gl_vendors.hpp"

namespace swaylet_shell {
namespace {

// The default program for an address or a folder, started with the GL drivers
// this process may still hide from itself.
bool launch_default_for(const char* uri, GError** error) {
  GAppLaunchContext* context = g_app_launch_context_new();
  // Changes only the environment the child gets; this process's own variable stays as it is.
  unhide_gl_vendors_in(context);
  const bool launched = g_app_info_launch_default_for_uri(uri, context, error);
  g_object_unref(context);
  return launched;
}

// Clears the caller's pointer as well as the error, so the same variable can serve the next GLib
// call, which expects it to be null.
std::string take_error(GError*& error, std::string_view fallback) {
  std::string why = error ? error->message : std::string(fallback);
  g_clear_error(&error);
  return why;
}

}  // namespace

// Accepts http and https with a host, and mailto with a path. A bare "mailto:" is refused for its
// empty path, and so is a file address for its scheme.
std::expected<void, std::string> check_openable_url(std::string_view url) {
  auto refused = [&] {
    return std::unexpected("only http, https and mailto addresses can be opened: " +
                           std::string(url));
  };
  // The bytes must be unsigned: as signed values, those of UTF-8 letters would be negative and
  // fall under the 0x20 limit.
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f)
      return refused();
  }
  std::string text(url);
  GError* error = nullptr;
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, &error);
  if (!uri) {
    g_clear_error(&error);
    return refused();
  }
  // The scheme is copied, and host and path are reduced to flags, before the unref frees the
  // strings they point into.
  std::string scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  bool has_host = host && *host;
  const char* path = g_uri_get_path(uri);
  bool has_path = path && *path;
  g_uri_unref(uri);
  std::ranges::transform(scheme, scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  if ((scheme == "http" || scheme == "https") && has_host)
    return {};
  if (scheme == "mailto" && has_path)
    return {};
  return refused();
}

std::expected<void, std::string> open_url(std::string_view url) {
  if (auto allowed = check_openable_url(url); !allowed)
    return allowed;
  GError* error = nullptr;
  if (!launch_default_for(std::string(url).c_str(), &error)) {
    return std::unexpected("could not open " + std::string(url) + ": " +
                           take_error(error, "no program for it"));
  }
  return {};
}

// Blocks the caller while it waits for the bus and, for up to 3 seconds, for the file manager's
// answer.
std::expected<void, std::string> reveal_file(const std::filesystem::path& path) {
  std::error_code exists_error;
  if (!std::filesystem::exists(path, exists_error)) {
    return std::unexpected("there is no file at " + path.string());
  }
  // GLib makes a file URI only from an absolute path.
  std::filesystem::path absolute = std::filesystem::absolute(path);
  GError* error = nullptr;
  gchar* file_uri = g_filename_to_uri(absolute.c_str(), nullptr, &error);
  if (!file_uri)
    return std::unexpected(take_error(error, "bad path"));
  // A missing session bus is no failure here: the folder is opened instead.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  bool revealed = false;
  if (bus) {
    const gchar* uris[] = {file_uri, nullptr};
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, nullptr);
    // An error or a time-out gives no reply and leads to the folder as well.
    if (reply) {
      revealed = true;
      g_variant_unref(reply);
    }
    g_object_unref(bus);
  }
  g_free(file_uri);
  if (revealed)
    return {};
  // The error variable is still null here, as the first conversion succeeded and the bus calls
  // were given none.
  gchar* folder_uri = g_filename_to_uri(absolute.parent_path().c_str(), nullptr, &error);
  if (!folder_uri)
    return std::unexpected(take_error(error, "bad path"));
  bool opened = launch_default_for(folder_uri, &error);
  g_free(folder_uri);
  if (!opened) {
    return std::unexpected("could not show " + path.string() + ": " +
                           take_error(error, "no file manager"));
  }
  return {};
}

}  // namespace swaylet_shell
