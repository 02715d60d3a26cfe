/*
 * Checks rituals from JSON text through to playback: reading, writing, validating, measuring and
 * running. Text is parsed as generic JSON first and only then read as a ritual, so the malformed
 * samples are still well-formed JSON. Reading and validating are separate steps: an empty step
 * list reads without error but fails validate(). A RitualRun holds the elapsed time, and each
 * update returns the effects that fall due in that frame together with the current glow.
 */
#include "swaylet_core/ritual.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "swaylet_core/json_read.hpp"

namespace {

namespace json = swaylet_core::json;
namespace ritual = swaylet_core::ritual;
using ritual::Ritual;

// A failed parse is recorded but does not stop the test; the caller goes on with a default value,
// so later failures may only follow from this one.
json::Value parse(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : json::Value();
}

// Folds success into the text "(reads)" so that accepted and refused inputs can share one table.
std::string read_error(std::string_view text) {
  const auto r = Ritual::read(parse(text));
  return r ? std::string("(reads)") : r.error().message;
}

TEST(RitualReading, RefusesMalformedRitualsWithTheirMessage) {
  // Messages are compared whole, so rewording one breaks its row. The duplicate rows need the JSON
  // layer to keep both equal keys, or the reader would never see the second. Numbers are judged by
  // how they are written: 16.0 has the wrong type for a u32, while -1 has the right type and a
  // wrong value.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"steps": []})", "(reads)"},
      {R"({})", "missing field `steps`"},
      {R"({"steps": [], "loop": true})", "unknown field `loop`, expected `steps`"},
      {R"({"steps": [], "steps": []})", "duplicate field `steps`"},
      {R"([])", "invalid type: sequence, expected struct Ritual"},
      {R"({"steps": {}})", "invalid type: map, expected a sequence"},
      {R"({"steps": [1]})", "invalid type: integer `1`, expected internally tagged enum Step"},
      {R"({"steps": [{"at": 0}]})", "missing field `type`"},
      {R"({"steps": [{"type": "glow", "type": "glow"}]})", "duplicate field `type`"},
      {R"({"steps": [{"type": "wobble"}]})",
       "unknown variant `wobble`, expected one of `impulse`, `spin`, `glow`, `sparkle`, `sound`"},
      {R"({"steps": [{"type": "impulse", "z": 1}]})",
       "unknown field `z`, expected one of `at`, `x`, `y`"},
      {R"({"steps": [{"type": "spin", "sped": 1}]})",
       "unknown field `sped`, expected `at` or `speed`"},
      {R"({"steps": [{"type": "glow", "peak": 1, "decay": 1}]})",
       "unknown field `decay`, expected one of `at`, `peak`, `attack`, `release`"},
      {R"({"steps": [{"type": "sparkle", "size": 1}]})",
       "unknown field `size`, expected one of `at`, `count`, `spread`, `duration`"},
      {R"({"steps": [{"type": "sound", "loop": 1}]})",
       "unknown field `loop`, expected one of `at`, `file`, `volume`"},
      {R"({"steps": [{"type": "spin", "at": 1, "at": 2, "speed": 1}]})", "duplicate field `at`"},
      {R"({"steps": [{"type": "spin"}]})", "missing field `speed`"},
      {R"({"steps": [{"type": "sound", "volume": 1}]})", "missing field `file`"},
      {R"({"steps": [{"type": "sound", "file": 3}]})",
       "invalid type: integer `3`, expected a string"},
      {R"({"steps": [{"type": "sparkle", "count": 16.0, "spread": 1, "duration": 1}]})",
       "invalid type: floating point `16.0`, expected u32"},
      {R"({"steps": [{"type": "sparkle", "count": -1, "spread": 1, "duration": 1}]})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"steps": [{"type": "glow", "peak": "1", "attack": 0, "release": 1}]})",
       "invalid type: string \"1\", expected f32"},
  };
  for (const auto& [text, message] : cases) {
    EXPECT_EQ(read_error(text), message) << text;
  }
}

TEST(RitualReading, TypeMayStandAnywhereAndDefaultsFillIn) {
  // The first step has its tag last, so the reader must find `type` before it can tell which
  // fields are allowed.
  const auto steps = ritual::steps_from_value(parse(R"([
    {"at": 0.5, "x": 3, "type": "impulse"},
    {"type": "impulse"},
    {"file": "chime.wav", "type": "sound"},
    {"type": "sparkle", "count": 16, "spread": 18, "duration": 1e0}
  ])"));
  ASSERT_TRUE(steps) << steps.error().to_string();
  ASSERT_EQ(steps->size(), 4u);
  EXPECT_EQ(std::get<ritual::Impulse>((*steps)[0]), (ritual::Impulse{0.5f, 3.0f, 0.0f}));
  EXPECT_EQ(std::get<ritual::Impulse>((*steps)[1]), (ritual::Impulse{}));
  EXPECT_EQ(std::get<ritual::Sound>((*steps)[2]), (ritual::Sound{0.0f, "chime.wav", 1.0f}));
  EXPECT_EQ(std::get<ritual::Sparkle>((*steps)[3]), (ritual::Sparkle{0.0f, 16, 18.0f, 1.0f}));
  // steps_from_value takes the bare list, so the wrapping object that Ritual::read accepts is
  // refused here.
  EXPECT_FALSE(ritual::steps_from_value(parse(R"({"steps": []})")));
}

TEST(RitualReading, WrittenRitualReadsBackTheSameSteps) {
  // Holds one step of each kind, with values such as 0.12 that have no exact binary form. The
  // steps are compared with ==, so the writer must print enough digits to bring back the same
  // float.
  const Ritual original{{ritual::Impulse{0.0f, -12.5f, -300.0f}, ritual::Spin{0.25f, -30.0f},
                         ritual::Glow{0.0f, 1.0f, 0.12f, 0.85f},
                         ritual::Sparkle{0.06f, 16, 18.0f, 1.0f},
                         ritual::Sound{0.1f, "tiny-bell.wav", 0.6f}}};
  const json::Value written = original.to_value();
  const auto read = Ritual::read(parse(json::write_compact(written)));
  ASSERT_TRUE(read) << read.error().to_string();
  EXPECT_EQ(*read, original);
  // Fixes the written form: `type`, then `at`, then the step's own fields. Defaults are written
  // out too, and whole floats keep their .0.
  EXPECT_EQ(json::write_compact(Ritual{{ritual::Sound{0.0f, "a.wav", 1.0f}}}.to_value()),
            R"({"steps":[{"type":"sound","at":0.0,"file":"a.wav","volume":1.0}]})");
}

TEST(RitualValidation, FirstBrokenRuleGivesTheReason) {
  // NaN makes every ordered comparison false, so a plain `at < 0` test would let it through.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    Ritual ritual;
    const char* reason;  // nullptr: passes
  };
  const ritual::Step kick = ritual::Impulse{};
  // Limits are tried from both sides: a glow at 5 with attack 0.5 and release 0.5 ends at exactly
  // 6 and passes, while release 0.6 ends at 6.1 and fails. Rule order counts as well. The glow
  // with peak 2 ends at 5 + 1 + 1 = 7, and the finish time must be the reason given. Between steps
  // the earlier one decides, so a spin of 99 is reported before the negative start behind it.
  const Case cases[] = {
      {"no steps", Ritual{}, "no steps"},
      {"24 steps", Ritual{std::vector<ritual::Step>(24, kick)}, nullptr},
      {"25 steps", Ritual{std::vector<ritual::Step>(25, kick)}, "too many steps"},
      {"negative start", Ritual{{ritual::Impulse{-0.5f}}}, "step times must be >= 0"},
      {"minus zero start", Ritual{{ritual::Impulse{-0.0f}}}, nullptr},
      {"NaN start", Ritual{{ritual::Spin{nan, 1.0f}}}, "step times must be >= 0"},
      {"glow ends at 6", Ritual{{ritual::Glow{5.0f, 1.0f, 0.5f, 0.5f}}}, nullptr},
      {"glow ends after 6", Ritual{{ritual::Glow{5.0f, 1.0f, 0.5f, 0.6f}}},
       "a ritual must finish within 6 seconds"},
      {"too late beats out of range", Ritual{{ritual::Glow{5.0f, 2.0f, 1.0f, 1.0f}}},
       "a ritual must finish within 6 seconds"},
      {"release 0", Ritual{{ritual::Glow{0.0f, 1.0f, 0.0f, 0.0f}}},
       "a step has an out-of-range value"},
      {"attack 0", Ritual{{ritual::Glow{0.0f, 1.0f, 0.0f, 0.5f}}}, nullptr},
      {"NaN attack", Ritual{{ritual::Glow{0.0f, 1.0f, nan, 0.5f}}},
       "a step has an out-of-range value"},
      {"80 sparkles", Ritual{{ritual::Sparkle{0.0f, 80, 10.0f, 1.0f}}}, nullptr},
      {"81 sparkles", Ritual{{ritual::Sparkle{0.0f, 81, 10.0f, 1.0f}}},
       "a step has an out-of-range value"},
      {"0 sparkles", Ritual{{ritual::Sparkle{0.0f, 0, 10.0f, 1.0f}}}, nullptr},
      {"spread 401", Ritual{{ritual::Sparkle{0.0f, 1, 401.0f, 1.0f}}},
       "a step has an out-of-range value"},
      {"empty sound file", Ritual{{ritual::Sound{0.0f, "", 1.0f}}},
       "a step has an out-of-range value"},
      {"volume 1.1", Ritual{{ritual::Sound{0.0f, "a.wav", 1.1f}}},
       "a step has an out-of-range value"},
      {"spin -30", Ritual{{ritual::Spin{0.0f, -30.0f}}}, nullptr},
      {"spin 30.5", Ritual{{ritual::Spin{0.0f, 30.5f}}}, "a step has an out-of-range value"},
      {"infinite kick", Ritual{{ritual::Impulse{0.0f, inf, 0.0f}}},
       "a step has an out-of-range value"},
      {"kick 4000", Ritual{{ritual::Impulse{0.0f, 4000.0f, -4000.0f}}}, nullptr},
      {"earlier step hides later", Ritual{{ritual::Spin{0.0f, 99.0f}, ritual::Impulse{-1.0f}}},
       "a step has an out-of-range value"},
  };
  for (const Case& c : cases) {
    const auto r = c.ritual.validate();
    if (c.reason == nullptr) {
      EXPECT_TRUE(r) << c.what << ": " << r.error();
    } else {
      // Ends the test when a broken ritual passes, because the next line reads an error that would
      // not exist.
      ASSERT_FALSE(r) << c.what;
      EXPECT_EQ(r.error(), c.reason) << c.what;
    }
  }
}

TEST(RitualTiming, DurationIsTheLatestEndSkippingNaN) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(Ritual{}.duration(), 0.0f);
  // The ends are 2.0, 0.97, 1.06 and NaN. A sound counts as ending when it starts, and the NaN
  // must not replace the maximum.
  const Ritual r{{ritual::Sound{2.0f, "a.wav", 1.0f}, ritual::Glow{0.0f, 1.0f, 0.12f, 0.85f},
                  ritual::Sparkle{0.06f, 16, 18.0f, 1.0f}, ritual::Glow{0.0f, 1.0f, nan, 1.0f}}};
  EXPECT_EQ(r.duration(), 2.0f);
  EXPECT_EQ(ritual::end_time(r.steps[2]), 0.06f + 1.0f);
  EXPECT_EQ(ritual::end_time(r.steps[1]), 0.0f + 0.12f + 0.85f);
}

// The built-in charm's ritual: a hop, a glow, a sparkle burst and a chime.
Ritual lucky_star_ritual() {
  return Ritual{{ritual::Impulse{0.0f, 0.0f, -300.0f}, ritual::Glow{0.0f, 1.0f, 0.12f, 0.85f},
                 ritual::Sparkle{0.06f, 16, 18.0f, 1.0f}, ritual::Sound{0.0f, "chime.wav", 0.6f}}};
}

TEST(RitualRun, BuiltInRitualTimeline) {
  ritual::RitualRun run(lucky_star_ritual());
  const auto first = run.update(0.016f);
  ASSERT_EQ(first.impulses.size(), 1u);
  EXPECT_EQ(first.impulses[0], (swaylet_physics::Vec2{0.0f, -300.0f}));
  ASSERT_EQ(first.sounds.size(), 1u);
  EXPECT_EQ(first.sounds[0], (ritual::SoundCue{"chime.wav", 0.6f}));
  EXPECT_TRUE(first.sparkles.empty());
  // The glow rises linearly through its attack, so 0.016 / 0.12 gives about 0.133 of the peak.
  EXPECT_NEAR(first.glow, 0.133f, 0.001f);

  // Glow level at points of the timeline, stepping from where the run stands.
  struct Point {
    float elapsed;
    float glow;
    bool sparkles;
  };
  // 0.06 is halfway up the attack and 0.12 is the peak. 0.545 lies 0.425 into the 0.85 release,
  // which leaves half the glow, and from 0.97 on there is none. The sparkle belongs only to the
  // frame that reaches 0.06.
  const Point points[] = {
      {0.06f, 0.5f, true},  {0.12f, 1.0f, false}, {0.545f, 0.5f, false},
      {0.97f, 0.0f, false}, {1.0f, 0.0f, false},
  };
  for (const Point& p : points) {
    // update takes a time step, not a position, so the points must ascend: a negative step would
    // leave the run where it is.
    const auto effects = run.update(p.elapsed - run.elapsed());
    EXPECT_NEAR(effects.glow, p.glow, 0.002f) << p.elapsed;
    EXPECT_EQ(effects.sparkles.size(), p.sparkles ? 1u : 0u) << p.elapsed;
    EXPECT_TRUE(effects.impulses.empty()) << p.elapsed;
    if (p.sparkles) {
      EXPECT_EQ(effects.sparkles[0], (ritual::SparkleBurst{16, 18.0f, 1.0f}));
    }
  }
  // The glow is over at 1.0, but the sparkle lasts until 1.06.
  EXPECT_FALSE(run.is_finished());
  // The small extra keeps rounding in the summed time from stopping the run just short of its end.
  run.update(1.06f - run.elapsed() + 0.0001f);
  EXPECT_TRUE(run.is_finished());
  EXPECT_FLOAT_EQ(lucky_star_ritual().duration(), 1.06f);
}

TEST(RitualRun, SpinsAddUpAndTheBrightestGlowWins) {
  // Overlapping steps combine differently by kind: spins of 5 and 4 give 9, but glows of 0.3 and
  // 0.7 give 0.7, not 1.
  const Ritual r{{ritual::Spin{0.5f, 5.0f}, ritual::Spin{0.5f, 4.0f},
                  ritual::Glow{0.0f, 0.3f, 0.0f, 2.0f}, ritual::Glow{0.0f, 0.7f, 0.0f, 2.0f}}};
  ritual::RitualRun run(r);
  const auto start = run.update(0.0f);
  EXPECT_EQ(start.spin, 0.0f);
  EXPECT_FLOAT_EQ(start.glow, 0.7f);  // attack 0 starts at the peak
  // A spin is reported once, in the frame that reaches its start, so the frame after it returns 0.
  EXPECT_EQ(run.update(0.5f).spin, 9.0f);
  EXPECT_EQ(run.update(0.1f).spin, 0.0f);
}

TEST(RitualRun, BadFrameTimesDoNotAdvanceButDueStepsStillFire) {
  for (const float dt :
       {-1.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    // Each bad value needs a fresh run, since the impulse fires once per run and would be gone on
    // the second pass.
    ritual::RitualRun run(lucky_star_ritual());
    const auto effects = run.update(dt);
    EXPECT_EQ(run.elapsed(), 0.0f) << dt;
    EXPECT_EQ(effects.impulses.size(), 1u) << dt;
    EXPECT_FLOAT_EQ(effects.glow, 0.0f) << dt;
  }
  ritual::RitualRun empty(Ritual{});
  EXPECT_TRUE(empty.is_finished());
}

TEST(RitualRun, ANewRunFiresEveryStepAgain) {
  ritual::RitualRun run(lucky_star_ritual());
  run.update(0.5f);
  EXPECT_TRUE(run.update(0.016f).impulses.empty());
  run = ritual::RitualRun(lucky_star_ritual());
  EXPECT_EQ(run.update(0.016f).impulses.size(), 1u);
}

}  // namespace
