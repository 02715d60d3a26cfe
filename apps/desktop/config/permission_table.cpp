// The plugin commands that the web views may call. Every window gets the
// shell's core defaults and the notification defaults; only the quick-add box
// may hide and resize its own window, since its view sizes itself to its
// content and hides when it loses the focus; the floating windows (all but
// the main window) tell which boxes hold their content. The opener, updater, link,
// shortcut and launch-at-login plugins are reached from native code only.
#include "swaylet_shell/permission_table.hpp"

#include <array>
#include <string>

namespace swaylet_shell {
namespace {

// Turns fixed lists of plugin commands into the table that the shell's Authority is built from.
// allowed_command_table walks three lists, one for all windows, one for the quick-add box and one
// for the floating windows, and files a grant with the window labels under each command's full
// name. A command in none of the lists gets no entry. The lists are constant and the table is
// built anew on each call, so a change to the grants is a change to the lists.
constexpr std::array<std::string_view, 7> kWindowLabels = {
    "buddy", "clock-card", "countdown", "main", "quick-add", "saying", "scoreboard"};

// These names are apart from the grants: "opener" and "updater" stand here although no list below
// grants their commands. Adding a name here therefore allows nothing.
constexpr std::array<std::string_view, 16> kCatalogueNames = {
    "autostart",       "core",           "core:app",  "core:event",   "core:image",  "core:menu",
    "core:path",       "core:resources", "core:tray", "core:webview", "core:window", "deep-link",
    "global-shortcut", "notification",   "opener",    "updater"};

struct PluginGrants {
  // The bare plugin name, such as "window", not the catalogue's "core:window"; it becomes part of
  // the table's key.
  std::string_view plugin;
  // An initializer_list does not own its elements. It works here because the objects are
  // initialised in place at namespace scope, so the arrays behind them last as long as the
  // program.
  std::initializer_list<std::string_view> commands;
};

// The default sets of the core plugins and of the notification plugin.
const std::array<PluginGrants, 10> kEveryWindow = {{
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "shell_version",
      "supports_multiple_windows", "version"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"}},
    {"notification",
     {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active",
      "get_pending", "is_permission_granted", "list_channels", "notify", "permission_state",
      "register_action_types", "register_listener", "remove_active", "request_permission", "show"}},
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
      "resolve_directory"}},
    {"resources", {"close"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
      "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
      "set_title", "set_tooltip", "set_visible"}},
    {"webview",
     {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window",
     {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
      "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
      "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
      "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
      "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
      "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
      "scale_factor",       "scene_identifier",   "theme",           "title"}},
}};

// Neither command is in the "window" row of kEveryWindow; adding one there would give it to all
// seven windows.
const PluginGrants kQuickAddOnly = {"window", {"hide", "set_size"}};

// Repeats kWindowLabels without "main". A new floating window has to be entered in both lists:
// here alone it would miss the defaults, there alone it could not report its content boxes.
constexpr std::array<std::string_view, 6> kFloatingWindows = {
    "buddy", "clock-card", "countdown", "quick-add", "saying", "scoreboard"};
const PluginGrants kFloatingOnly = {"window", {"set_content_boxes"}};

// Makes a grant for local pages that names windows but no remote address, web view or scope. The
// list is taken by value, so callers can pass the same one again for the next command.
ResolvedCommand local_grant(std::vector<std::string> windows) {
  return ResolvedCommand{.local_context = true,
                         .remote_url_pattern = {},
                         .window_patterns = std::move(windows),
                         .webview_patterns = {},
                         .scope_id = std::nullopt};
}

std::string full_name(std::string_view plugin, std::string_view command) {
  // For "window" and "hide" this gives "plugin:window|hide". The plugin's name keeps equal
  // commands apart, such as "new" of image, menu and tray.
  return std::string("plugin:").append(plugin).append("|").append(command);
}

}  // namespace

std::span<const std::string_view> window_labels() {
  // The span points into a constant array of static lifetime, so callers may keep it.
  return kWindowLabels;
}

std::span<const std::string_view> permission_catalogue_names() {
  return kCatalogueNames;
}

CommandTable allowed_command_table() {
  // Copies the labels into strings of their own, as the grants hold strings and not views.
  std::vector<std::string> all_windows(kWindowLabels.begin(), kWindowLabels.end());
  CommandTable table;
  for (const PluginGrants& grants : kEveryWindow) {
    for (std::string_view command : grants.commands) {
      // The first use of a key creates its empty list, and the grant is appended to it. A command
      // named in two lists would thus collect two grants instead of losing the earlier one.
      table[full_name(grants.plugin, command)].push_back(local_grant(all_windows));
    }
  }
  for (std::string_view command : kQuickAddOnly.commands) {
    table[full_name(kQuickAddOnly.plugin, command)].push_back(local_grant({"quick-add"}));
  }
  std::vector<std::string> floating(kFloatingWindows.begin(), kFloatingWindows.end());
  for (std::string_view command : kFloatingOnly.commands) {
    // "set_content_boxes" gets one grant that lists all six floating windows, not six grants.
    table[full_name(kFloatingOnly.plugin, command)].push_back(local_grant(floating));
  }
  return table;
}

Authority application_authority() {
  return Authority(allowed_command_table(), {}, false);
}

}  // namespace swaylet_shell
