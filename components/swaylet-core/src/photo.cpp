/*
 * Turns JSON arrays of photo styles and shelves into checked, sorted lists held in two registries,
 * and converts between the options of a photo charm and a full charm manifest. Entries are read,
 * checked and deduplicated one by one, so a bad one is left out without failing the rest. Going
 * from options to manifest, an effect word becomes a fixed list of ritual steps; going back, the
 * stored steps are compared with those same lists. Both directions therefore lean on the same
 * effect, sound and size tables, and a change to one affects how existing charms are read back.
 */
#include "swaylet_core/photo.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "record_read.hpp"
#include "swaylet_core/builtin.hpp"
#include "swaylet_core/registry.hpp"
#include "swaylet_core/ritual.hpp"
#include "swaylet_core/text.hpp"

namespace swaylet_core::photo {

namespace {

using detail::Done;
using ritual::Glow;
using ritual::Impulse;
using ritual::Ritual;
using ritual::Sparkle;
using ritual::Spin;
using ritual::Step;

constexpr std::size_t kMaxStyles = 500;
constexpr std::size_t kMaxShelves = 100;
constexpr std::size_t kMaxTitleChars = 60;
constexpr std::size_t kMaxShelfNameChars = 40;
constexpr std::size_t kMinPromptChars = 10;
constexpr std::size_t kMaxPromptChars = 4000;
constexpr std::size_t kMaxPictureNameChars = 120;
// 1024 * 1024 bytes, or 1 MiB, compared with the size stated in the JSON.
constexpr std::uint64_t kMaxPictureBytes = 1'048'576;
constexpr std::size_t kMaxShelfIdChars = 24;
constexpr std::string_view kPicturePrefix = "uploads/";
// Compared with case, so a path ending in ".PNG" is refused.
constexpr std::string_view kPictureExtensions[] = {".png", ".jpg", ".webp"};
// Stands for silence in the options. It never becomes a step: preset leaves the sound step out
// when it sees this word.
constexpr std::string_view kNoSound = "none";
// Part of every preset that has a sound, and so part of what effect_of compares with a stored
// ritual.
constexpr float kSoundVolume = 0.5f;

// The effects in the order the reverse reading tries them.
constexpr std::string_view kEffects[] = {"hop", "sparkle", "spin", "shake", "celebrate"};

// Ties the size word in PhotoOptions to the number in the manifest: manifest goes from key to
// points, nearest_size from points back to a key.
struct SizeChoice {
  std::string_view key;
  float points;
};
// Smallest first: a tie in the reverse reading goes to the smaller size.
constexpr SizeChoice kSizes[] = {{"small", 64.0f}, {"medium", 88.0f}, {"large", 120.0f}};

bool is_effect(std::string_view effect) {
  return std::ranges::find(kEffects, effect) != std::end(kEffects);
}

// The name must match one of the built-in shared sounds exactly.
bool is_shared_sound(std::string_view file) {
  const auto sounds = builtin::shared_sounds();
  return std::ranges::any_of(sounds,
                             [&](const builtin::CharmFile& sound) { return sound.name == file; });
}

bool is_sound_choice(std::string_view sound) {
  return sound == kNoSound || is_shared_sound(sound);
}

// Both bounds are inclusive and count what is left after trimming, so "  hi  " has 2 characters.
// The text itself stays untrimmed; translated_or_base trims it when it is shown.
bool trimmed_length_within(std::string_view text, std::size_t least, std::size_t most) {
  const std::size_t chars = text::count_chars(text::trim(text));
  return chars >= least && chars <= most;
}

// A translation replaces the base text only when it is a usable one itself.
std::string translated_or_base(const std::optional<std::string>& translation, std::string_view base,
                               std::size_t limit) {
  // A translation that is blank or too long is passed over whole, never cut: 61 characters against
  // a limit of 60 gives the base text. The base is trimmed but not measured again here.
  if (translation && trimmed_length_within(*translation, 1, limit))
    return std::string(text::trim(*translation));
  return std::string(text::trim(base));
}

// ---- readers ----

std::expected<PromptImage, json::Error> read_image(const json::Value& value) {
  PromptImage image;
  // Stricter than the other readers here: an unknown key fails the image, and with it the style
  // that holds it.
  json::ObjectFields fields("struct PromptImage", {"path", "sha256", "size"},
                            json::UnknownKeys::refuse);
  auto walked = fields.read(value, [&](std::string_view key, const json::Value& v) -> Done {
    if (key == "size")
      return json::assign(image.size, json::read_u64(v));
    return json::assign(key == "path" ? image.path : image.sha256, json::read_string(v));
  });
  if (!walked)
    return std::unexpected(walked.error());
  if (auto r = fields.require({"path", "sha256", "size"}); !r)
    return std::unexpected(r.error());
  return image;
}

std::expected<PromptText, json::Error> read_prompt_text(const json::Value& value) {
  PromptText out;
  json::ObjectFields fields("struct PromptText", {"title"}, json::UnknownKeys::skip);
  // The key needs no test because title is the only one listed.
  auto walked = fields.read(value, [&](std::string_view, const json::Value& v) -> Done {
    return json::assign(out.title, json::read_optional<std::string>(v, json::read_string));
  });
  if (!walked)
    return std::unexpected(walked.error());
  return out;
}

std::expected<std::optional<std::string>, json::Error> read_optional_text(const json::Value& v) {
  return json::read_optional<std::string>(v, json::read_string);
}

// ---- registries ----

Registry<std::vector<CharmPrompt>>& style_registry() {
  static Registry<std::vector<CharmPrompt>> styles;
  return styles;
}

Registry<std::vector<PromptCategory>>& shelf_registry() {
  static Registry<std::vector<PromptCategory>> shelves;
  return shelves;
}

// Translated names aren't checked here, since name_in falls back to the base name when one is
// unusable.
bool shelf_ok(const PromptCategory& shelf) {
  return category_id_ok(shelf.id) && trimmed_length_within(shelf.name, 1, kMaxShelfNameChars);
}

// Reads and checks every entry, keeps the first of each id, then orders by
// sortOrder (ties in array order) and cuts the list: the kept entry of an id
// is the earliest usable one even when a later duplicate sorts first.
template <class Record, class Usable>
std::vector<Record> usable_entries(const json::Array& entries, Usable&& usable, std::size_t limit) {
  std::vector<Record> kept;
  std::set<std::string, std::less<>> ids;
  for (const json::Value& entry : entries) {
    auto record = Record::from_value(entry);
    // An entry that fails to read or isn't usable doesn't claim its id: if the first "a" is bad
    // and the second is good, the second is kept.
    if (!record || !usable(*record) || ids.contains(record->id))
      continue;
    // The id has to be copied into the set before the next line moves the record away.
    ids.insert(record->id);
    kept.push_back(std::move(*record));
  }
  std::ranges::stable_sort(kept, std::less<>{}, &Record::sort_order);
  // Cutting after the sort drops the entries with the highest sort order, not the last in the
  // array: orders 3, 1, 2 with a limit of 2 leave 1 and 2.
  if (kept.size() > limit)
    kept.resize(limit);
  return kept;
}

// ---- presets ----

Ritual preset(std::string_view effect, std::string_view sound) {
  // effect_of recognises a charm by building these steps again and comparing. If a number here
  // changes, charms stored with the old one no longer match and are read back as "hop". A word
  // without its own branch gets the hop steps in the last else, so manifest checks the effect
  // before it comes here.
  Ritual ritual;
  std::vector<Step>& steps = ritual.steps;
  if (effect == "spin") {
    steps = {Spin{0.0f, 10.0f}, Glow{0.0f, 0.5f, 0.1f, 0.7f}};
  } else if (effect == "shake") {
    steps = {Impulse{0.0f, 520.0f, 0.0f}, Impulse{0.12f, -640.0f, 0.0f},
             Impulse{0.24f, 600.0f, 0.0f}, Impulse{0.36f, -420.0f, 0.0f}};
  } else if (effect == "sparkle") {
    steps = {Impulse{0.0f, 0.0f, -180.0f}, Glow{0.0f, 0.75f, 0.1f, 0.9f},
             Sparkle{0.05f, 22, 30.0f, 1.2f}};
  } else if (effect == "celebrate") {
    steps = {Impulse{0.0f, 0.0f, -320.0f}, Glow{0.0f, 0.9f, 0.1f, 1.1f},
             Sparkle{0.05f, 40, 40.0f, 1.4f}, Spin{0.1f, 5.0f}};
  } else {
    steps = {Impulse{0.0f, 0.0f, -260.0f}, Glow{0.0f, 0.8f, 0.12f, 0.85f}};
  }
  // The sound goes last, after the steps of the effect. Its place matters because step lists are
  // compared in order.
  if (sound != kNoSound)
    steps.push_back(ritual::Sound{0.0f, std::string(sound), kSoundVolume});
  return ritual;
}

// The first sound step decides: if it isn't a shared sound the answer is "none", even when a later
// step has one that is. The result may point into the manifest's own step, so it must not outlive
// m.
std::string_view sound_of(const manifest::CharmManifest& m) {
  if (!m.ritual)
    return kNoSound;
  for (const Step& step : m.ritual->steps) {
    if (const auto* sound = std::get_if<ritual::Sound>(&step))
      return is_sound_choice(sound->file) ? std::string_view(sound->file) : kNoSound;
  }
  return kNoSound;
}

// Compares whole step lists, sound included, so the sound has to be worked out first with
// sound_of. Spin steps plus a sound that isn't shared show the limit: sound_of gives "none", the
// spin preset then has 2 steps against the stored 3, nothing matches and the result is "hop".
std::string_view effect_of(const manifest::CharmManifest& m, std::string_view sound) {
  if (m.ritual) {
    for (std::string_view effect : kEffects) {
      if (preset(effect, sound).steps == m.ritual->steps)
        return effect;
    }
  }
  // Reached without a ritual or when no preset matches, as with a ritual composed by other means.
  return kEffects[0];
}

// Any number gets a size. 77 is 13 from small and 11 from medium, so it is medium; 76 is 12 from
// both and stays small, because the strict comparison keeps the earlier choice. NaN compares false
// each time and also ends as small.
std::string_view nearest_size(float points) {
  const SizeChoice* nearest = &kSizes[0];
  for (const SizeChoice& choice : kSizes) {
    if (std::abs(choice.points - points) < std::abs(nearest->points - points))
      nearest = &choice;
  }
  return nearest->key;
}

}  // namespace

// ---------------------------------------------------------------- styles and shelves

std::expected<CharmPrompt, json::Error> CharmPrompt::from_value(const json::Value& value) {
  // Settles shape and types; the limits are left to is_valid, which usable_entries runs next.
  CharmPrompt p;
  json::ObjectFields fields("struct CharmPrompt",
                            {"id", "title", "translations", "prompt", "before", "after", "effect",
                             "sound", "sortOrder", "category", "addedAt"},
                            json::UnknownKeys::skip);
  auto walked = fields.read(value, [&](std::string_view key, const json::Value& v) -> Done {
    // The nested conditional yields a reference to the chosen field, so one call serves three
    // keys. The last arm takes whatever key remains, so a key added to the test needs its own arm.
    if (key == "id" || key == "title" || key == "prompt")
      return json::assign(key == "id"      ? p.id
                          : key == "title" ? p.title
                                           : p.prompt,
                          json::read_string(v));
    if (key == "translations")
      return json::assign(p.translations, detail::read_map<PromptText>(v, read_prompt_text));
    if (key == "before" || key == "after")
      return json::assign(key == "before" ? p.before : p.after,
                          json::read_optional<PromptImage>(v, read_image));
    if (key == "effect" || key == "sound" || key == "category")
      return json::assign(key == "effect"  ? p.effect
                          : key == "sound" ? p.sound
                                           : p.category,
                          read_optional_text(v));
    if (key == "sortOrder")
      return json::assign(p.sort_order, json::read_i32(v));
    // The remaining listed key is addedAt; a new key without a branch would land here.
    return json::assign(p.added_at, json::read_optional<std::int64_t>(v, json::read_i64));
  });
  if (!walked)
    return std::unexpected(walked.error());
  if (auto r = fields.require({"id", "title", "prompt"}); !r)
    return std::unexpected(r.error());
  return p;
}

// Optional fields pass when absent but must be right when present. Translations aren't looked at,
// because title_in ignores an unusable one.
bool CharmPrompt::is_valid() const {
  if (!manifest::is_valid_id(id) || !trimmed_length_within(title, 1, kMaxTitleChars) ||
      !trimmed_length_within(prompt, kMinPromptChars, kMaxPromptChars)) {
    return false;
  }
  if ((before && !image_ok(*before)) || (after && !image_ok(*after)))
    return false;
  if (effect && !is_effect(*effect))
    return false;
  if (sound && !is_sound_choice(*sound))
    return false;
  // Just the form of the id is checked. A style may name a shelf that isn't in the registry, so
  // the two lists can be set in either order.
  return !category || category_id_ok(*category);
}

std::string CharmPrompt::title_in(std::string_view language) const {
  // The language has to match a key exactly: "pt-BR" doesn't fall back to "pt" but to the base
  // title.
  const auto found = translations.find(std::string(language));
  return translated_or_base(found == translations.end() ? std::nullopt : found->second.title, title,
                            kMaxTitleChars);
}

std::expected<PromptCategory, json::Error> PromptCategory::from_value(const json::Value& value) {
  PromptCategory c;
  json::ObjectFields fields("struct PromptCategory", {"id", "name", "translations", "sortOrder"},
                            json::UnknownKeys::skip);
  auto walked = fields.read(value, [&](std::string_view key, const json::Value& v) -> Done {
    if (key == "id" || key == "name")
      return json::assign(key == "id" ? c.id : c.name, json::read_string(v));
    if (key == "translations")
      return json::assign(c.translations, detail::read_map<std::string>(v, json::read_string));
    // Reached by sortOrder, the one key left. When it is absent the shelf keeps the default order
    // of PromptCategory.
    return json::assign(c.sort_order, json::read_i32(v));
  });
  if (!walked)
    return std::unexpected(walked.error());
  if (auto r = fields.require({"id", "name"}); !r)
    return std::unexpected(r.error());
  return c;
}

std::string PromptCategory::name_in(std::string_view language) const {
  // Shelf translations are plain strings, unlike those of styles, so a found one is wrapped in an
  // optional to fit translated_or_base.
  const auto found = translations.find(std::string(language));
  return translated_or_base(
      found == translations.end() ? std::nullopt : std::optional<std::string>(found->second), name,
      kMaxShelfNameChars);
}

// Checks the form of the path, hash and size. The picture itself isn't opened, so a match between
// the three isn't shown by a true result.
bool image_ok(const PromptImage& image) {
  const std::string_view path = image.path;
  if (!path.starts_with(kPicturePrefix))
    return false;
  if (std::ranges::none_of(kPictureExtensions,
                           [&](std::string_view extension) { return path.ends_with(extension); })) {
    return false;
  }
  // The prefix test has to come first: substr throws std::out_of_range when the path is shorter
  // than the prefix.
  const std::string_view name = path.substr(kPicturePrefix.size());
  const auto allowed = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
  };
  // The name includes its extension, so that counts towards the 120. A slash isn't among the
  // allowed characters, which rules out subfolders: "uploads/a/b.png" fails. Dots are allowed
  // singly, so "a.b.png" passes and "a..png" doesn't.
  if (name.empty() || name.size() > kMaxPictureNameChars || !std::ranges::all_of(name, allowed) ||
      name.find("..") != std::string_view::npos) {
    return false;
  }
  // A SHA-256 digest is 32 bytes, hence 64 hex digits. Upper-case digits are refused, which leaves
  // one spelling per hash.
  const auto lower_hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
  return image.sha256.size() == 64 && std::ranges::all_of(image.sha256, lower_hex) &&
         image.size >= 1 && image.size <= kMaxPictureBytes;
}

// Shared by shelves and by the category of a style, so an id valid for one is valid for the other.
// Capitals and underscores are refused: "my-pets" passes, "My_pets" doesn't.
bool category_id_ok(std::string_view id) {
  const auto allowed = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  };
  return !id.empty() && id.size() <= kMaxShelfIdChars && std::ranges::all_of(id, allowed);
}

// Replaces the whole list rather than merging, so an empty array, or one without a usable entry,
// clears the styles.
void set_from(const json::Array& entries) {
  style_registry().replace(usable_entries<CharmPrompt>(
      entries, [](const CharmPrompt& p) { return p.is_valid(); }, kMaxStyles));
}

void set_categories_from(const json::Array& entries) {
  shelf_registry().replace(usable_entries<PromptCategory>(entries, shelf_ok, kMaxShelves));
}

std::vector<CharmPrompt> all() {
  return style_registry().copy();
}

std::optional<CharmPrompt> find(std::string_view id) {
  // Works on its own copy of the list, so the match can be moved out of it without touching the
  // registry.
  std::vector<CharmPrompt> styles = all();
  const auto found = std::ranges::find(styles, id, &CharmPrompt::id);
  if (found == styles.end())
    return std::nullopt;
  return std::move(*found);
}

std::vector<PromptCategory> categories() {
  return shelf_registry().copy();
}

// ---------------------------------------------------------------- photo charm options

std::expected<PhotoOptions, json::Error> PhotoOptions::read(const json::Value& value) {
  // Takes the strings as they come; whether the effect, sound, size and colour are real choices is
  // decided later in manifest.
  PhotoOptions o;
  json::ObjectFields fields("struct PhotoOptions",
                            {"name", "effect", "sound", "size", "color", "attach"},
                            json::UnknownKeys::skip);
  auto walked = fields.read(value, [&](std::string_view key, const json::Value& v) -> Done {
    if (key == "attach")
      return json::assign(o.attach,
                          json::read_optional<std::array<float, 2>>(v, manifest::read_point));
    // Picks the field to fill, with color as the last arm. A new text key needs an arm here, or it
    // would overwrite the colour.
    std::string& out = key == "name"     ? o.name
                       : key == "effect" ? o.effect
                       : key == "sound"  ? o.sound
                       : key == "size"   ? o.size
                                         : o.color;
    return json::assign(out, json::read_string(v));
  });
  if (!walked)
    return std::unexpected(walked.error());
  if (auto r = fields.require({"name", "effect", "sound", "size", "color"}); !r)
    return std::unexpected(r.error());
  return o;
}

// Writes the same keys that read accepts. The attach key is present even without a point, then
// holding a default json::Value.
json::Value PhotoOptions::to_value() const {
  return json::Object{
      {"name", {}, name},
      {"effect", {}, effect},
      {"sound", {}, sound},
      {"size", {}, size},
      {"color", {}, color},
      {"attach", {}, attach ? json::Value(json::Array{(*attach)[0], (*attach)[1]}) : json::Value()},
  };
}

// Makes no checks of its own: an unknown effect gives the hop steps and the sound name is used as
// given.
json::Value ritual_for(std::string_view effect, std::string_view sound) {
  return preset(effect, sound).to_value();
}

// Checks the options in turn and returns the first problem as a sentence for the user. Inside this
// function manifest:: still means the namespace, because name lookup before :: ignores functions.
std::expected<manifest::CharmManifest, std::string> manifest(std::string_view id,
                                                             const PhotoOptions& options) {
  const std::string_view name = text::trim(options.name);
  if (name.empty())
    return std::unexpected(std::string("Give your charm a name."));
  if (text::count_chars(name) > kMaxNameChars)
    return std::unexpected("The name can be at most " + std::to_string(kMaxNameChars) +
                           " characters.");
  if (!is_effect(options.effect))
    return std::unexpected(std::string("Choose what it does when tapped."));
  if (!is_sound_choice(options.sound))
    return std::unexpected(std::string("Choose a sound."));
  // Kept as an iterator because the points of the matching entry go into the manifest below.
  const auto size = std::ranges::find(kSizes, options.size, &SizeChoice::key);
  if (size == std::end(kSizes))
    return std::unexpected(std::string("Choose a size."));
  if (!is_hex_colour(options.color))
    return std::unexpected(std::string("Choose the cord's colour."));

  // Holds the choices of the user beside values that are the same for every photo charm. The
  // trimmed name is used, not the raw one.
  json::Object object{
      {"schemaVersion", {}, manifest::kSchemaVersion},
      {"id", {}, id},
      {"name", {}, name},
      {"description", {}, "Made by you with Create with AI."},
      {"origin", {}, "Your own charm"},
      {"artwork", {}, json::Object{{"kind", {}, "png"}, {"path", {}, "artwork.png"}}},
      {"size", {}, size->points},
      {"rope", {}, json::Object{{"length", {}, 110}, {"color", {}, options.color}}},
      {"physics", {}, json::Object{{"mass", {}, 5}}},
      {"idle", {}, json::Object{{"breezeMultiplier", {}, 1}}},
      {"click", {}, "ritual"},
      {"ritual", {}, ritual_for(options.effect, options.sound)},
      {"category", {}, "photo"},
  };
  // A cord point outside the picture is dropped, not refused: the charm then
  // hangs from its default point.
  const auto inside = [](float v) { return std::isfinite(v) && v >= 0.0f && v <= 1.0f; };
  // Both bounds are inclusive and the point stands or falls as a whole: (0.5, 1.0) is kept, while
  // (0.5, 1.2) loses both numbers.
  if (options.attach && inside((*options.attach)[0]) && inside((*options.attach)[1])) {
    object.push_back({"attach", {}, json::Array{(*options.attach)[0], (*options.attach)[1]}});
  }
  // Going through JSON text puts the new charm through the manifest's own reader, so whatever that
  // refuses is reported here. The attach point must be in the object by now.
  auto built = manifest::CharmManifest::from_json(json::write_compact(json::Value(object)));
  if (!built)
    return std::unexpected("The charm couldn't be made: " + built.error().message());
  return std::move(*built);
}

// Goes the other way from manifest, and accepts charms that weren't made there: what can't be
// recognised becomes "none", "hop", the nearest size or the default cord colour.
PhotoOptions options_of(const manifest::CharmManifest& m) {
  PhotoOptions options;
  options.name = m.name;
  options.sound = std::string(sound_of(m));
  // Needs options.sound from the line before, since the presets it compares include the sound
  // step.
  options.effect = std::string(effect_of(m, options.sound));
  options.size = std::string(nearest_size(m.size));
  options.color = m.rope.color && is_hex_colour(*m.rope.color) ? *m.rope.color
                                                               : std::string(kDefaultCordColour);
  // Copied without a range check; manifest drops a point outside the picture when the options are
  // used again.
  options.attach = m.attach;
  return options;
}

// Forwards to the manifest's test, so options and manifests agree on what counts as a colour.
bool is_hex_colour(std::string_view text) {
  return manifest::is_hex_color(text);
}

}  // namespace swaylet_core::photo
