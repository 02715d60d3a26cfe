#pragma once

// A charm's "manifest.json": the records it is read into, the strict reader,
// the pretty writer, the validation every charm must pass before it is used
// (downloaded manifests are outside input), and the small value rules (ids,
// asset paths, colours) that other code shares.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "swaylet_core/i18n.hpp"
#include "swaylet_core/json.hpp"
#include "swaylet_core/ritual.hpp"
#include "swaylet_physics/config.hpp"

namespace swaylet_core::manifest {

// The one manifest format version this build reads.
inline constexpr std::uint32_t kSchemaVersion = 1;

using Rgb = std::array<std::uint8_t, 3>;

// ---------------------------------------------------------------- records

// "rope": the cord's own length, segments, thickness and colour.
struct RopeOverrides {
  std::optional<float> length;
  std::optional<std::uint32_t> segments;
  std::optional<float> thickness;
  std::optional<std::string> color;

  // The colour as bytes when it is a well-formed "#RRGGBB"; never fails.
  std::optional<Rgb> color_rgb() const;

  friend bool operator==(const RopeOverrides&, const RopeOverrides&) = default;
};

// "physics": replacements of single physics settings.
struct PhysicsOverrides {
  std::optional<float> mass;
  std::optional<float> attachment_offset;
  std::optional<float> velocity_retention_per_sec;
  std::optional<float> angular_retention_per_sec;
  std::optional<float> max_squash;

  friend bool operator==(const PhysicsOverrides&, const PhysicsOverrides&) = default;
};

// "idle": the breeze strength is scaled by this while the charm hangs still.
struct IdleBehavior {
  float breeze_multiplier = 1.0f;

  friend bool operator==(const IdleBehavior&, const IdleBehavior&) = default;
};

enum class CordFeel { light, normal, heavy };

// A picture at the pin ("top") or where the cord meets the charm ("end").
struct CordPiece {
  std::string path;
  float size = 0.0f;  // points

  friend bool operator==(const CordPiece&, const CordPiece&) = default;
};

// A picture repeated along the cord every `spacing` points.
struct CordBead {
  std::string path;
  float size = 0.0f;
  float spacing = 0.0f;
  bool turn = false;  // follows the cord's direction

  friend bool operator==(const CordBead&, const CordBead&) = default;
};

// "cord": a decorated cord; of it the engine uses only `feel`.
struct CordStyle {
  std::optional<CordBead> bead;
  std::optional<CordPiece> top;
  std::optional<CordPiece> end;
  bool tint = false;
  CordFeel feel = CordFeel::normal;

  friend bool operator==(const CordStyle&, const CordStyle&) = default;
};

// "animation": a sprite sheet played on a tap, frames row by row.
struct TapAnimation {
  std::string sheet;
  std::uint32_t frames = 0;
  std::uint32_t columns = 0;
  float fps = 0.0f;
  std::uint32_t loops = 1;

  friend bool operator==(const TapAnimation&, const TapAnimation&) = default;
};

// "clock": makes the charm a clock charm.
struct ClockFace {
  std::array<float, 2> center{};  // fractions of the picture's width and height
  float radius = 0.0f;            // hand length unit, fraction of the width
  std::optional<std::string> hands;
  bool seconds = false;
  std::optional<std::string> second_hand;

  friend bool operator==(const ClockFace&, const ClockFace&) = default;
};

// One commentary on a saying.
struct MessageExplanation {
  std::string by;
  std::string text;

  friend bool operator==(const MessageExplanation&, const MessageExplanation&) = default;
};

// One saying of the charm.
struct CharmMessage {
  std::string text;
  std::optional<std::string> note;
  std::optional<std::string> label;
  std::vector<MessageExplanation> explanations;

  friend bool operator==(const CharmMessage&, const CharmMessage&) = default;
};

enum class MessageSize { small, medium, large };

// "messageStyle": the saying bubble's size and colours.
struct MessageStyle {
  MessageSize size = MessageSize::medium;
  std::optional<std::string> background;
  std::optional<std::string> text;
  std::optional<std::string> note;
  std::optional<std::string> accent;

  friend bool operator==(const MessageStyle&, const MessageStyle&) = default;
};

std::string default_template_font();
std::string default_template_kind();
std::string default_template_align();
std::string default_template_shape();

// "sayingTemplate": how the user's own sayings are drawn on this charm.
struct SayingTemplate {
  std::string kind = default_template_kind();
  std::array<float, 4> box{0.0f, 0.0f, 1.0f, 1.0f};  // left, top, width, height
  std::string color;
  std::optional<std::string> color2;
  std::string font = default_template_font();
  bool bold = false;
  std::string align = default_template_align();
  std::optional<std::string> outline;
  float outline_width = 0.0f;
  std::optional<std::string> shadow;
  std::optional<std::string> glow;
  std::string shape = default_template_shape();
  float spacing = 0.0f;
  bool uppercase = false;
  std::optional<std::string> loop_color;
  std::uint32_t max_chars = 0;
  std::uint32_t max_lines = 0;
  std::string sample;

  friend bool operator==(const SayingTemplate&, const SayingTemplate&) = default;
};

// One sprite sheet of the desk buddy.
struct BuddyClip {
  std::string sheet;
  std::uint32_t frames = 0;
  std::uint32_t columns = 0;
  float fps = 0.0f;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t bottom = 0;  // empty rows below the feet

  friend bool operator==(const BuddyClip&, const BuddyClip&) = default;
};

// "buddy": makes the charm a desk-buddy character.
struct BuddyCharacter {
  BuddyClip walk;
  BuddyClip talk;
  BuddyClip happy;
  BuddyClip wave;

  friend bool operator==(const BuddyCharacter&, const BuddyCharacter&) = default;
};

// "artwork": the charm's picture, in one of three forms.
struct SvgArtwork {
  std::string path;
  friend bool operator==(const SvgArtwork&, const SvgArtwork&) = default;
};
struct PngArtwork {
  std::string path;
  friend bool operator==(const PngArtwork&, const PngArtwork&) = default;
};
struct EmojiArtwork {
  std::string default_emoji;  // the key "default"
  friend bool operator==(const EmojiArtwork&, const EmojiArtwork&) = default;
};
using Artwork = std::variant<SvgArtwork, PngArtwork, EmojiArtwork>;

enum class ClickAction { ritual, nothing };

using Ritual = ritual::Ritual;

// One entry of "translations": texts that stand in for the top-level ones.
struct CharmText {
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<std::string> origin;

  friend bool operator==(const CharmText&, const CharmText&) = default;
};

// Reads one translation entry: "name", "description" and "origin", each
// optional, no other key. The catalogue's packs carry the same record.
std::expected<CharmText, json::Error> read_charm_text(const json::Value& value);

// Texts of a charm in one language, viewing the manifest's own strings.
struct LocalizedTexts {
  std::string_view name;
  std::string_view description;
  std::string_view origin;
};

// ---------------------------------------------------------------- errors

struct ManifestError {
  enum class Kind { parse, unsupported_version, invalid_id, unsafe_path, invalid };

  Kind kind = Kind::parse;
  std::string text;         // parse: the reader's message; the id; the path
  std::uint32_t found = 0;  // unsupported_version: the version read
  std::string field;        // invalid: dotted member name
  std::string reason;       // invalid: fixed reason text

  static ManifestError parse(std::string message);
  static ManifestError unsupported_version(std::uint32_t found);
  static ManifestError invalid_id(std::string id);
  static ManifestError unsafe_path(std::string path);
  static ManifestError invalid(std::string field, std::string reason);
  static ManifestError from_config(const swaylet_physics::ConfigError& error);

  // The fixed English text users see when a charm is refused.
  std::string message() const;
  // The variant and its data, for diagnostics.
  std::string debug() const;

  friend bool operator==(const ManifestError&, const ManifestError&) = default;
};

// ---------------------------------------------------------------- manifest

struct CharmManifest {
  std::uint32_t schema_version = kSchemaVersion;
  std::string id;
  std::string name;
  std::string description;
  std::string origin;
  Artwork artwork;
  float size = 0.0f;  // points
  RopeOverrides rope;
  PhysicsOverrides physics;
  std::optional<CordStyle> cord;
  IdleBehavior idle;
  ClickAction click = ClickAction::ritual;
  std::optional<Ritual> ritual;
  std::optional<std::string> sound;
  std::optional<std::string> category;
  std::optional<std::string> pack;
  std::map<std::string, CharmText> translations;  // byte order of the codes
  std::vector<CharmMessage> messages;
  std::optional<MessageStyle> message_style;
  std::optional<ClockFace> clock;
  std::optional<TapAnimation> animation;
  std::optional<std::array<float, 2>> attach;
  std::optional<SayingTemplate> saying_template;
  std::optional<BuddyCharacter> buddy;

  // Reads the record from a parsed value without any range check.
  static std::expected<CharmManifest, json::Error> read(const json::Value& value);
  // Reads a whole manifest text and validates it.
  static std::expected<CharmManifest, ManifestError> from_json(std::string_view text);

  json::Value to_value() const;
  // The pretty-printed manifest text, without a final line break.
  std::string to_json() const;

  // The first failing rule, in the fixed order of the checks; changes nothing.
  std::expected<void, ManifestError> validate() const;

  // The texts in the language with this two-letter code, falling back text
  // by text to the manifest's own.
  LocalizedTexts localized(std::string_view language_code) const;
  LocalizedTexts localized(i18n::Language language) const;

  // The physics settings this charm asks for on top of `base`, before any
  // user scaling; not validated.
  swaylet_physics::PhysicsConfig physics_config(const swaylet_physics::PhysicsConfig& base) const;

  friend bool operator==(const CharmManifest&, const CharmManifest&) = default;
};

// Nested record readers, for code that meets these records outside a manifest.
std::expected<CordStyle, json::Error> read_cord_style(const json::Value& value);
std::expected<ClockFace, json::Error> read_clock_face(const json::Value& value);
std::expected<TapAnimation, json::Error> read_tap_animation(const json::Value& value);
// A point such as "attach": an array of exactly two numbers.
std::expected<std::array<float, 2>, json::Error> read_point(const json::Value& value);

// ---------------------------------------------------------------- value rules

inline constexpr std::size_t kMaxIdBytes = 48;
// 1 to 48 bytes of a-z, 0-9 and '-', neither beginning nor ending with '-'.
bool is_valid_id(std::string_view id);
// A relative path that stays inside the charm's folder: not empty, no leading
// '/', no '\\', ':' or control character, no empty, "." or ".." part.
std::expected<void, ManifestError> check_asset_path(std::string_view path);
// Exactly "#" and six hexadecimal digits of either case.
bool is_hex_color(std::string_view text);
// The bytes of a colour that passes is_hex_color.
std::optional<Rgb> hex_color_rgb(std::string_view text);

}  // namespace swaylet_core::manifest
