/*
 * Offers a fixed list of emoji charms, each with a name and the text of its embedded picture. The
 * rows are joined with the pictures by file name on first use, and that one table then serves
 * listing, the default and lookup. It does not change afterwards, so references into it stay valid
 * for the life of the program.
 */
#include "swaylet_core/emoji.hpp"

#include <array>
#include <span>

#include "swaylet_core/embedded.hpp"

namespace swaylet_core::emoji {

// The pictures, generated from data/emoji by swaylet_embed.
std::span<const EmbeddedFile> embedded_pictures();

namespace {

struct Row {
  std::string_view emoji;
  std::string_view name;
  std::string_view file;
};

// The order matters: the first row is the default emoji. The size 24 is repeated in build_table
// and all, and the three must change together.
constexpr std::array<Row, 24> kRows = {{
    {"\U0001F340", "Four-leaf clover", "clover.svg"},
    {"\U0001F9FF", "Nazar amulet", "nazar.svg"},
    {"\u2B50", "Star", "star.svg"},
    {"\u2764\uFE0F", "Red heart", "heart.svg"},
    {"\U0001F338", "Cherry blossom", "blossom.svg"},
    {"\U0001F319", "Crescent moon", "moon.svg"},
    {"\u2600\uFE0F", "Sun", "sun.svg"},
    {"\U0001F525", "Fire", "fire.svg"},
    {"\U0001F308", "Rainbow", "rainbow.svg"},
    {"\U0001F43C", "Panda", "panda.svg"},
    {"\U0001F431", "Cat face", "cat.svg"},
    {"\U0001F984", "Unicorn", "unicorn.svg"},
    {"\U0001F680", "Rocket", "rocket.svg"},
    {"\U0001F388", "Balloon", "balloon.svg"},
    {"\U0001F48E", "Gem", "gem.svg"},
    {"\U0001F514", "Bell", "bell.svg"},
    {"\U0001F34B", "Lemon", "lemon.svg"},
    {"\U0001F33F", "Herb", "herb.svg"},
    {"\u2615", "Hot beverage", "coffee.svg"},
    {"\U0001F3B5", "Musical note", "note.svg"},
    {"\U0001F9E7", "Red envelope", "envelope.svg"},
    {"\U0001FAB7", "Lotus", "lotus.svg"},
    {"\U0001F349", "Watermelon", "watermelon.svg"},
    {"\u2728", "Sparkles", "sparkles.svg"},
}};

std::array<EmojiCharm, 24> build_table() {
  std::array<EmojiCharm, 24> table{};
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    const EmbeddedFile* file = find_embedded(embedded_pictures(), kRows[i].file);
    // A picture that is not found leaves an empty text, and the row stays usable by emoji and
    // name.
    table[i] = {kRows[i].emoji, kRows[i].name, file != nullptr ? file->text() : std::string_view()};
  }
  return table;
}

}  // namespace

std::span<const EmojiCharm> all() {
  static const std::array<EmojiCharm, 24> table = build_table();
  return table;
}

const EmojiCharm& default_emoji() {
  return all().front();
}

std::optional<EmojiCharm> find(std::string_view text) {
  for (const EmojiCharm& row : all()) {
    // Compares exact bytes: the red heart is stored with U+FE0F, so a bare U+2764 does not match.
    if (row.emoji == text) {
      return row;
    }
  }
  return std::nullopt;
}

}  // namespace swaylet_core::emoji
