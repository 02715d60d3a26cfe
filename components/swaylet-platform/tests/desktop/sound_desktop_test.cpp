/*
 * Plays generated WAV data through SoundPlayer and judges it from outside, by what the server's
 * null sink received and how many streams the server holds. Where loudness or silence matters, a
 * test starts a SinkRecorder before the cue it measures, since the recorder hears only what
 * follows its construction, and takes the peak once the sound is over. Streams connect and end
 * asynchronously, so stream counts are mostly polled with settle_playbacks. The last test needs no
 * server: it points PULSE_SERVER at a missing socket and checks what reaches stderr.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "sound_fixture.hpp"
#include "sound_server.hpp"
#include "swaylet_platform/x11/sound.hpp"

namespace {

using swaylet_platform::x11::sound::SoundPlayer;
using swaylet_platform_test::peak;
using swaylet_platform_test::settle_playbacks;
using swaylet_platform_test::SinkRecorder;
using swaylet_platform_test::steady_wav;
using swaylet_platform_test::struck_wav;
using swaylet_platform_test::wait_ms;

constexpr double kPeak = 22936.0;  // the shared sounds' loudest sample

// Waits until the server has played the whole sound, and a little more so
// that the recorder has it too.
bool played_to_its_end(const SoundPlayer& player, const char* name) {
  // Gives up after wait_for's default of 5000 ms, so a stuck sound makes this false and doesn't
  // hang the test.
  const bool ended = swaylet_platform_test::wait_for([&] { return !player.is_playing(name); });
  wait_ms(200);
  return ended;
}

class SoundPlayerTest : public testing::Test {
 protected:
  // A fatal failure in SetUp skips the test's body, so no recorder is started without a sink name.
  void SetUp() override { ASSERT_FALSE(swaylet_platform_test::test_sink().empty()); }
  // Runs after the body's own player is destroyed and gives its streams up to about a second to
  // end, so that the next test counts from zero.
  void TearDown() override { settle_playbacks(0); }
};

TEST_F(SoundPlayerTest, PlaysTheSoundOnTheServer) {
  SoundPlayer player;
  SinkRecorder recorder;
  player.play("chime.wav", struck_wav(1.1), 1.0f);
  EXPECT_TRUE(player.is_playing("chime.wav"));
  EXPECT_TRUE(played_to_its_end(player, "chime.wav"));
  EXPECT_GT(peak(recorder.stop()), kPeak / 4);
}

// The volumes multiply: 0.8 * 0.5 = 0.4, so the peak should be near 22936 * 0.4 = 9174, give or
// take 12 percent (about 1101).
TEST_F(SoundPlayerTest, CueVolumeTimesMasterVolume) {
  SoundPlayer player;
  player.set_volume(0.8f);
  SinkRecorder recorder;
  player.play("tone.wav", steady_wav(0.6, kPeak), 0.5f);
  EXPECT_TRUE(played_to_its_end(player, "tone.wav"));
  EXPECT_NEAR(peak(recorder.stop()), kPeak * 0.4, kPeak * 0.4 * 0.12);
}

// Each cue is silent for one reason alone: master volume zero, cue volume zero, then muted with
// both volumes full. That is why the master volume goes back to 1 before the second cue.
TEST_F(SoundPlayerTest, SilentCuesReadAndKeepNothing) {
  const auto chime = struck_wav(0.3);
  SoundPlayer player;
  SinkRecorder recorder;
  player.set_volume(0.0f);
  player.play("chime.wav", chime, 1.0f);
  player.set_volume(1.0f);
  player.play("chime.wav", chime, 0.0f);
  player.set_muted(true);
  player.play("chime.wav", chime, 1.0f);
  wait_ms(500);
  EXPECT_EQ(player.cached_sounds(), 0u);
  EXPECT_LT(peak(recorder.stop()), 100);
}

TEST_F(SoundPlayerTest, VolumeIsClampedAndNotANumberMeansFull) {
  SoundPlayer player;
  struct Case {
    float given;
    float kept;
  };
  for (const Case c :
       {Case{1.5f, 1.0f}, Case{-0.2f, 0.0f}, Case{0.3f, 0.3f}, Case{std::nanf(""), 1.0f}}) {
    player.set_volume(c.given);
    EXPECT_EQ(player.volume(), c.kept) << c.given;
  }
}

// Two identical lines show that a failed read isn't remembered: the second cue tries and reports
// again.
TEST_F(SoundPlayerTest, UnreadableBytesAreReportedOnEveryCueAndNeverKept) {
  SoundPlayer player;
  const std::vector<std::uint8_t> junk{'n', 'o', 't', ' ', 'a', ' ', 's', 'o', 'u', 'n', 'd'};
  testing::internal::CaptureStderr();
  player.play("broken.wav", junk, 1.0f);
  player.play("broken.wav", junk, 1.0f);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[swaylet] could not read the sound broken.wav\n"
            "[swaylet] could not read the sound broken.wav\n");
  EXPECT_EQ(player.cached_sounds(), 0u);
}

TEST_F(SoundPlayerTest, SameNameWithOtherBytesPlaysTheOtherSound) {
  SoundPlayer player;
  player.play("chime.wav", steady_wav(0.3, kPeak), 1.0f);
  ASSERT_TRUE(played_to_its_end(player, "chime.wav"));
  // Another charm's own "chime.wav", much softer: it must not be the first one.
  SinkRecorder recorder;
  player.play("chime.wav", steady_wav(0.3, 6000.0), 1.0f);
  EXPECT_TRUE(played_to_its_end(player, "chime.wav"));
  // The accepted range is 5280 to 6720, far below the 22936 that the first sound would give if the
  // name alone chose what to play.
  EXPECT_NEAR(peak(recorder.stop()), 6000.0, 6000.0 * 0.12);
  EXPECT_EQ(player.cached_sounds(), 2u);
  // The same bytes again reuse their sound.
  player.play("chime.wav", steady_wav(0.3, 6000.0), 1.0f);
  EXPECT_EQ(player.cached_sounds(), 2u);
}

TEST_F(SoundPlayerTest, ARepeatedSoundRestartsFromItsBeginning) {
  SoundPlayer player;
  const auto long_sound = struck_wav(2.0);
  player.play("bell.wav", long_sound, 1.0f);
  wait_ms(1500);
  player.play("bell.wav", long_sound, 1.0f);
  // One stream, not two: the second play replaces the first and doesn't overlap it.
  EXPECT_EQ(settle_playbacks(1), 1);
  EXPECT_EQ(player.cached_sounds(), 1u);
  // The first play would have ended by now; the restarted one has not.
  wait_ms(1100);
  EXPECT_TRUE(player.is_playing("bell.wav"));
}

// Two names give two streams at once, and stop_current ends the one played last. Its sound stays
// cached, so the count remains 2.
TEST_F(SoundPlayerTest, DifferentSoundsOverlapAndStoppingHitsTheLastOnly) {
  SoundPlayer player;
  player.play("first.wav", struck_wav(3.0), 1.0f);
  player.play("second.wav", struck_wav(3.0, 10000.0), 1.0f);
  EXPECT_EQ(settle_playbacks(2), 2);
  player.stop_current();
  EXPECT_EQ(settle_playbacks(1), 1);
  EXPECT_TRUE(player.is_playing("first.wav"));
  EXPECT_FALSE(player.is_playing("second.wav"));
  EXPECT_EQ(player.cached_sounds(), 2u);
}

TEST_F(SoundPlayerTest, MutingStopsTheSoundAndUnmutingDoesNotResumeIt) {
  SoundPlayer player;
  player.play("bell.wav", struck_wav(3.0), 1.0f);
  EXPECT_EQ(settle_playbacks(1), 1);
  player.set_muted(true);
  EXPECT_EQ(settle_playbacks(0), 0);
  player.set_muted(false);
  // A stream that resumed would need a moment to connect, so the count is taken only after this
  // wait.
  wait_ms(200);
  EXPECT_EQ(swaylet_platform_test::server_playbacks(), 0);
  EXPECT_FALSE(player.is_playing("bell.wav"));
}

TEST(SoundPlayerWithoutServer, SaysSoOnceAndStaysSilent) {
  const char* saved = std::getenv("PULSE_SERVER");
  // Copied because the pointer from getenv may not survive the setenv below.
  const std::string kept = saved != nullptr ? saved : "";
  setenv("PULSE_SERVER", "unix:/nonexistent/swaylet-no-server", 1);
  {
    // The inner block destroys the player before the variable is restored, so its whole life is
    // spent without a server.
    SoundPlayer player;
    testing::internal::CaptureStderr();
    player.play("chime.wav", struck_wav(0.2), 1.0f);
    player.play("chime.wav", struck_wav(0.2), 1.0f);
    const std::string err = testing::internal::GetCapturedStderr();
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the rest of the message free.
    EXPECT_EQ(err.rfind("[swaylet] sounds are off: no sound server", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    EXPECT_FALSE(player.is_playing("chime.wav"));
  }
  // A variable that was unset is unset again, not left as an empty string.
  if (saved != nullptr) {
    setenv("PULSE_SERVER", kept.c_str(), 1);
  } else {
    unsetenv("PULSE_SERVER");
  }
}

}  // namespace
