#pragma once

// Photo charms and the "Create with AI" styles behind them: the catalogue's
// prompt styles and shelves (their records, readers and rules, and the two
// registries of the usable ones), and the options of a photo charm with the
// manifest built from them and read back from it. Plain logic: the
// application stores, downloads and hangs what this builds.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "swaylet_core/json.hpp"
#include "swaylet_core/manifest.hpp"

namespace swaylet_core::photo {

// ---------------------------------------------------------------- styles and shelves

// A sample picture on the packs storage.
struct PromptImage {
  std::string path;    // "uploads/<file name>"
  std::string sha256;  // of the picture's bytes, 64 lower-case hexadecimal digits
  std::uint64_t size = 0;

  friend bool operator==(const PromptImage&, const PromptImage&) = default;
};

// A style's title in another language.
struct PromptText {
  std::optional<std::string> title;

  friend bool operator==(const PromptText&, const PromptText&) = default;
};

// One style: a prompt the user copies into an AI picture service.
struct CharmPrompt {
  std::string id;
  std::string title;
  std::map<std::string, PromptText> translations;  // language code to title
  std::string prompt;
  std::optional<PromptImage> before;
  std::optional<PromptImage> after;
  std::optional<std::string> effect;
  std::optional<std::string> sound;
  std::int32_t sort_order = 100;
  std::optional<std::string> category;
  std::optional<std::int64_t> added_at;  // Unix seconds

  // One element of the catalogue's "charmPrompts". Texts are kept exactly as
  // read; a nested picture with a key of its own is refused whole.
  static std::expected<CharmPrompt, json::Error> from_value(const json::Value& value);

  // The style rule: id, title and prompt lengths, pictures, effect, sound
  // and shelf id.
  bool is_valid() const;

  // The title for this language code (exact match), trimmed; the base title,
  // trimmed, when the translation is missing, blank or over 60 characters.
  std::string title_in(std::string_view language) const;

  friend bool operator==(const CharmPrompt&, const CharmPrompt&) = default;
};

// One shelf, a named group of styles.
struct PromptCategory {
  std::string id;
  std::string name;
  std::map<std::string, std::string> translations;  // language code to name
  std::int32_t sort_order = 100;

  // One element of the catalogue's "promptCategories".
  static std::expected<PromptCategory, json::Error> from_value(const json::Value& value);

  // The name for this language code as title_in does it, up to 40 characters.
  std::string name_in(std::string_view language) const;

  friend bool operator==(const PromptCategory&, const PromptCategory&) = default;
};

// The picture rule: "uploads/" and a plain file name of 1 to 120 characters
// ending ".png", ".jpg" or ".webp", a lower-case digest, 1 byte to 1 MiB.
bool image_ok(const PromptImage& image);
// 1 to 24 characters of a-z, 0-9 and '-' ('-' allowed at either end).
bool category_id_ok(std::string_view id);

// Replace the registries with the usable entries of the catalogue's arrays:
// the first of each id, stably sorted by sortOrder, at most 500 styles and
// 100 shelves. Entries that do not read or break a rule leave no trace.
void set_from(const json::Array& entries);
void set_categories_from(const json::Array& entries);

// Copies of the registries, in registry order.
std::vector<CharmPrompt> all();
std::optional<CharmPrompt> find(std::string_view id);
std::vector<PromptCategory> categories();

// ---------------------------------------------------------------- photo charm options

inline constexpr std::string_view kDefaultCordColour = "#8C6A3F";
inline constexpr std::size_t kMaxNameChars = 40;

// What the create page chooses for a photo charm. The reader checks only
// the shape; the builder judges the values.
struct PhotoOptions {
  std::string name;
  std::string effect;  // "hop", "spin", "shake", "sparkle" or "celebrate"
  std::string sound;   // "none" or a shared sound's file name
  std::string size;    // "small", "medium" or "large"
  std::string color;   // "#RRGGBB"
  // The cord point as fractions of the picture's width and height.
  std::optional<std::array<float, 2>> attach;

  // An object with the five texts (required) and "attach", two numbers or
  // null (optional); other keys are ignored.
  static std::expected<PhotoOptions, json::Error> read(const json::Value& value);
  // {"name", "effect", "sound", "size", "color", "attach"}, attach null
  // when absent.
  json::Value to_value() const;

  friend bool operator==(const PhotoOptions&, const PhotoOptions&) = default;
};

// The tap ritual {"steps": [...]} of an effect (anything unknown hops), with
// a sound step at half loudness unless the sound is "none". Nothing is checked.
json::Value ritual_for(std::string_view effect, std::string_view sound);

// The manifest of the photo charm `id` made with these options, read back
// through CharmManifest::from_json; or the first failing check's text.
std::expected<manifest::CharmManifest, std::string> manifest(std::string_view id,
                                                             const PhotoOptions& options);

// The options that describe a stored photo charm; never fails: what the
// options cannot say falls back to hop, "none", the nearest size and the
// default cord colour.
PhotoOptions options_of(const manifest::CharmManifest& manifest);

// "#" and six hexadecimal digits of either case.
bool is_hex_colour(std::string_view text);

}  // namespace swaylet_core::photo
