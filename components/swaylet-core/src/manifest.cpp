/*
 * Reads a charm manifest from JSON, writes it back, checks its rules, and derives localized texts
 * and a physics configuration from it. from_json parses the text, lets read build the record and
 * then runs validate; the first error at any stage ends the work. The record readers walk an
 * object with ObjectFields, store each member through a callback and then ask for the required
 * keys. Reading settles JSON types and key names, while ranges, colours and paths are left to
 * validate, so a record obtained from read alone has not been checked for them. Enumerations are
 * stored as positions in name tables that readers and writers share.
 */
#include "swaylet_core/manifest.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "swaylet_core/json_read.hpp"
#include "swaylet_core/text.hpp"

namespace swaylet_core::manifest {

namespace {

using json::Error;
using Done = std::expected<void, Error>;
using json::assign;

// A string, or null for none.
Done store_text(const json::Value& v, std::optional<std::string>& out) {
  return assign(out, json::read_optional<std::string>(v, json::read_string));
}

// A number, or null for none.
Done store_number(const json::Value& v, std::optional<float>& out) {
  return assign(out, json::read_optional<float>(v, json::read_f32));
}

// A unit enumeration: a string among `names`; any other JSON type is refused
// the way the reader refuses a value where it expects an enumeration.
std::expected<std::size_t, Error> read_choice(const json::Value& v,
                                              std::span<const std::string_view> names) {
  if (!v.is_string()) {
    return std::unexpected(json::custom("expected value", v));
  }
  // The type is already settled by the test above, so what can still fail here is a string missing
  // from names.
  return json::read_variant(v, names);
}

// An array of exactly N numbers.
template <std::size_t N>
std::expected<std::array<float, N>, Error> read_floats(const json::Value& v) {
  const std::string expected = fmt::format("an array of length {}", N);
  if (!v.is_array()) {
    return std::unexpected(json::invalid_type(v, expected));
  }
  const json::Array& elements = v.as_array();
  std::array<float, N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    // Elements are read before the length is known to be wrong. For N = 2, [0.5] reports invalid
    // length 1 at the end of the array, while ["x"] reports the type of its first element.
    if (i >= elements.size()) {
      return std::unexpected(json::invalid_length(elements.size(), expected, v.end()));
    }
    if (auto r = assign(out[i], json::read_f32(elements[i])); !r) {
      return std::unexpected(r.error());
    }
  }
  // Too many elements are noticed after the first N were read, and the error points at the first
  // surplus one: elements[2] for a point with three numbers.
  if (elements.size() > N) {
    return std::unexpected(json::custom("trailing characters", elements[N]));
  }
  return out;
}

// Turns the outcome of a walk into the reader's result: the error if there was one, otherwise the
// finished record. A half-filled record is thus never returned. Callers pass the record with
// std::move, so T is the plain record type; a named record passed without it would make T a
// reference, which does not suit std::expected.
template <class T>
std::expected<T, Error> finish(const Done& walked, T&& record) {
  if (!walked) {
    return std::unexpected(walked.error());
  }
  return std::forward<T>(record);
}

// ------------------------------------------------------------ nested readers

std::expected<RopeOverrides, Error> read_rope(const json::Value& value) {
  RopeOverrides rope;
  // Nothing is required here, so an empty object is accepted. An unknown key is refused, which
  // makes a misspelled override an error instead of a setting without effect.
  json::ObjectFields fields("struct RopeOverrides", {"length", "segments", "thickness", "color"},
                            json::UnknownKeys::refuse);
  const Done walked = fields.read(value, [&](std::string_view key, const json::Value& v) -> Done {
    if (key == "length") {
      return store_number(v, rope.length);
    }
    if (key == "segments") {
      return assign(rope.segments, json::read_optional<std::uint32_t>(v, json::read_u32));
    }
    if (key == "thickness") {
      return store_number(v, rope.thickness);
    }
    // The last return serves whichever listed key the tests above left over, here color. The other
    // readers end the same way, so a key added to a list needs its own branch too, or its value
    // lands in the wrong member.
    return store_text(v, rope.color);
  });
  return finish(walked, std::move(rope));
}

std::expected<PhysicsOverrides, Error> read_physics(const json::Value& value) {
  PhysicsOverrides physics;
  json::ObjectFields fields("struct PhysicsOverrides",
                            {"mass", "attachmentOffset", "velocityRetentionPerSec",
                             "angularRetentionPerSec", "maxSquash"},
                            json::UnknownKeys::refuse);
  const Done walked = fields.read(value, [&](std::string_view key, const json::Value& v) -> Done {
    // The members share one type, so the chain can pick a reference and a single store_number call
    // serves the five keys. maxSquash is the key left over.
    std::optional<float>& out =
        key == "mass"                      ? physics.mass
        : key == "attachmentOffset"        ? physics.attachment_offset
        : key == "velocityRetentionPerSec" ? physics.velocity_retention_per_sec
        : key == "angularRetentionPerSec"  ? physics.angular_retention_per_sec
                                           : physics.max_squash;
    return store_number(v, out);
  });
  return finish(walked, std::move(physics));
}

std::expected<IdleBehavior, Error> read_idle(const json::Value& value) {
  IdleBehavior idle;
  json::ObjectFields fields("struct IdleBehavior", {"breezeMultiplier"}, json::UnknownKeys::refuse);
  // The key is ignored because the list holds just one. Its value must be a number: null is
  // refused here, unlike in the rope and physics overrides.
  Done walked = fields.read(value, [&](std::string_view, const json::Value& v) -> Done {
    return assign(idle.breeze_multiplier, json::read_f32(v));
  });
  // The required keys are looked for only after a walk without errors. Otherwise a missing-field
  // error would replace the first real one, since a stopped walk has not seen the later keys.
  if (walked) {
    walked = fields.require({"breezeMultiplier"});
  }
  return finish(walked, std::move(idle));
}

// Both members are needed and neither may be null. A cord without this piece is expressed one
// level up, where read_cord_style accepts null for the whole piece.
std::expected<CordPiece, Error> read_cord_piece(const json::Value& value) {
  CordPiece piece;
  json::ObjectFields fields("struct CordPiece", {"path", "size"}, json::UnknownKeys::refuse);
  Done walked = fields.read(value, [&](std::string_view key, const json::Value& v) -> Done {
    if (key == "path") {
      return assign(piece.path, json::read_string(v));
    }
    return assign(piece.size, json::read_f32(v));
  });
  if (walked) {
    walked = fields.require({"path", "size"});
  }
  return finish(walked, std::move(piece));
}

std::expected<CordBead, Error> read_cord_bead(const json::Value& value) {
  CordBead bead;
  json::ObjectFields fields("struct CordBead", {"path", "size", "spacing", "turn"},
                            json::UnknownKeys::refuse);
  Done walked = fields.read(value, [&](std::string_view key, const json::Value& v) -> Done {
    if (key == "path") {
      return assign(bead.path, json::read_string(v));
    }
    if (key == "turn") {
      return assign(bead.turn, json::read_bool(v));
    }
    // Two keys remain at this point, size and spacing, and both are plain numbers.
    return assign(key == "size" ? bead.size : bead.spacing, json::read_f32(v));
  });
  if (walked) {
    // turn may be left out and then keeps the value a new CordBead starts with.
    walked = fields.require({"path", "size", "spacing"});
  }
  return finish(walked, std::move(bead));
}

// A name's position is the numeric value of its CordFeel: read_cord_style casts the position to
// the enumeration and cord_value indexes with it. The order here and in the enumeration must
// change together, or files would be read and written with the wrong feel.
constexpr std::string_view kFeels[] = {"light", "normal", "heavy"};

std::expected<ClockFace, Error> read_clock(const json::Value& value) {
  ClockFace clock;
  json::ObjectFields fields("struct ClockFace",
                            {"center", "radius", "hands", "seconds", "secondHand"},
                            json::UnknownKeys::refuse);
  Done walked = fields.read(value, [&](std::string_view key, const json::Value& v) -> Done {
    if (key == "center") {
      return assign(clock.center, read_floats<2>(v));
    }
    if (key == "radius") {
      return assign(clock.radius, json::read_f32(v));
    }
    if (key == "seconds") {
      return assign(clock.seconds, json::read_bool(v));
    }
    // Both hand colours may be null or missing. Whether they are colours at all is checked later,
    // in check_clock.
    return store_text(v, key == "hands" ? clock.hands : clock.second_hand);
  });
  if (walked) {
    // The dial's place and size have to be given; seconds and the two colours keep their starting
    // values when left out.
    walked = fields.require({"center", "radius"});
  }
  return finish(walked, std::move(clock));
}

std::expected<TapAnimation, Error> read_animation(const json::Value& value) {
  TapAnimation animation;
  json::ObjectFields fields("struct TapAnimation", {"sheet", "frames", "columns", "fps", "loops"},
                            json::UnknownKeys::refuse);
  Done walked = fields.read(value, [&](std::string_view key, const json::Value& v) -> Done {
    if (key == "sheet") {
      return assign(animation.sheet, json::read_string(v));
    }
    if (key == "fps") {
      return assign(animation.fps, json::read_f32(v));
    }
    // The three counts share one type and one reader, with loops as the key left over. read_u32
    // refuses negative and fractional numbers, so validation only has to look at the limits.
    std::uint32_t& out = key == "frames"    ? animation.frames
                         : key == "columns" ? animation.columns
                                            : animation.loops;
    return assign(out, json::read_u32(v));
  });
  if (walked) {
    // loops is the one key that may be missing. Its starting value is still held to the 1 to 5
    // limit in check_animation.
    walked = fields.require({"sheet", "frames", "columns", "fps"});
  }
  return finish(walked, std::move(animation));
}

std::expected<MessageExplanation, Error> read_explanation(const json::Value& value) {
  MessageExplanation explanation;
  // Extra members are skipped here and in read_message, while most nested records refuse them. A
  // repeated by or text is still an error.
  json::ObjectFields fields("struct MessageExplanation", {"by", "text"}, json::UnknownKeys::skip);
  Done walked = fields.read(value, [&](std::string_view key, const json::Value& v) -> Done {
    return assign(key == "by" ? explanation.by : explanation.text, json::read_string(v));
  });
  if (walked) {
    walked = fields.require({"by", "text"});
  }
  return finish(walked, std::move(explanation));
}

// Reads an array element by element with the given reader. One bad element fails the whole list
// with that element's error, so a caller never gets a shortened list. An empty array gives an
// empty vector; null is refused as not being a sequence.
template <class T, class Read>
std::expected<std::vector<T>, Error> read_list(const json::Value& v, Read&& read) {
  if (!v.is_array()) {
    return std::unexpected(json::invalid_type(v, "a sequence"));
  }
  std::vector<T> out;
  out.reserve(v.as_array().size());
  for (const json::Value& element : v.as_array()) {
    auto item = read(element);
    if (!item) {
      return std::unexpected(std::move(item.error()));
    }
    out.push_back(std::move(*item));
  }
  return out;
}

std::expected<CharmMessage, Error> read_message(const json::Value& value) {
  CharmMessage message;
  json::ObjectFields fields("struct CharmMessage", {"text", "note", "label", "explanations"},
                            json::UnknownKeys::skip);
  Done walked = fields.read(value, [&](std::string_view key, const json::Value& v) -> Done {
    if (key == "text") {
      return assign(message.text, json::read_string(v));
    }
    if (key == "explanations") {
      // explanations must be an array when it is present. To say there are none, the key is left
      // out or the array is empty; null works only for note and label.
      return assign(message.explanations, read_list<MessageExplanation>(v, read_explanation));
    }
    return store_text(v, key == "note" ? message.note : message.label);
  });
  if (walked) {
    walked = fields.require({"text"});
  }
  return finish(walked, std::move(message));
}

// Positions stand for MessageSize values in read_message_style and message_style_value, so this
// order has to follow the enumeration.
constexpr std::string_view kMessageSizes[] = {"small", "medium", "large"};

std::expected<MessageStyle, Error> read_message_style(const json::Value& value) {
  MessageStyle style;
  json::ObjectFields fields("struct MessageStyle", {"size", "background", "text", "note", "accent"},
                            json::UnknownKeys::refuse);
  const Done walked = fields.read(value, [&](std::string_view key, const json::Value& v) -> Done {
    if (key == "size") {
      // size does not accept null, unlike the four colours below; leaving the key out keeps the
      // starting size.
      const auto size = read_choice(v, kMessageSizes);
      if (!size) {
        return std::unexpected(size.error());
      }
      // The cast holds because read_choice returns a position inside kMessageSizes.
      style.size = static_cast<MessageSize>(*size);
      return {};
    }
    std::optional<std::string>& out = key == "background" ? style.background
                                      : key == "text"     ? style.text
                                      : key == "note"     ? style.note
                                                          : style.accent;
    return store_text(v, out);
  });
  return finish(walked, std::move(style));
}

// Keys are grouped by the type of their value, so each branch needs one reader: four numbers,
// booleans, decimals, counts, nullable texts and plain texts. Kind, font, shape and alignment are
// read as free text here, and their allowed names are checked in check_saying_template.
std::expected<SayingTemplate, Error> read_saying_template(const json::Value& value) {
  SayingTemplate t;
  json::ObjectFields fields("struct SayingTemplate",
                            {"kind", "box", "color", "color2", "font", "bold", "align", "outline",
                             "outlineWidth", "shadow", "glow", "shape", "spacing", "uppercase",
                             "loopColor", "maxChars", "maxLines", "sample"},
                            json::UnknownKeys::refuse);
  Done walked = fields.read(value, [&](std::string_view key, const json::Value& v) -> Done {
    if (key == "box") {
      return assign(t.box, read_floats<4>(v));
    }
    if (key == "bold" || key == "uppercase") {
      return assign(key == "bold" ? t.bold : t.uppercase, json::read_bool(v));
    }
    if (key == "outlineWidth" || key == "spacing") {
      return assign(key == "spacing" ? t.spacing : t.outline_width, json::read_f32(v));
    }
    if (key == "maxChars" || key == "maxLines") {
      return assign(key == "maxChars" ? t.max_chars : t.max_lines, json::read_u32(v));
    }
    // These five colours may be null, meaning none. The main color is not among them: it goes
    // through the plain text branch, which refuses null.
    if (key == "color2" || key == "outline" || key == "shadow" || key == "glow" ||
        key == "loopColor") {
      std::optional<std::string>& out = key == "color2"    ? t.color2
                                        : key == "outline" ? t.outline
                                        : key == "shadow"  ? t.shadow
                                        : key == "glow"    ? t.glow
                                                           : t.loop_color;
      return store_text(v, out);
    }
    // Everything left is plain text, with sample as the last case. A new key of another type must
    // be handled above this point.
    std::string& out = key == "kind"    ? t.kind
                       : key == "color" ? t.color
                       : key == "font"  ? t.font
                       : key == "align" ? t.align
                       : key == "shape" ? t.shape
                                        : t.sample;
    return assign(out, json::read_string(v));
  });
  if (walked) {
    // The other fifteen keys may be missing and keep the values a new SayingTemplate starts with.
    // Those values go through the same validation as given ones.
    walked = fields.require({"color", "maxChars", "maxLines"});
  }
  return finish(walked, std::move(t));
}

std::expected<BuddyClip, Error> read_buddy_clip(const json::Value& value) {
  BuddyClip clip;
  json::ObjectFields fields("struct BuddyClip",
                            {"sheet", "frames", "columns", "fps", "width", "height", "bottom"},
                            json::UnknownKeys::refuse);
  Done walked = fields.read(value, [&](std::string_view key, const json::Value& v) -> Done {
    if (key == "sheet") {
      return assign(clip.sheet, json::read_string(v));
    }
    if (key == "fps") {
      return assign(clip.fps, json::read_f32(v));
    }
    // All five are unsigned counts; bottom is the key left over.
    std::uint32_t& out = key == "frames"    ? clip.frames
                         : key == "columns" ? clip.columns
                         : key == "width"   ? clip.width
                         : key == "height"  ? clip.height
                                            : clip.bottom;
    return assign(out, json::read_u32(v));
  });
  if (walked) {
    // All seven keys are needed, so a clip never relies on starting values.
    walked = fields.require({"sheet", "frames", "columns", "fps", "width", "height", "bottom"});
  }
  return finish(walked, std::move(clip));
}

std::expected<BuddyCharacter, Error> read_buddy(const json::Value& value) {
  BuddyCharacter buddy;
  json::ObjectFields fields("struct BuddyCharacter", {"walk", "talk", "happy", "wave"},
                            json::UnknownKeys::refuse);
  Done walked = fields.read(value, [&](std::string_view key, const json::Value& v) -> Done {
    // The four clips share one type, so a reference picks the target and read_buddy_clip fills it.
    BuddyClip& out = key == "walk"    ? buddy.walk
                     : key == "talk"  ? buddy.talk
                     : key == "happy" ? buddy.happy
                                      : buddy.wave;
    return assign(out, read_buddy_clip(v));
  });
  if (walked) {
    // A buddy is complete or refused: one missing clip fails the whole record.
    walked = fields.require({"walk", "talk", "happy", "wave"});
  }
  return finish(walked, std::move(buddy));
}

// A position in this list selects the record name, the expected key and the result type in
// read_artwork. Inserting a kind in the middle would shift all three.
constexpr std::string_view kArtworkKinds[] = {"svg", "png", "emoji"};

// Works in two steps. read_tagged takes the kind out and leaves the other members as the body; the
// body is then read as a record with exactly one key. For {"kind": "emoji", "default": "x"} the
// variant is 2 and the body holds only default.
std::expected<Artwork, Error> read_artwork(const json::Value& value) {
  auto tagged = json::read_tagged(value, "internally tagged enum Artwork", "kind", kArtworkKinds);
  if (!tagged) {
    return std::unexpected(tagged.error());
  }
  static constexpr std::string_view kRecords[] = {"struct variant Artwork::Svg",
                                                  "struct variant Artwork::Png",
                                                  "struct variant Artwork::Emoji"};
  const std::size_t kind = tagged->variant;
  // Emoji artwork carries its text under default, the two picture kinds under path. As other keys
  // are refused, a png with default fails as an unknown field.
  const std::string_view key = kind == 2 ? "default" : "path";
  json::ObjectFields fields(kRecords[kind], {key}, json::UnknownKeys::refuse);
  std::string text;
  Done walked = fields.read(tagged->body, [&](std::string_view, const json::Value& v) -> Done {
    return assign(text, json::read_string(v));
  });
  if (walked) {
    walked = fields.require({key});
  }
  if (!walked) {
    return std::unexpected(walked.error());
  }
  // kind is below 3, because read_tagged refuses names outside kArtworkKinds, so the default
  // branch is the emoji case.
  switch (kind) {
    case 0:
      return SvgArtwork{std::move(text)};
    case 1:
      return PngArtwork{std::move(text)};
    default:
      return EmojiArtwork{std::move(text)};
  }
}

// Language codes are free keys here, so ObjectFields with its fixed list does not fit. The shape
// of a code is checked later, in check_translations. The map sorts by code, so the order of the
// source text is not kept.
std::expected<std::map<std::string, CharmText>, Error> read_translations(const json::Value& v) {
  if (!v.is_object()) {
    return std::unexpected(json::invalid_type(v, "a map"));
  }
  std::map<std::string, CharmText> out;
  for (const json::Member& member : v.as_object()) {
    auto texts = read_charm_text(member.value);
    if (!texts) {
      return std::unexpected(std::move(texts.error()));
    }
    // A code given twice keeps its last entry.
    out.insert_or_assign(member.key, std::move(*texts));
  }
  return out;
}

// Positions stand for ClickAction values: CharmManifest::read casts to the enumeration and
// to_value indexes with it. Keep both in the same order.
constexpr std::string_view kClickActions[] = {"ritual", "nothing"};

// ------------------------------------------------------------ writers

json::Value optional_text(const std::optional<std::string>& text) {
  return json::Value::optional(text);
}

json::Value floats(std::span<const float> values) {
  json::Array out;
  for (const float value : values) {
    out.emplace_back(value);
  }
  return out;
}

// The keys must be spelled as in read_rope, which refuses others. The empty middle part of an
// entry is the place for a source position, which a value built in memory does not have.
json::Value rope_value(const RopeOverrides& rope) {
  return json::Object{{"length", {}, json::Value::optional(rope.length)},
                      {"segments", {}, json::Value::optional(rope.segments)},
                      {"thickness", {}, json::Value::optional(rope.thickness)},
                      {"color", {}, optional_text(rope.color)}};
}

json::Value physics_value(const PhysicsOverrides& physics) {
  return json::Object{
      {"mass", {}, json::Value::optional(physics.mass)},
      {"attachmentOffset", {}, json::Value::optional(physics.attachment_offset)},
      {"velocityRetentionPerSec", {}, json::Value::optional(physics.velocity_retention_per_sec)},
      {"angularRetentionPerSec", {}, json::Value::optional(physics.angular_retention_per_sec)},
      {"maxSquash", {}, json::Value::optional(physics.max_squash)}};
}

// An absent piece gives an empty Value, so cord_value still writes the top and end keys.
json::Value piece_value(const std::optional<CordPiece>& piece) {
  if (!piece) {
    return {};
  }
  return json::Object{{"path", {}, piece->path}, {"size", {}, piece->size}};
}

// All five keys are written every time. An absent bead leaves an empty Value under its key instead
// of dropping the key.
json::Value cord_value(const CordStyle& cord) {
  json::Value bead;
  if (cord.bead) {
    bead = json::Object{{"path", {}, cord.bead->path},
                        {"size", {}, cord.bead->size},
                        {"spacing", {}, cord.bead->spacing},
                        {"turn", {}, cord.bead->turn}};
  }
  // feel is used as an index without a test, so it must hold one of the three values named in
  // kFeels.
  return json::Object{{"bead", {}, std::move(bead)},
                      {"top", {}, piece_value(cord.top)},
                      {"end", {}, piece_value(cord.end)},
                      {"tint", {}, cord.tint},
                      {"feel", {}, kFeels[static_cast<std::size_t>(cord.feel)]}};
}

// The kind names and the path or default keys have to match what read_artwork expects, or a
// written manifest could not be read back.
json::Value artwork_value(const Artwork& artwork) {
  if (const auto* svg = std::get_if<SvgArtwork>(&artwork)) {
    return json::Object{{"kind", {}, "svg"}, {"path", {}, svg->path}};
  }
  if (const auto* png = std::get_if<PngArtwork>(&artwork)) {
    return json::Object{{"kind", {}, "png"}, {"path", {}, png->path}};
  }
  // With svg and png ruled out, emoji is what remains. std::get throws if the variant holds
  // something else, so a new kind of artwork needs its own branch before this one.
  return json::Object{{"kind", {}, "emoji"},
                      {"default", {}, std::get<EmojiArtwork>(artwork).default_emoji}};
}

// The map is walked in sorted order, so the same translations give the same output whatever order
// they were added in.
json::Value translations_value(const std::map<std::string, CharmText>& translations) {
  json::Object out;
  for (const auto& [code, texts] : translations) {
    out.push_back({code,
                   {},
                   json::Object{{"name", {}, optional_text(texts.name)},
                                {"description", {}, optional_text(texts.description)},
                                {"origin", {}, optional_text(texts.origin)}}});
  }
  return out;
}

// Absent parts are left out instead of being written as null. An empty list of explanations is
// left out too, so after writing and reading, an empty list and a missing one look the same.
json::Value message_value(const CharmMessage& message) {
  json::Object out{{"text", {}, message.text}};
  if (message.note) {
    out.push_back({"note", {}, *message.note});
  }
  if (message.label) {
    out.push_back({"label", {}, *message.label});
  }
  if (!message.explanations.empty()) {
    json::Array explanations;
    for (const MessageExplanation& e : message.explanations) {
      explanations.emplace_back(json::Object{{"by", {}, e.by}, {"text", {}, e.text}});
    }
    out.push_back({"explanations", {}, std::move(explanations)});
  }
  return out;
}

// Drops the key when there is no value. An empty string is a value and is still written.
void push_present(json::Object& out, std::string_view key, const std::optional<std::string>& v) {
  if (v) {
    out.push_back({std::string(key), {}, *v});
  }
}

json::Value message_style_value(const MessageStyle& style) {
  json::Object out{{"size", {}, kMessageSizes[static_cast<std::size_t>(style.size)]}};
  push_present(out, "background", style.background);
  push_present(out, "text", style.text);
  push_present(out, "note", style.note);
  push_present(out, "accent", style.accent);
  return out;
}

// The pushes fix the order of the keys: the optional hands comes before seconds and secondHand
// after it, so absent colours leave the others in place.
json::Value clock_value(const ClockFace& clock) {
  json::Object out{{"center", {}, floats(clock.center)}, {"radius", {}, clock.radius}};
  push_present(out, "hands", clock.hands);
  out.push_back({"seconds", {}, clock.seconds});
  push_present(out, "secondHand", clock.second_hand);
  return out;
}

json::Value animation_value(const TapAnimation& a) {
  return json::Object{{"sheet", {}, a.sheet},
                      {"frames", {}, a.frames},
                      {"columns", {}, a.columns},
                      {"fps", {}, a.fps},
                      {"loops", {}, a.loops}};
}

// Mixes keys that are always written with colours that appear only when set, in the order of the
// list in read_saying_template. That reader refuses unknown keys, so a key added here must be
// added there as well.
json::Value saying_template_value(const SayingTemplate& t) {
  json::Object out{{"kind", {}, t.kind}, {"box", {}, floats(t.box)}, {"color", {}, t.color}};
  push_present(out, "color2", t.color2);
  out.push_back({"font", {}, t.font});
  out.push_back({"bold", {}, t.bold});
  out.push_back({"align", {}, t.align});
  push_present(out, "outline", t.outline);
  out.push_back({"outlineWidth", {}, t.outline_width});
  push_present(out, "shadow", t.shadow);
  push_present(out, "glow", t.glow);
  out.push_back({"shape", {}, t.shape});
  out.push_back({"spacing", {}, t.spacing});
  out.push_back({"uppercase", {}, t.uppercase});
  push_present(out, "loopColor", t.loop_color);
  out.push_back({"maxChars", {}, t.max_chars});
  out.push_back({"maxLines", {}, t.max_lines});
  out.push_back({"sample", {}, t.sample});
  return out;
}

// Writes the seven keys that read_buddy_clip requires; leaving one out would make the written clip
// unreadable.
json::Value clip_value(const BuddyClip& c) {
  return json::Object{{"sheet", {}, c.sheet},  {"frames", {}, c.frames}, {"columns", {}, c.columns},
                      {"fps", {}, c.fps},      {"width", {}, c.width},   {"height", {}, c.height},
                      {"bottom", {}, c.bottom}};
}

json::Value buddy_value(const BuddyCharacter& b) {
  return json::Object{{"walk", {}, clip_value(b.walk)},
                      {"talk", {}, clip_value(b.talk)},
                      {"happy", {}, clip_value(b.happy)},
                      {"wave", {}, clip_value(b.wave)}};
}

// ------------------------------------------------------------ validation

bool within(float value, float low, float high) {
  // Both ends are included. A NaN fails both comparisons and so counts as outside, which the range
  // checks below rely on.
  return value >= low && value <= high;
}

bool is_lowercase_id_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// The limit is in characters as text::count_chars counts them, not in bytes, so it is not the same
// as comparing size() for text beyond ASCII.
bool fits(std::string_view text, std::size_t max_chars) {
  return text::count_chars(text) <= max_chars;
}

// Refuses empty and blank text, then counts it as it stands, with surrounding spaces included.
// check_messages differs for the saying itself, which it trims before counting.
bool filled_and_fits(std::string_view text, std::size_t max_chars) {
  return !text::is_blank(text) && fits(text, max_chars);
}

// No text passes, and so does a blank one; only the length is limited.
bool optional_fits(const std::optional<std::string>& text, std::size_t max_chars) {
  return !text || fits(*text, max_chars);
}

bool optional_color(const std::optional<std::string>& color) {
  return !color || is_hex_color(*color);
}

std::unexpected<ManifestError> invalid(std::string field, std::string reason) {
  return std::unexpected(ManifestError::invalid(std::move(field), std::move(reason)));
}

using Checked = std::expected<void, ManifestError>;

// Runs over the finished map, so of a code given twice only the last entry is checked.
Checked check_translations(const std::map<std::string, CharmText>& translations) {
  for (const auto& [code, texts] : translations) {
    // Two or three lowercase ASCII letters: "ta" passes, while "TA" and "en-us" fail. The empty
    // key fails on its length.
    const bool code_ok =
        (code.size() == 2 || code.size() == 3) &&
        std::all_of(code.begin(), code.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    if (!code_ok) {
      return invalid("translations", "keys must be language codes such as \"ta\"");
    }
    // The loop goes over pointers to the optionals, which avoids copying them. A missing text is
    // fine, because localized falls back to the manifest's own; a present one must not be blank.
    for (const auto* text : {&texts.name, &texts.description, &texts.origin}) {
      if (*text && !filled_and_fits(**text, 400)) {
        return invalid("translations", "texts must be 1..=400 characters");
      }
    }
  }
  return {};
}

Checked check_messages(const std::vector<CharmMessage>& messages) {
  if (messages.size() > 2000) {
    return invalid("messages", "at most 2000 sayings");
  }
  for (const CharmMessage& m : messages) {
    // Only the trimmed text counts toward the 300, so spaces around a saying do not use up its
    // limit.
    if (text::is_blank(m.text) || !fits(text::trim(m.text), 300)) {
      return invalid("messages", "each saying must be 1..=300 characters");
    }
    if (!optional_fits(m.note, 400)) {
      return invalid("messages", "each meaning must be at most 400 characters");
    }
    // An empty list passes, since all_of is true for no elements. Any single explanation with a
    // blank name or text fails the message.
    const bool explanations_ok =
        m.explanations.size() <= 3 &&
        std::all_of(m.explanations.begin(), m.explanations.end(), [](const auto& e) {
          return filled_and_fits(e.by, 40) && filled_and_fits(e.text, 600);
        });
    if (!explanations_ok) {
      return invalid("messages", "at most 3 explanations, each with a name and 1..=600 characters");
    }
    if (!optional_fits(m.label, 60)) {
      return invalid("messages", "each label must be at most 60 characters");
    }
  }
  return {};
}

Checked check_clock(const ClockFace& clock) {
  // The centre is given in fractions of the picture, from 0 to 1 on both axes, and the edges are
  // allowed.
  if (!within(clock.center[0], 0.0f, 1.0f) || !within(clock.center[1], 0.0f, 1.0f)) {
    return invalid("clock", "the dial centre must be inside the picture");
  }
  if (!within(clock.radius, 0.02f, 0.6f)) {
    return invalid("clock",
                   "the hand length must be 2\u2013"
                   "60% of the picture's width");
  }
  if (!optional_color(clock.hands) || !optional_color(clock.second_hand)) {
    return invalid("clock", "colours must be #RRGGBB");
  }
  return {};
}

bool one_of(std::string_view value, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), value) != names.end();
}

Checked check_saying_template(const SayingTemplate& t) {
  // The box is x, y, width and height, in fractions of the picture.
  const auto& [x, y, w, h] = t.box;
  // The sums may exceed 1 by 0.0001, so float rounding does not refuse a box that ends exactly at
  // the edge. A box with x 0.6 and width 0.5 reaches 1.1 and fails. Width and height must also be
  // at least 0.05, which rules out an empty area.
  const bool box_ok = within(x, 0.0f, 1.0f) && within(y, 0.0f, 1.0f) && within(w, 0.0f, 1.0f) &&
                      within(h, 0.0f, 1.0f) && x + w <= 1.0001f && y + h <= 1.0001f && w >= 0.05f &&
                      h >= 0.05f;
  if (!box_ok) {
    return invalid("sayingTemplate", "the text area must be inside the picture");
  }
  if (!one_of(t.kind, {"picture", "wordart"})) {
    return invalid("sayingTemplate", "kind must be picture or wordart");
  }
  if (!is_hex_color(t.color) || !optional_color(t.color2) || !optional_color(t.outline) ||
      !optional_color(t.shadow) || !optional_color(t.glow) || !optional_color(t.loop_color)) {
    return invalid("sayingTemplate", "colours must be #RRGGBB");
  }
  // Spacing may be slightly negative, down to -0.1, while the outline width starts at 0.
  if (!one_of(t.shape, {"straight", "circle", "arch", "wave"}) ||
      !within(t.outline_width, 0.0f, 0.3f) || !within(t.spacing, -0.1f, 0.6f)) {
    return invalid("sayingTemplate", "unknown shape, or outline or spacing out of range");
  }
  if (!one_of(t.font, {"sans", "serif", "rounded", "handwriting"}) ||
      !one_of(t.align, {"left", "center"})) {
    return invalid("sayingTemplate", "unknown font or alignment");
  }
  if (t.max_chars < 5 || t.max_chars > 300 || t.max_lines < 1 || t.max_lines > 8) {
    return invalid("sayingTemplate",
                   "5\u2013"
                   "300 characters on 1\u2013"
                   "8 lines");
  }
  // Only the length is limited; an empty example text passes.
  if (!fits(t.sample, 300)) {
    return invalid("sayingTemplate", "the example text is too long");
  }
  return {};
}

Checked check_buddy(const BuddyCharacter& buddy) {
  // Each clip is paired with its field name, so a range error tells which of the four is wrong. A
  // bad sheet path is reported by the path itself.
  const std::pair<const BuddyClip*, std::string_view> clips[] = {{&buddy.walk, "buddy.walk"},
                                                                 {&buddy.talk, "buddy.talk"},
                                                                 {&buddy.happy, "buddy.happy"},
                                                                 {&buddy.wave, "buddy.wave"}};
  for (const auto& [clip, field] : clips) {
    if (auto safe = check_asset_path(clip->sheet); !safe) {
      return safe;
    }
    // The order matters: the frame rate is known to be at least 4 before it is used as a divisor.
    // The playing time is frames divided by rate, so 72 frames at 9 per second last exactly 8
    // seconds and pass, while 72 at 4 last 18 and fail. The columns may not outnumber the frames.
    const bool ok = clip->frames >= 2 && clip->frames <= 72 && clip->columns >= 1 &&
                    clip->columns <= clip->frames && within(clip->fps, 4.0f, 30.0f) &&
                    static_cast<float>(clip->frames) / clip->fps <= 8.0f && clip->width >= 8 &&
                    clip->width <= 1024 && clip->height >= 8 && clip->height <= 1024 &&
                    clip->bottom <= 2048;
    if (!ok) {
      return invalid(std::string(field), "2 to 72 frames, 4 to 30 per second, at most 8 seconds");
    }
  }
  return {};
}

Checked check_animation(const TapAnimation& a) {
  if (auto safe = check_asset_path(a.sheet); !safe) {
    return safe;
  }
  if (a.frames < 2 || a.frames > 72) {
    return invalid("animation", "2 to 72 frames");
  }
  if (a.columns < 1 || a.columns > a.frames) {
    return invalid("animation", "columns must be 1 to the number of frames");
  }
  // This has to come before the division below, which relies on a rate of at least 4.
  if (!within(a.fps, 4.0f, 30.0f)) {
    return invalid("animation", "4 to 30 frames per second");
  }
  // The time covers all plays: 24 frames, 3 loops and 12 per second give 6 seconds and pass, but 5
  // loops give 10 and fail. Both counts become floats before the multiplication, so a huge loop
  // count cannot wrap around to a small number before its own limit is tested.
  const float seconds = static_cast<float>(a.frames) * static_cast<float>(a.loops) / a.fps;
  if (a.loops < 1 || a.loops > 5 || !(seconds <= 8.0f)) {
    return invalid("animation", "1 to 5 plays, at most 8 seconds in all");
  }
  return {};
}

// The three decorations are independent, and each is checked only when present. tint and feel need
// no test, since the reader stores only a boolean and a listed name.
Checked check_cord(const CordStyle& cord) {
  if (cord.bead) {
    if (auto safe = check_asset_path(cord.bead->path); !safe) {
      return safe;
    }
    if (!within(cord.bead->size, 2.0f, 48.0f)) {
      return invalid("cord.bead.size", "must be 2..=48 points");
    }
    if (!within(cord.bead->spacing, 2.0f, 96.0f)) {
      return invalid("cord.bead.spacing", "must be 2..=96 points");
    }
  }
  if (cord.top) {
    if (auto safe = check_asset_path(cord.top->path); !safe) {
      return safe;
    }
    if (!within(cord.top->size, 4.0f, 64.0f)) {
      return invalid("cord.top.size", "must be 4..=64 points");
    }
  }
  if (cord.end) {
    if (auto safe = check_asset_path(cord.end->path); !safe) {
      return safe;
    }
    if (!within(cord.end->size, 2.0f, 48.0f)) {
      return invalid("cord.end.size", "must be 2..=48 points");
    }
  }
  return {};
}

}  // namespace

// No key is required, so a translation may cover just some of the texts. This reader is reachable
// from outside the file, while read_translations above uses it for each language.
std::expected<CharmText, Error> read_charm_text(const json::Value& value) {
  CharmText texts;
  json::ObjectFields fields("struct CharmText", {"name", "description", "origin"},
                            json::UnknownKeys::refuse);
  const Done walked = fields.read(value, [&](std::string_view key, const json::Value& v) -> Done {
    std::optional<std::string>& out = key == "name"          ? texts.name
                                      : key == "description" ? texts.description
                                                             : texts.origin;
    return store_text(v, out);
  });
  return finish(walked, std::move(texts));
}

// ---------------------------------------------------------------- defaults

std::string default_template_font() {
  // This name and the three below must stay among those check_saying_template accepts; a template
  // holding any other name fails validation.
  return "serif";
}
std::string default_template_kind() {
  return "picture";
}
std::string default_template_align() {
  return "center";
}
std::string default_template_shape() {
  return "straight";
}

// ---------------------------------------------------------------- errors

ManifestError ManifestError::parse(std::string message) {
  // The factories set kind and only the members that message and debug read for that kind. The
  // other members keep their starting values and mean nothing, so look at kind first.
  ManifestError e;
  e.kind = Kind::parse;
  e.text = std::move(message);
  return e;
}

ManifestError ManifestError::unsupported_version(std::uint32_t found) {
  ManifestError e;
  e.kind = Kind::unsupported_version;
  e.found = found;
  return e;
}

ManifestError ManifestError::invalid_id(std::string id) {
  ManifestError e;
  e.kind = Kind::invalid_id;
  e.text = std::move(id);
  return e;
}

// text carries the refused path here, a bad id for invalid_id and the reader's message for parse.
ManifestError ManifestError::unsafe_path(std::string path) {
  ManifestError e;
  e.kind = Kind::unsafe_path;
  e.text = std::move(path);
  return e;
}

ManifestError ManifestError::invalid(std::string field, std::string reason) {
  ManifestError e;
  e.kind = Kind::invalid;
  e.field = std::move(field);
  e.reason = std::move(reason);
  return e;
}

// Copies both texts into strings, so the result owns what it reports. The field name is the one
// the physics library gives, not looked up among the manifest's keys.
ManifestError ManifestError::from_config(const swaylet_physics::ConfigError& error) {
  return invalid(std::string(error.field), std::string(error.reason));
}

std::string ManifestError::message() const {
  switch (kind) {
    case Kind::parse:
      return fmt::format("manifest is not valid JSON for schema v{}: {}", kSchemaVersion, text);
    case Kind::unsupported_version:
      return fmt::format("unsupported schemaVersion {} (this build supports up to {})", found,
                         kSchemaVersion);
    case Kind::invalid_id:
      return fmt::format("invalid charm id {}: use 1-{} chars of a-z, 0-9 and '-'",
                         text::quoted(text), 48);
    case Kind::unsafe_path:
      return fmt::format("unsafe asset path {}: must be relative and inside the charm folder",
                         text::quoted(text));
    case Kind::invalid:
      return fmt::format("invalid field `{}`: {}", field, reason);
  }
  // Reached only if kind holds none of the listed values. As the switch has no default, compilers
  // can warn when a new kind gets no case.
  return {};
}

std::string ManifestError::debug() const {
  switch (kind) {
    case Kind::parse:
      return fmt::format("Parse({})", text::quoted(text));
    case Kind::unsupported_version:
      // Doubled braces print as single ones in fmt, so this gives UnsupportedVersion { found: 3 }
      // for version 3.
      return fmt::format("UnsupportedVersion {{ found: {} }}", found);
    case Kind::invalid_id:
      return fmt::format("InvalidId({})", text::quoted(text));
    case Kind::unsafe_path:
      return fmt::format("UnsafePath({})", text::quoted(text));
    case Kind::invalid:
      return fmt::format("Invalid {{ field: {}, reason: {} }}", text::quoted(field),
                         text::quoted(reason));
  }
  return {};
}

// ---------------------------------------------------------------- value rules

bool is_valid_id(std::string_view id) {
  // The test for empty comes first because front and back may not be called on an empty view. A
  // dash is allowed inside but not at either end: "lucky-cat" passes, "-cat" and "Cat" fail.
  return !id.empty() && id.size() <= kMaxIdBytes && id.front() != '-' && id.back() != '-' &&
         std::all_of(id.begin(), id.end(), is_lowercase_id_byte);
}

// Judges the text alone and never touches the file system, so a path that passes may still name a
// file that does not exist. It first refuses absolute paths, then forbidden characters, then bad
// parts between slashes.
std::expected<void, ManifestError> check_asset_path(std::string_view path) {
  const auto unsafe = [&] {
    return std::unexpected(ManifestError::unsafe_path(std::string(path)));
  };
  if (path.empty() || path.front() == '/') {
    return unsafe();
  }
  // A control character (a NUL above all) would cut or bend the file name
  // once the path reaches the file system.
  for (const char c : path) {
    // char may be signed. Without the cast, the bytes of non-ASCII letters could be negative, fall
    // below 0x20 and be refused as control characters.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == ':' || byte < 0x20 || byte == 0x7f) {
      return unsafe();
    }
  }
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    // For the last part slash is npos; the length is then far too large, and substr cuts it to the
    // end of the path.
    const std::string_view part = path.substr(start, slash - start);
    // Only whole parts are compared, so a file named "..a" passes while "a/../b" does not. An
    // empty part comes from a doubled slash or from one at the end.
    if (part.empty() || part == "." || part == "..") {
      return unsafe();
    }
    if (slash == std::string_view::npos) {
      return {};
    }
    // start may now equal the length of the path. find and substr both accept that, and the empty
    // part it yields is what refuses "a/".
    start = slash + 1;
  }
}

bool is_hex_color(std::string_view text) {
  // The length is tested before the first character is touched, so empty text is fine to pass.
  // Exactly six digits are needed: "#123" and "#12345678" both fail.
  return text.size() == 7 && text[0] == '#' &&
         std::all_of(text.begin() + 1, text.end(), [](char c) { return text::hex_digit(c) >= 0; });
}

std::optional<Rgb> hex_color_rgb(std::string_view text) {
  if (!is_hex_color(text)) {
    return std::nullopt;
  }
  Rgb rgb{};
  for (std::size_t i = 0; i < 3; ++i) {
    // Each colour takes two digits, at positions 1 + 2i and 2 + 2i. For "#108020" that gives 1 *
    // 16 + 0 = 16, then 128, then 32. The check above guarantees real digits, so no negative
    // result from hex_digit enters the sum.
    rgb[i] = static_cast<std::uint8_t>(text::hex_digit(text[1 + 2 * i]) * 16 +
                                       text::hex_digit(text[2 + 2 * i]));
  }
  return rgb;
}

// Gives nothing both for a missing colour and for a malformed one, so it can also be called on a
// record that was never validated.
std::optional<Rgb> RopeOverrides::color_rgb() const {
  return color ? hex_color_rgb(*color) : std::nullopt;
}

// ---------------------------------------------------------------- reading

std::expected<CordStyle, json::Error> read_cord_style(const json::Value& value) {
  CordStyle cord;
  json::ObjectFields fields("struct CordStyle", {"bead", "top", "end", "tint", "feel"},
                            json::UnknownKeys::refuse);
  const Done walked = fields.read(value, [&](std::string_view key, const json::Value& v) -> Done {
    if (key == "bead") {
      return assign(cord.bead, json::read_optional<CordBead>(v, read_cord_bead));
    }
    // bead, top and end accept null for no decoration; tint and feel do not.
    if (key == "top" || key == "end") {
      return assign(key == "top" ? cord.top : cord.end,
                    json::read_optional<CordPiece>(v, read_cord_piece));
    }
    if (key == "tint") {
      return assign(cord.tint, json::read_bool(v));
    }
    const auto feel = read_choice(v, kFeels);
    if (!feel) {
      return std::unexpected(feel.error());
    }
    // The cast relies on kFeels listing the names in the order of CordFeel.
    cord.feel = static_cast<CordFeel>(*feel);
    return {};
  });
  return finish(walked, std::move(cord));
}

// Makes the file-local reader callable from outside, with the same keys and errors as inside a
// manifest. read_tap_animation and read_point do the same for theirs.
std::expected<ClockFace, json::Error> read_clock_face(const json::Value& value) {
  return read_clock(value);
}

std::expected<TapAnimation, json::Error> read_tap_animation(const json::Value& value) {
  return read_animation(value);
}

std::expected<std::array<float, 2>, json::Error> read_point(const json::Value& value) {
  return read_floats<2>(value);
}

std::expected<CharmManifest, json::Error> CharmManifest::read(const json::Value& value) {
  CharmManifest m;
  // Unknown keys are skipped at this level, while most nested records refuse theirs: an extra key
  // beside name is ignored, but one inside rope is an error.
  json::ObjectFields fields(
      "struct CharmManifest",
      {"schemaVersion", "id",    "name",      "description", "origin",         "artwork",
       "size",          "rope",  "physics",   "cord",        "idle",           "click",
       "ritual",        "sound", "category",  "pack",        "translations",   "messages",
       "messageStyle",  "clock", "animation", "attach",      "sayingTemplate", "buddy"},
      json::UnknownKeys::skip);
  Done walked = fields.read(value, [&](std::string_view key, const json::Value& v) -> Done {
    // The version is only stored here; validate compares it.
    if (key == "schemaVersion") {
      return assign(m.schema_version, json::read_u32(v));
    }
    if (key == "id" || key == "name" || key == "description" || key == "origin") {
      std::string& out = key == "id"            ? m.id
                         : key == "name"        ? m.name
                         : key == "description" ? m.description
                                                : m.origin;
      return assign(out, json::read_string(v));
    }
    if (key == "artwork") {
      return assign(m.artwork, read_artwork(v));
    }
    if (key == "size") {
      return assign(m.size, json::read_f32(v));
    }
    if (key == "rope") {
      // rope, physics, idle and translations are read directly, so null is refused for them and
      // leaving the key out is how to get none. cord and the later nested records go through
      // read_optional instead.
      return assign(m.rope, read_rope(v));
    }
    if (key == "physics") {
      return assign(m.physics, read_physics(v));
    }
    if (key == "cord") {
      return assign(m.cord, json::read_optional<CordStyle>(v, read_cord_style));
    }
    if (key == "idle") {
      return assign(m.idle, read_idle(v));
    }
    if (key == "click") {
      const auto click = read_choice(v, kClickActions);
      if (!click) {
        return std::unexpected(click.error());
      }
      // The position in kClickActions becomes the enumeration value.
      m.click = static_cast<ClickAction>(*click);
      return {};
    }
    if (key == "ritual") {
      return assign(m.ritual, json::read_optional<Ritual>(v, Ritual::read));
    }
    if (key == "sound" || key == "category" || key == "pack") {
      return store_text(v, key == "sound" ? m.sound : key == "category" ? m.category : m.pack);
    }
    if (key == "translations") {
      return assign(m.translations, read_translations(v));
    }
    if (key == "messages") {
      return assign(m.messages, read_list<CharmMessage>(v, read_message));
    }
    if (key == "messageStyle") {
      return assign(m.message_style, json::read_optional<MessageStyle>(v, read_message_style));
    }
    if (key == "clock") {
      return assign(m.clock, json::read_optional<ClockFace>(v, read_clock));
    }
    if (key == "animation") {
      return assign(m.animation, json::read_optional<TapAnimation>(v, read_animation));
    }
    if (key == "attach") {
      return assign(m.attach, json::read_optional<std::array<float, 2>>(v, read_point));
    }
    if (key == "sayingTemplate") {
      return assign(m.saying_template,
                    json::read_optional<SayingTemplate>(v, read_saying_template));
    }
    // buddy is the key left over. A new manifest key needs an entry in the list and a branch
    // above, or its value would be read as a buddy.
    return assign(m.buddy, json::read_optional<BuddyCharacter>(v, read_buddy));
  });
  if (walked) {
    // These seven make the smallest readable manifest; the rest keep their starting values when
    // missing.
    walked =
        fields.require({"schemaVersion", "id", "name", "description", "origin", "artwork", "size"});
  }
  return finish(walked, std::move(m));
}

// Broken JSON and a wrong shape both come back as Kind::parse, with the position in the text. Rule
// violations keep the kind that validate gave them. A caller that gets a manifest from here has
// one that passed all three stages.
std::expected<CharmManifest, ManifestError> CharmManifest::from_json(std::string_view text) {
  const auto value = json::parse(text);
  if (!value) {
    return std::unexpected(ManifestError::parse(value.error().to_string()));
  }
  auto manifest = read(*value);
  if (!manifest) {
    return std::unexpected(ManifestError::parse(manifest.error().to_string()));
  }
  if (auto valid = manifest->validate(); !valid) {
    return std::unexpected(std::move(valid.error()));
  }
  // The local result has another error type than the returned one, so the manifest is moved out by
  // hand to avoid a copy.
  return std::move(*manifest);
}

// ---------------------------------------------------------------- writing

json::Value CharmManifest::to_value() const {
  // These keys are written every time, and an absent cord or ritual appears as an empty Value. The
  // keys added after this list are left out when there is nothing to write. Nothing is validated
  // on the way, so a broken record is written as it is.
  json::Object out{
      {"schemaVersion", {}, schema_version},
      {"id", {}, id},
      {"name", {}, name},
      {"description", {}, description},
      {"origin", {}, origin},
      {"artwork", {}, artwork_value(artwork)},
      {"size", {}, size},
      {"rope", {}, rope_value(rope)},
      {"physics", {}, physics_value(physics)},
      {"cord", {}, cord ? cord_value(*cord) : json::Value()},
      {"idle", {}, json::Object{{"breezeMultiplier", {}, idle.breeze_multiplier}}},
      {"click", {}, kClickActions[static_cast<std::size_t>(click)]},
      {"ritual", {}, ritual ? ritual->to_value() : json::Value()},
      {"sound", {}, optional_text(sound)},
      {"category", {}, optional_text(category)},
      {"pack", {}, optional_text(pack)},
      {"translations", {}, translations_value(translations)},
  };
  // From here on a key appears only when it has content, so a manifest without these parts stays
  // short.
  if (!messages.empty()) {
    json::Array list;
    for (const CharmMessage& message : messages) {
      list.push_back(message_value(message));
    }
    out.push_back({"messages", {}, std::move(list)});
  }
  if (message_style) {
    out.push_back({"messageStyle", {}, message_style_value(*message_style)});
  }
  if (clock) {
    out.push_back({"clock", {}, clock_value(*clock)});
  }
  if (animation) {
    out.push_back({"animation", {}, animation_value(*animation)});
  }
  if (attach) {
    out.push_back({"attach", {}, floats(*attach)});
  }
  if (saying_template) {
    out.push_back({"sayingTemplate", {}, saying_template_value(*saying_template)});
  }
  if (buddy) {
    out.push_back({"buddy", {}, buddy_value(*buddy)});
  }
  return out;
}

std::string CharmManifest::to_json() const {
  return json::write_pretty(to_value());
}

// ---------------------------------------------------------------- validation

std::expected<void, ManifestError> CharmManifest::validate() const {
  // The version is checked first, and only the exact number passes. After that the first failure
  // wins, so the order of the tests decides which of several problems is reported.
  if (schema_version != kSchemaVersion) {
    return std::unexpected(ManifestError::unsupported_version(schema_version));
  }
  if (!is_valid_id(id)) {
    return std::unexpected(ManifestError::invalid_id(id));
  }
  if (text::is_blank(name)) {
    return invalid("name", "must not be empty");
  }
  // Half of this size becomes the charm's radius in physics_config.
  if (!within(size, 8.0f, 256.0f)) {
    return invalid("size", "must be 8..=256 points");
  }
  // An emoji names no file, so it must only not be blank. The two picture kinds both carry a path,
  // which has to pass the path rules.
  if (const auto* emoji = std::get_if<EmojiArtwork>(&artwork)) {
    if (text::is_blank(emoji->default_emoji)) {
      return invalid("artwork.default", "must not be empty");
    }
  } else {
    const std::string& path = std::holds_alternative<SvgArtwork>(artwork)
                                  ? std::get<SvgArtwork>(artwork).path
                                  : std::get<PngArtwork>(artwork).path;
    if (auto safe = check_asset_path(path); !safe) {
      return safe;
    }
  }
  if (sound) {
    if (auto safe = check_asset_path(*sound); !safe) {
      return safe;
    }
  }
  // The size is in bytes, but only ASCII passes the character test, so it equals the number of
  // characters. Unlike an id, a category may begin or end with a dash.
  if (category && (category->empty() || category->size() > 24 ||
                   !std::all_of(category->begin(), category->end(), is_lowercase_id_byte))) {
    return invalid("category", "must be a short lowercase id");
  }
  if (auto r = check_translations(translations); !r) {
    return r;
  }
  if (ritual) {
    if (auto r = ritual->validate(); !r) {
      // The ritual has its own rules and returns only a reason; the field name is added here.
      return invalid("ritual", std::string(r.error()));
    }
  }
  if (auto r = check_messages(messages); !r) {
    return r;
  }
  if (message_style &&
      (!optional_color(message_style->background) || !optional_color(message_style->text) ||
       !optional_color(message_style->note) || !optional_color(message_style->accent))) {
    return invalid("messageStyle", "colours must be #RRGGBB");
  }
  if (clock) {
    if (auto r = check_clock(*clock); !r) {
      return r;
    }
  }
  if (saying_template) {
    if (auto r = check_saying_template(*saying_template); !r) {
      return r;
    }
  }
  if (buddy) {
    if (auto r = check_buddy(*buddy); !r) {
      return r;
    }
  }
  // The point is in fractions of the picture. physics_config uses its second number to place the
  // charm below the cord.
  if (attach && (!within((*attach)[0], 0.0f, 1.0f) || !within((*attach)[1], 0.0f, 1.0f))) {
    return invalid("attach", "the cord's point must be inside the picture");
  }
  if (animation) {
    if (auto r = check_animation(*animation); !r) {
      return r;
    }
  }
  if (cord) {
    if (auto r = check_cord(*cord); !r) {
      return r;
    }
  }
  if (rope.color && !is_hex_color(*rope.color)) {
    return invalid("rope.color", "must be #RRGGBB");
  }
  if (!within(idle.breeze_multiplier, 0.0f, 5.0f)) {
    return invalid("idle.breezeMultiplier", "must be 0..=5");
  }
  // The rope and physics numbers have no range test of their own above. They are laid over a
  // default configuration and the result is checked as a whole, so size and cord feel take part as
  // well. A different base given to physics_config later is not covered by this.
  if (auto r = physics_config(swaylet_physics::PhysicsConfig{}).validate(); !r) {
    return std::unexpected(ManifestError::from_config(r.error()));
  }
  return {};
}

// ---------------------------------------------------------------- texts, physics

LocalizedTexts CharmManifest::localized(std::string_view language_code) const {
  // Starts from the manifest's own texts and replaces them one by one, so a translation with only
  // a name keeps the original description and origin.
  LocalizedTexts out{name, description, origin};
  // The code must match exactly; there is no fallback from a longer code to a shorter one. The map
  // looks up by std::string, so the view is copied into one.
  const auto entry = translations.find(std::string(language_code));
  if (entry == translations.end()) {
    return out;
  }
  const CharmText& texts = entry->second;
  if (texts.name) {
    out.name = *texts.name;
  }
  if (texts.description) {
    out.description = *texts.description;
  }
  if (texts.origin) {
    out.origin = *texts.origin;
  }
  return out;
}

LocalizedTexts CharmManifest::localized(i18n::Language language) const {
  return localized(i18n::code(language));
}

// Builds the result in layers where the later one wins: the base, then values from size and
// attach, then the cord's feel, then the explicit overrides. A heavy cord sets the velocity
// retention to 0.2, but a manifest that also gives 0.4 ends with 0.4. Moving a block changes which
// setting wins.
swaylet_physics::PhysicsConfig CharmManifest::physics_config(
    const swaylet_physics::PhysicsConfig& base) const {
  swaylet_physics::PhysicsConfig config = base;
  // A size of 64 gives a radius of 32 and, unless something below changes it, an attachment offset
  // of 32.
  config.charm.radius = 0.5f * size;
  config.charm.attachment_offset = 0.5f * size;
  if (attach) {
    // Only the second number of attach counts, as the distance from the middle of the picture.
    // With size 64, 0.2 gives 64 * 0.3 = 19.2. A point at or below the middle would give zero or
    // less, so the factor stops at 0.1, which is 6.4 here.
    config.charm.attachment_offset = size * std::max(0.5f - (*attach)[1], 0.1f);
  }
  if (cord) {
    switch (cord->feel) {
      case CordFeel::light:
        config.rope.velocity_retention_per_sec = 0.55f;
        config.rope.stretch_frequency_hz = 2.0f;
        break;
      case CordFeel::heavy:
        config.rope.velocity_retention_per_sec = 0.2f;
        config.rope.stretch_frequency_hz = 6.0f;
        // Only ever tightens the limit: a base that already allows less stretch than 1.35 keeps
        // its own value.
        config.rope.max_stretch_ratio = std::min(config.rope.max_stretch_ratio, 1.35f);
        break;
      // The normal feel leaves the base values alone, just like a manifest without a cord.
      case CordFeel::normal:
        break;
    }
  }
  if (rope.length) {
    config.rope.length = *rope.length;
  }
  if (rope.segments) {
    config.rope.segments = *rope.segments;
  }
  if (rope.thickness) {
    config.rope.thickness = *rope.thickness;
  }
  if (physics.velocity_retention_per_sec) {
    // This override comes from the physics record but applies to the rope, the same member that
    // the cord's feel sets above.
    config.rope.velocity_retention_per_sec = *physics.velocity_retention_per_sec;
  }
  if (physics.mass) {
    config.charm.mass = *physics.mass;
  }
  if (physics.attachment_offset) {
    // Replaces the offset worked out from size and attach, and the 0.1 minimum no longer applies.
    config.charm.attachment_offset = *physics.attachment_offset;
  }
  if (physics.angular_retention_per_sec) {
    config.charm.angular_retention_per_sec = *physics.angular_retention_per_sec;
  }
  if (physics.max_squash) {
    config.charm.max_squash = *physics.max_squash;
  }
  // A factor on the base strength, not a strength of its own: 0 removes the breeze, 1 keeps the
  // base, and validate allows up to 5.
  config.breeze.strength = idle.breeze_multiplier * base.breeze.strength;
  return config;
}

}  // namespace swaylet_core::manifest
