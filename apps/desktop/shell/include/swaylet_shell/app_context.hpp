#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "swaylet_core/embedded.hpp"
#include "swaylet_shell/permissions.hpp"

namespace swaylet_shell {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;
  std::string build_metadata;

  std::string to_string() const;
  friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

// "MAJOR.MINOR.PATCH[-PRE][+BUILD]" with numbers without leading zeros.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

// The embedded web interface as the program's entry hands it in.
struct WebAssets {
  std::span<const swaylet_core::EmbeddedFile> files;
  std::vector<std::string> script_hashes;
};

// Bundle settings kept for the macOS build of the configuration; nothing on
// Linux reads them.
struct MacBundleDefaults {
  std::string minimum_system_version;
  int disk_image_width = 0;
  int disk_image_height = 0;
  int app_icon_x = 0;
  int app_icon_y = 0;
  int applications_link_x = 0;
  int applications_link_y = 0;
};

struct ShellConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string content_security_policy;
  std::string development_url;
  std::string built_web_interface;
  std::vector<std::string> bundle_icons;
  MacBundleDefaults mac_bundle;
  // Plugin name to its settings as JSON text (objects with sorted keys).
  std::map<std::string, std::string> plugin_settings;
};

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::vector<std::string> authors;
  std::string description;
  std::string package_name;
};

inline constexpr int kWindowIconSize = 32;
// Straight (not premultiplied) RGBA, rows from the top.
using WindowIcon = std::array<std::uint8_t, kWindowIconSize * kWindowIconSize * 4>;

// Everything the shell is built from; built once at start, read-only after.
struct AppContext {
  ShellConfig config;
  WebAssets web_interface;
  WindowIcon default_window_icon;
  PackageInfo package;
  Authority authority;
};

// The application's own context, with its fixed identity, policy and grants.
std::expected<AppContext, std::string> generated_context(WebAssets assets);

// The golden five-pointed star (one point up) on a transparent background.
WindowIcon star_icon();

}  // namespace swaylet_shell
