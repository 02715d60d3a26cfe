/*
 * Drives one RitualActivity by hand through a charm's tap, with no screen, sound device or real
 * clock. A tap starts the ritual, and each advance_ritual call returns the impulses, sparkles and
 * sounds that fell due in that time step. The activity doesn't act on these itself: the caller
 * passes sparkles back to burst_sparkles and sounds to play_sound. The tap animation runs beside
 * the ritual on absolute times in seconds, and has to be prepared with the drawn picture before it
 * is started. Clock hands come from a dial in the extras and need no tap.
 */
#include "swaylet_platform/ritual_activity.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

namespace swaylet_platform {
namespace {

namespace ritual = swaylet_core::ritual;

// The last step starts at 0.1 s, so a first advance of 0.016 s gives the kick and the sparkles but
// can't finish the run.
ritual::Ritual chime() {
  ritual::Ritual r;
  r.steps = {ritual::Impulse{.at = 0.0f, .x = 0.0f, .y = -200.0f},
             ritual::Sparkle{.at = 0.0f, .count = 6, .spread = 10.0f, .duration = 0.5f},
             ritual::Sound{.at = 0.1f, .file = "chime.wav", .volume = 0.5f}};
  return r;
}

TEST(RitualActivity, WithoutRitualTheCharmBounces) {
  RitualActivity activity(std::nullopt, 1, nullptr);
  // False tells the caller that there is nothing to run, and advancing anyway gives no frame
  // instead of an empty one.
  EXPECT_FALSE(activity.start_ritual());
  EXPECT_FALSE(activity.advance_ritual(0.016f).has_value());
}

TEST(RitualActivity, RunsTheStepsOnceEachUntilFinished) {
  std::vector<std::string> played;
  // The callback holds a reference to `played`, so the vector is declared first and outlives the
  // activity.
  RitualActivity activity(chime(), 1, [&](const SoundCue& cue) { played.push_back(cue.file); });
  ASSERT_TRUE(activity.start_ritual());
  auto first = activity.advance_ritual(0.016f);
  ASSERT_TRUE(first.has_value());
  ASSERT_EQ(first->impulses.size(), 1u);
  EXPECT_EQ(first->impulses[0], (Vec2{0.0f, -200.0f}));
  ASSERT_EQ(first->sparkles.size(), 1u);
  activity.burst_sparkles(first->sparkles[0], {100.0f, 100.0f});
  EXPECT_TRUE(activity.has_sparkles());
  EXPECT_FALSE(first->finished);
  int sounds = 0;
  bool finished = false;
  // The limit of 60 steps (0.96 s) makes a ritual that never finishes fail the test instead of
  // hanging it.
  for (int i = 0; i < 60 && !finished; ++i) {
    auto frame = activity.advance_ritual(0.016f);
    ASSERT_TRUE(frame.has_value());
    EXPECT_TRUE(frame->impulses.empty()) << "the kick fires once";
    for (const auto& cue : frame->sounds) {
      activity.play_sound(cue);
      ++sounds;
    }
    finished = frame->finished;
  }
  EXPECT_TRUE(finished);
  EXPECT_EQ(sounds, 1);
  EXPECT_EQ(played, std::vector<std::string>{"chime.wav"});
}

TEST(RitualActivity, ANewTapStartsOverAndClearsTheSparkles) {
  RitualActivity activity(chime(), 1, nullptr);
  ASSERT_TRUE(activity.start_ritual());
  // One step of 0.2 s jumps past every start time, yet the sparkles due at 0 are still reported: a
  // slow frame loses no step.
  auto frame = activity.advance_ritual(0.2f);
  activity.burst_sparkles(frame->sparkles.at(0), {0.0f, 0.0f});
  ASSERT_TRUE(activity.has_sparkles());
  ASSERT_TRUE(activity.start_ritual());
  EXPECT_FALSE(activity.has_sparkles());
  EXPECT_EQ(activity.advance_ritual(0.016f)->impulses.size(), 1u) << "the run starts at 0";
}

using swaylet_render::svg::Bitmap;

// A tap animation of 8 frames at 12 per second, played twice: 1.3333334 s.
CharmExtras animated(std::vector<std::pair<std::uint32_t, std::uint32_t>>* sizes) {
  CharmExtras extras;
  extras.tap_frames = [sizes](const Bitmap* still) -> std::optional<tap_animation::TapFrames> {
    std::ifstream in(SWAYLET_TEST_DATA_DIR "/tap/sheet-3x3.png", std::ios::binary);
    const std::vector<std::uint8_t> sheet{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    // A null picture is not recorded but is still passed on, as from_sheet answers it with no
    // frames.
    if (still != nullptr) {
      sizes->emplace_back(still->width, still->height);
    }
    return tap_animation::TapFrames::from_sheet("star", {"tap.png", 8, 3, 12.0f, 2}, sheet, still);
  };
  return extras;
}

Bitmap still(std::uint32_t w, std::uint32_t h) {
  return Bitmap{std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h, 0xFFFFFFFF), w, h};
}

TEST(RitualActivity, TapAnimationPlaysFromTheTapAtTheStillSize) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
  RitualActivity activity(chime(), 1, nullptr, animated(&sizes));
  // A start without frames is not kept for later: after the frames are prepared, the same time
  // still shows nothing.
  activity.start_tap_animation(100.0);
  EXPECT_EQ(activity.tap_frame(100.0), nullptr) << "no frames before the picture is drawn";

  const Bitmap picture = still(6, 4);
  activity.prepare_tap_frames(&picture);
  EXPECT_EQ(sizes, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{6, 4}}));
  EXPECT_EQ(activity.tap_frame(100.0), nullptr) << "not started";
  EXPECT_FALSE(activity.tap_frame_due(100.0));

  activity.start_tap_animation(100.0);
  const Bitmap* first = activity.tap_frame(100.0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->width, 6u);
  EXPECT_EQ(first->height, 4u);
  // 0.5 s x 12 frames per second = 6, counted from 0. Both pointers are read below, so the second
  // call must leave the first frame in place.
  const Bitmap* seventh = activity.tap_frame(100.5);  // frame 6
  ASSERT_NE(seventh, nullptr);
  EXPECT_NE(seventh->pixels, first->pixels);
  // 1.3 s x 12 = 15.6, which is frame 7 of the second play. The end is at 16 / 12 = 1.333 s, just
  // before 1.34.
  EXPECT_TRUE(activity.tap_frame_due(101.3));
  EXPECT_FALSE(activity.tap_frame_due(101.34)) << "over after two plays";
  // The ritual lasts 0.1 s here: the animation is the longer part of a tap.
  EXPECT_NEAR(activity.performance_length(), 8.0 * 2.0 / 12.0, 1e-6);

  // An empty start time also stops the animation begun above, which would otherwise show its first
  // frame at 100.0.
  activity.start_tap_animation(std::nullopt);  // reduced motion
  EXPECT_EQ(activity.tap_frame(100.0), nullptr);

  activity.start_tap_animation(200.0);
  activity.prepare_tap_frames(&picture);  // a new size or charm: the running animation stops
  EXPECT_EQ(activity.tap_frame(200.0), nullptr);
  activity.prepare_tap_frames(nullptr);  // no picture, no frames
  activity.start_tap_animation(300.0);
  EXPECT_EQ(activity.tap_frame(300.0), nullptr);
  // Without frames only the ritual counts, so the length falls back from 1.333 s to 0.1 s.
  EXPECT_NEAR(activity.performance_length(), chime().duration(), 1e-6);
}

TEST(RitualActivity, ClockCharmGivesItsHandsAtTheTimeOfDay) {
  CharmExtras extras;
  extras.dial = clock::Dial{.center = {0.5f, 0.4f},
                            .radius = 0.3f,
                            .hands = std::nullopt,
                            .seconds = true,
                            .second_hand = std::nullopt};
  const RitualActivity clock_charm(std::nullopt, 1, nullptr, extras);
  // The result is an optional bool: empty means no clock at all, and an empty optional never
  // equals true.
  EXPECT_EQ(clock_charm.clock_with_seconds(), true);
  // Three of twelve hours and 15 of 60 seconds are both a quarter turn, pi / 2. The hour hand must
  // ignore the seconds: 15 s would move it by about 0.002, far more than the tolerance.
  const auto hands = clock_charm.clock_hands(3 * 3600 + 15);  // 03:00:15
  ASSERT_TRUE(hands.has_value());
  EXPECT_NEAR(hands->hour_angle, std::numbers::pi_v<float> / 2.0f, 1e-5f);
  EXPECT_NEAR(hands->second_angle, std::numbers::pi_v<float> / 2.0f, 1e-5f);
  // With seconds shown the key is the second of the day, here 10815, so it changes with each
  // second.
  EXPECT_EQ(hands->redraw_key, 3u * 3600u + 15u);
  EXPECT_FLOAT_EQ(hands->center.second, 0.4f);

  const RitualActivity plain(chime(), 1, nullptr);
  EXPECT_FALSE(plain.clock_with_seconds().has_value());
  EXPECT_FALSE(plain.clock_hands(3 * 3600).has_value());
}

}  // namespace
}  // namespace swaylet_platform
