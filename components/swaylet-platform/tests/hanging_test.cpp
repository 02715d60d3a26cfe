#include "swaylet_platform/x11/hanging.hpp"

#include <gtest/gtest.h>

#include "swaylet_core/emoji.hpp"

namespace {

using swaylet_platform::x11::hanging::Look;
using swaylet_platform::x11::hanging::make;

TEST(Hanging, TheBuiltInStarHangsWithItsPictureAtTheLookedForScale) {
  const auto star = swaylet_core::builtin::load_charm("lucky-star");
  ASSERT_TRUE(star) << star.error().message();
  for (const float scale : {1.0f, 2.0f}) {
    const auto hanging =
        make(*star, Look{.emoji = std::nullopt, .size_scale = scale, .cord_scale = 0.5f}, 7);
    ASSERT_TRUE(hanging) << hanging.error();
    EXPECT_EQ(hanging->id, "lucky-star");
    EXPECT_FLOAT_EQ(hanging->measures.charm_size, star->manifest.size * scale);
    const auto picture = hanging->picture(96);
    ASSERT_TRUE(picture) << picture.error();
    ASSERT_TRUE(picture->has_value());
    EXPECT_EQ(std::max((*picture)->width, (*picture)->height), 96u);
  }
}

TEST(Hanging, AnEmojiCharmDrawsTheChosenEmojiOrTheDefault) {
  // A charm whose artwork is an emoji loads without a picture of its own.
  auto emoji_charm = swaylet_core::builtin::load_charm("lucky-star");
  ASSERT_TRUE(emoji_charm);
  emoji_charm->artwork.reset();
  const auto& rows = swaylet_core::emoji::all();
  ASSERT_GT(rows.size(), 1u);
  const auto chosen =
      make(*emoji_charm,
           Look{.emoji = std::string(rows[1].emoji), .size_scale = 1.4f, .cord_scale = 0.5f}, 1);
  const auto unknown =
      make(*emoji_charm, Look{.emoji = "not an emoji", .size_scale = 1.4f, .cord_scale = 0.5f}, 1);
  ASSERT_TRUE(chosen && unknown);
  const auto a = chosen->picture(64);
  const auto b = unknown->picture(64);
  ASSERT_TRUE(a && b && a->has_value() && b->has_value());
  // The unknown emoji falls back to the default, which is another picture.
  EXPECT_NE((*a)->pixels, (*b)->pixels);
}

TEST(Hanging, ScalesThatDoNotValidateBuildNothing) {
  const auto star = swaylet_core::builtin::load_charm("lucky-star");
  ASSERT_TRUE(star);
  EXPECT_FALSE(make(*star, Look{.emoji = std::nullopt, .size_scale = 0.0f, .cord_scale = 0.5f}, 1));
}

}  // namespace
