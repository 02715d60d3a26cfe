/*
 * Checks the emoji table, its lookup and its pictures, and the text keys of the size choices.
 * Lookups are tried both ways: each row or choice must be found again from its own key, and near
 * misses must find nothing.
 */
#include "swaylet_core/emoji.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "swaylet_core/appearance.hpp"
#include "swaylet_core/json.hpp"

namespace {

namespace emoji = swaylet_core::emoji;
namespace appearance = swaylet_core::appearance;

TEST(Emoji, FindsRowsByExactBytesOnly) {
  ASSERT_EQ(emoji::all().size(), 24u);
  EXPECT_EQ(emoji::find("\U0001F340")->name, "Four-leaf clover");
  EXPECT_EQ(emoji::find("\u2764\uFE0F")->name, "Red heart");
  EXPECT_EQ(emoji::find("\U0001F349")->name, "Watermelon");
  EXPECT_EQ(emoji::default_emoji().name, "Four-leaf clover");
  // The first entry is the red heart without its U+FE0F selector, the fourth from last has
  // different bytes again, and one has only a leading space added; no normalising or trimming is
  // done.
  for (const char* missing : {"\u2764", "\u2600", "", "A", " \U0001F340", "\U0001F431\U0001F3FB"}) {
    EXPECT_FALSE(emoji::find(missing)) << missing;
  }
  for (const auto& row : emoji::all()) {
    const auto found = emoji::find(row.emoji);
    ASSERT_TRUE(found) << row.name;
    EXPECT_EQ(found->name, row.name);
  }
}

TEST(Emoji, EveryPictureIsAFlatSelfContainedSvg) {
  std::set<std::string_view> pictures;
  for (const auto& row : emoji::all()) {
    const std::string_view svg = row.svg;
    EXPECT_GE(svg.size(), 301u) << row.name;
    EXPECT_LE(svg.size(), 3827u) << row.name;
    EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"", 0), 0u) << row.name;
    // Watermelon is the one picture with a box that isn't square.
    const std::string box = row.name == "Watermelon" ? "0 0 36 25.22" : "0 0 36 36";
    EXPECT_NE(svg.find("viewBox=\"" + box + "\""), std::string_view::npos) << row.name;
    for (const char* banned : {"width=", "height=", "Gradient", "<text", "href", "<image"}) {
      EXPECT_EQ(svg.find(banned), std::string_view::npos) << row.name << " has " << banned;
    }
    // The set drops duplicates, so two rows sharing a picture would leave fewer than 24 entries.
    pictures.insert(svg);
  }
  EXPECT_EQ(pictures.size(), 24u);  // each row has its own picture
}

TEST(SizeChoice, KeysMatchExactly) {
  EXPECT_EQ(appearance::from_key("extra-large"), appearance::SizeChoice::extra_large);
  for (const auto choice : appearance::kSizeChoices) {
    EXPECT_EQ(appearance::from_key(appearance::key(choice)), choice);
  }
  // Case, trailing space and underscore for hyphen each make a key unknown.
  for (const char* bad : {"Large", "x-large", "medium ", "", "extra_large"}) {
    EXPECT_EQ(appearance::from_key(bad), std::nullopt) << bad;
  }
}

}  // namespace
