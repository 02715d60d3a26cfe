/*
 * Builds hangings from the built-in star, as loaded or altered in memory, and checks the picture,
 * measures and activity that make returns. The star is reshaped by clearing its artwork, changing
 * its id or adding a tap sheet and a clock face, so one charm covers the emoji, plain disc and
 * animated cases. Pictures are really drawn and compared by size or pixels. Activity is driven
 * with explicit times, so no test waits on a clock.
 */
#include "swaylet_platform/x11/hanging.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>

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
    // The scale changes the hanging's measures, while the drawn picture follows the size asked of
    // draw: its longer side is 96 at both scales.
    EXPECT_FLOAT_EQ(hanging->measures.charm_size, star->manifest.size * scale);
    ASSERT_TRUE(hanging->picture.draw);
    const auto picture = hanging->picture.draw(96, {});
    ASSERT_TRUE(picture) << picture.error();
    EXPECT_EQ(std::max(picture->width, picture->height), 96u);
  }
}

TEST(Hanging, AnEmojiCharmDrawsTheChosenEmojiOrTheDefault) {
  // A charm whose artwork is an emoji loads without a picture of its own.
  auto emoji_charm = swaylet_core::builtin::load_charm("lucky-star");
  ASSERT_TRUE(emoji_charm);
  emoji_charm->artwork.reset();
  // With the artwork gone, this id is what makes the chosen emoji count; the last part of the test
  // changes only the id and gets no picture.
  emoji_charm->manifest.id = "emoji";
  const auto& rows = swaylet_core::emoji::all();
  // Guards rows[1] below, which must exist to be the chosen emoji.
  ASSERT_GT(rows.size(), 1u);
  const auto chosen =
      make(*emoji_charm,
           Look{.emoji = std::string(rows[1].emoji), .size_scale = 1.4f, .cord_scale = 0.5f}, 1);
  const auto unknown =
      make(*emoji_charm, Look{.emoji = "not an emoji", .size_scale = 1.4f, .cord_scale = 0.5f}, 1);
  ASSERT_TRUE(chosen && unknown);
  const auto a = chosen->picture.draw(64, {});
  const auto b = unknown->picture.draw(64, {});
  ASSERT_TRUE(a && b);
  // The unknown emoji falls back to the default, which is another picture.
  EXPECT_NE(a->pixels, b->pixels);

  // Any other charm without a picture is a plain disc, whatever emoji was chosen.
  emoji_charm->manifest.id = "not-the-emoji-charm";
  const auto other =
      make(*emoji_charm,
           Look{.emoji = std::string(rows[1].emoji), .size_scale = 1.4f, .cord_scale = 0.5f}, 1);
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->picture.draw);
}

TEST(Hanging, ScalesThatDoNotValidateBuildNothing) {
  const auto star = swaylet_core::builtin::load_charm("lucky-star");
  ASSERT_TRUE(star);
  // A zero size scale yields no hanging at all, so the result tests false.
  EXPECT_FALSE(make(*star, Look{.emoji = std::nullopt, .size_scale = 0.0f, .cord_scale = 0.5f}, 1));
}

TEST(Hanging, ACharmsTapSheetAnimatesOnTapAndAClockFaceGivesHands) {
  auto charm = swaylet_core::builtin::load_charm("lucky-star");
  ASSERT_TRUE(charm);
  // The star with a tap sheet among its files and a clock face.
  std::ifstream in(SWAYLET_TEST_DATA_DIR "/tap/sheet-3x3.png", std::ios::binary);
  // The row is copied because the sheet is added to its files; the row the charm was loaded with
  // stays as it was.
  auto row = std::make_shared<swaylet_core::builtin::BuiltinCharm>(*charm->row);
  const std::vector<std::uint8_t> sheet{std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
  row->files.push_back({"tap.png", sheet});
  charm->row = row;
  charm->manifest.animation = swaylet_core::manifest::TapAnimation{"tap.png", 8, 3, 12.0f, 2};
  charm->manifest.clock = swaylet_core::manifest::ClockFace{.center = {0.5f, 0.5f},
                                                            .radius = 0.4f,
                                                            .hands = "#102030",
                                                            .seconds = false,
                                                            .second_hand = std::nullopt};
  const auto hanging =
      make(*charm, Look{.emoji = std::nullopt, .size_scale = 1.4f, .cord_scale = 0.5f}, 3);
  ASSERT_TRUE(hanging) << hanging.error();
  auto& activity = *hanging->activity;

  const auto picture = hanging->picture.draw(62, {});
  ASSERT_TRUE(picture);
  // The order matters here: the charm's picture is drawn first, the frames are prepared from it,
  // and then the animation starts. The frames come out with the picture's own width and height, as
  // checked below.
  activity.prepare_tap_frames(&*picture);
  activity.start_tap_animation(50.0);
  const auto* frame = activity.tap_frame(50.0);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->width, picture->width);
  EXPECT_EQ(frame->height, picture->height);
  // The animation lasts 8 * 2 / 12 = 1.33 seconds, so one started at 50.0 is over by about 51.33
  // and has no frame at 52.0.
  EXPECT_EQ(activity.tap_frame(52.0), nullptr);
  // A bless of a hidden charm waits for the longer animation, not the star's shorter ritual.
  EXPECT_NEAR(activity.performance_length(), 8.0 * 2.0 / 12.0, 1e-6);

  EXPECT_EQ(activity.clock_with_seconds(), false);
  // The time is given in seconds since midnight, here 37800 for half past ten.
  const auto hands = activity.clock_hands(10 * 3600 + 30 * 60);
  ASSERT_TRUE(hands.has_value());
  // The key counts whole minutes, 10 * 60 + 30 = 630, for this face without a second hand.
  EXPECT_EQ(hands->redraw_key, 10u * 60u + 30u);
  // The red channel is the first hex pair of "#102030": 16 / 255, about 0.063.
  EXPECT_FLOAT_EQ(hands->hand_color.red, 0x10 / 255.0f);

  // The plain star has neither.
  const auto star = swaylet_core::builtin::load_charm("lucky-star");
  const auto plain = make(*star, Look{}, 3);
  ASSERT_TRUE(plain);
  // The same calls on a charm without a sheet are harmless: no frame appears, and the performance
  // length is just the ritual's duration.
  plain->activity->prepare_tap_frames(&*picture);
  plain->activity->start_tap_animation(50.0);
  EXPECT_EQ(plain->activity->tap_frame(50.0), nullptr);
  EXPECT_FALSE(plain->activity->clock_hands(0).has_value());
  EXPECT_NEAR(plain->activity->performance_length(), star->manifest.ritual->duration(), 1e-6);
}

}  // namespace
