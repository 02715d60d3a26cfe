#include "swaylet_platform/ritual_activity.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace swaylet_platform {
namespace {

namespace ritual = swaylet_core::ritual;

ritual::Ritual chime() {
  ritual::Ritual r;
  r.steps = {ritual::Impulse{.at = 0.0f, .x = 0.0f, .y = -200.0f},
             ritual::Sparkle{.at = 0.0f, .count = 6, .spread = 10.0f, .duration = 0.5f},
             ritual::Sound{.at = 0.1f, .file = "chime.wav", .volume = 0.5f}};
  return r;
}

TEST(RitualActivity, WithoutRitualTheCharmBounces) {
  RitualActivity activity(std::nullopt, 1, nullptr);
  EXPECT_FALSE(activity.start_ritual());
  EXPECT_FALSE(activity.advance_ritual(0.016f).has_value());
}

TEST(RitualActivity, RunsTheStepsOnceEachUntilFinished) {
  std::vector<std::string> played;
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
  auto frame = activity.advance_ritual(0.2f);
  activity.burst_sparkles(frame->sparkles.at(0), {0.0f, 0.0f});
  ASSERT_TRUE(activity.has_sparkles());
  ASSERT_TRUE(activity.start_ritual());
  EXPECT_FALSE(activity.has_sparkles());
  EXPECT_EQ(activity.advance_ritual(0.016f)->impulses.size(), 1u) << "the run starts at 0";
}

}  // namespace
}  // namespace swaylet_platform
