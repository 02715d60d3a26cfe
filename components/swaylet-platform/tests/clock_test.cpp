/*
 * Tests the conversion from a time of day to clock hand angles, colours and a redraw key. The
 * angle tests pass a fixed number of seconds since midnight to hands_at, so they do not depend on
 * the real clock; one test reads it through hands_now and checks ranges only. Colours are tested
 * both through a Dial, where a bad string falls back to a default, and directly through hex_color,
 * where it gives no value.
 */
#include "swaylet_platform/clock.hpp"

#include <gtest/gtest.h>

#include <numbers>

namespace {

using swaylet_platform::clock::Dial;
using swaylet_platform::clock::hands_at;
using swaylet_platform::clock::hands_now;
using swaylet_platform::clock::hex_color;

constexpr float kPi = std::numbers::pi_v<float>;

// Seconds since midnight: 10:20:30 gives (10 * 60 + 20) * 60 + 30 = 37230.
std::uint32_t at(std::uint32_t h, std::uint32_t m, std::uint32_t s) {
  return (h * 60 + m) * 60 + s;
}

TEST(ClockHands, AnglesAndRedrawKeys) {
  // Angles are in radians from twelve o'clock. The key counts minutes without a second hand (9:30
  // is 9 * 60 + 30 = 570) and seconds with one (23:59:59 is 86399), so it changes just when the
  // drawn hands move. The hour hand ignores seconds: 23:59:00 and 23:59:59 give it the same angle.
  const struct {
    std::uint32_t time;
    bool seconds;
    float hour, minute, second;
    std::uint32_t key;
  } cases[] = {
      {at(3, 0, 0), false, kPi / 2.0F, 0.0F, 0.0F, 180},
      {at(9, 30, 0), false, 9.5F / 12.0F * 2.0F * kPi, kPi, 0.0F, 570},
      {at(15, 0, 30), true, kPi / 2.0F, 0.5F / 60.0F * 2.0F * kPi, kPi, at(15, 0, 30)},
      {at(23, 59, 0), false, (11.0F + 59.0F / 60.0F) / 12.0F * 2.0F * kPi,
       59.0F / 60.0F * 2.0F * kPi, 0.0F, 1439},
      {at(23, 59, 59), true, (11.0F + 59.0F / 60.0F) / 12.0F * 2.0F * kPi,
       (59.0F + 59.0F / 60.0F) / 60.0F * 2.0F * kPi, 59.0F / 60.0F * 2.0F * kPi, 86399},
  };
  for (const auto& c : cases) {
    Dial dial;
    dial.seconds = c.seconds;
    const auto hands = hands_at(dial, c.time);
    EXPECT_FLOAT_EQ(hands.hour_angle, c.hour) << c.time;
    EXPECT_FLOAT_EQ(hands.minute_angle, c.minute) << c.time;
    EXPECT_FLOAT_EQ(hands.second_angle, c.second) << c.time;
    EXPECT_EQ(hands.redraw_key, c.key) << c.time;
    EXPECT_EQ(hands.seconds, c.seconds);
  }
}

TEST(ClockHands, FaceIsCopiedAndColoursFallBack) {
  Dial dial;
  dial.center = {0.4F, 0.6F};
  dial.radius = 0.3F;
  dial.hands = "#FFaa00";
  // A malformed colour must not fail the call: the default, with red 192 and green 57, is used for
  // that hand alone, and the valid `hands` colour still applies.
  dial.second_hand = "#12345";  // five digits: the default
  const auto hands = hands_at(dial, 0);
  EXPECT_EQ(hands.center, dial.center);
  EXPECT_EQ(hands.radius, 0.3F);
  EXPECT_FLOAT_EQ(hands.hand_color.red, 1.0F);
  EXPECT_FLOAT_EQ(hands.hand_color.green, 170.0F / 255.0F);
  EXPECT_FLOAT_EQ(hands.hand_color.blue, 0.0F);
  EXPECT_FLOAT_EQ(hands.second_color.red, 192.0F / 255.0F);
  EXPECT_FLOAT_EQ(hands.second_color.green, 57.0F / 255.0F);

  Dial plain;
  EXPECT_FLOAT_EQ(hands_at(plain, 0).hand_color.red, 43.0F / 255.0F);
  EXPECT_FLOAT_EQ(hands_at(plain, 0).hand_color.blue, 24.0F / 255.0F);
}

TEST(ClockHands, ManifestFaceGivesTheSameHands) {
  swaylet_core::manifest::ClockFace face;
  face.center = {0.4F, 0.6F};
  face.radius = 0.3F;
  face.seconds = true;
  face.second_hand = "#00ff00";
  const Dial dial = swaylet_platform::clock::dial_of(face);
  const auto hands = hands_at(dial, at(10, 20, 30));
  EXPECT_EQ(hands.center, (std::pair{0.4F, 0.6F}));
  EXPECT_EQ(hands.radius, 0.3F);
  EXPECT_TRUE(hands.seconds);
  EXPECT_FLOAT_EQ(hands.second_color.green, 1.0F);
}

TEST(HexColor, AcceptsOnlyHashAndSixDigits) {
  EXPECT_TRUE(hex_color("#abcdef").has_value());
  EXPECT_EQ(hex_color("#ABCDEF")->green, hex_color("#abcdef")->green);
  // "abcdef0" has the right length but no hash, and "#abcdeg" fails only on its last digit, so
  // neither a length check nor a partial parse is enough.
  for (const char* text : {"#abc", "abcdef0", "#abcdeg", "#abcdef0", "", "#", " #abcdef"}) {
    EXPECT_FALSE(hex_color(text).has_value()) << text;
  }
}

// The time of the run is unknown, so only bounds can be checked. With seconds on, the key stays
// below the 86400 seconds of a day.
TEST(ClockHands, NowReadsTheLocalTimeOfDay) {
  Dial dial;
  dial.seconds = true;
  const auto hands = hands_now(dial);
  EXPECT_LT(hands.redraw_key, 86400U);
  EXPECT_GE(hands.hour_angle, 0.0F);
  EXPECT_LT(hands.hour_angle, 2.0F * kPi);
}

}  // namespace
