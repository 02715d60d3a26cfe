#pragma once

// Where charms are found by id: the built-in "lucky-star", the five shared
// tap sounds, and the process-wide registry of downloaded and own charms.
// Plain logic: callers hand in every file's name and bytes.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "swaylet_core/manifest.hpp"

namespace swaylet_core::builtin {

inline constexpr std::string_view kBuiltinId = "lucky-star";
inline constexpr std::string_view kOwnPrefix = "own-";

using Bytes = std::vector<std::uint8_t>;

struct CharmFile {
  std::string name;  // as the manifest refers to it
  Bytes bytes;
};

// One charm's texts and files: a built-in row or a registered one.
struct BuiltinCharm {
  std::string id;
  std::string manifest;  // the whole "manifest.json" text
  std::vector<CharmFile> files;
};

struct SvgPicture {
  std::string_view text;
};
struct RasterPicture {
  std::span<const std::uint8_t> bytes;
};
using CharmPicture = std::variant<SvgPicture, RasterPicture>;

// A charm ready to hang. Its pictures and files view the row's bytes, and
// it shares ownership of the row, so it stays valid after the row is
// replaced or dropped from the registry.
struct LoadedCharm {
  manifest::CharmManifest manifest;
  std::optional<CharmPicture> artwork;  // none for an emoji charm
  std::optional<CharmPicture> bead;
  std::optional<CharmPicture> top;
  std::optional<CharmPicture> end;
  std::shared_ptr<const BuiltinCharm> row;

  std::span<const CharmFile> files() const { return row->files; }
};

struct LoadError {
  enum class Kind { unknown_charm, manifest, missing_file, not_utf8 };

  Kind kind = Kind::unknown_charm;
  std::string text;  // the id or the file name
  manifest::ManifestError manifest_error;

  static LoadError unknown_charm(std::string id);
  static LoadError from_manifest(manifest::ManifestError error);
  static LoadError missing_file(std::string name);
  static LoadError not_utf8(std::string name);

  std::string message() const;
  std::string debug() const;
};

// An id and its display name, for lists.
struct CharmEntry {
  std::string id;
  std::string name;

  friend bool operator==(const CharmEntry&, const CharmEntry&) = default;
};

// The built-in row and the five shared sounds (chime, temple-bell,
// tiny-bell, wood, clink), in their fixed order.
const BuiltinCharm& builtin_row();
std::span<const CharmFile> shared_sounds();

std::expected<LoadedCharm, LoadError> load_charm(std::string_view id);
// The charm's own file of that name, else the shared sound of that name.
std::optional<std::span<const std::uint8_t>> charm_file(const LoadedCharm& charm,
                                                        std::string_view name);

std::vector<CharmEntry> builtin_catalog();
// Built-in charms, then registered ones that are neither buddies nor templates.
std::vector<CharmEntry> all_charms();
std::vector<CharmEntry> buddy_characters();
std::vector<CharmEntry> saying_templates();

// Registers a catalogue charm from its files (one of them "manifest.json");
// it replaces any row with the same id and goes to the end of the list. A
// downloaded charm may not take the built-in id nor an own charm's "own-" id.
std::expected<std::string, LoadError> register_downloaded(std::vector<CharmFile> files);
// The same for one of the user's own charms, whose id must start with "own-".
std::expected<std::string, LoadError> register_own(std::vector<CharmFile> files);
// Keeps the rows with one of these ids and every own charm.
void retain_downloaded(std::span<const std::string> ids);
// Drops an own charm; other ids are ignored.
void forget_own(std::string_view id);

}  // namespace swaylet_core::builtin
