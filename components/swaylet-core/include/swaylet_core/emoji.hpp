#pragma once

// The emoji a user may hang instead of a picture: 24 rows, each with its
// English name and a flat-colour SVG picture built into the executable.

#include <optional>
#include <span>
#include <string_view>

namespace swaylet_core::emoji {

struct EmojiCharm {
  std::string_view emoji;  // UTF-8, with U+FE0F where the emoji carries it
  std::string_view name;   // English
  std::string_view svg;    // a complete SVG document
};

// The 24 rows in their fixed order; the first is the default emoji.
std::span<const EmojiCharm> all();
// The clover, shown when no emoji is chosen or the stored one is unknown.
const EmojiCharm& default_emoji();
// The row whose emoji equals `text` byte for byte (no normalisation).
std::optional<EmojiCharm> find(std::string_view text);

}  // namespace swaylet_core::emoji
