/*
 * Turns a JSON list of timed steps into a ritual, checks it, and plays it back against a clock fed
 * from outside. Reading only settles types, known keys and required keys; validate applies the
 * limits on count, time and size, and the caller has to call it, because neither read nor
 * RitualRun does. A RitualRun then adds up the time passed to update and returns what that moment
 * calls for: one-shot effects once per step, and a glow level worked out afresh on each call.
 * start_time and end_time serve both the checks and the playback.
 */
#include "swaylet_core/ritual.hpp"

#include <algorithm>
#include <cmath>

#include "swaylet_core/json_read.hpp"

namespace swaylet_core::ritual {

namespace {

using json::Error;
using Done = std::expected<void, Error>;
using json::assign;

// The order is part of the contract with read_step, which switches on the position of the matched
// tag: 0 is "impulse" and 4, "sound", is taken by the default branch. A new tag needs its own case
// there, or it would be read as a sound.
constexpr std::string_view kTags[] = {"impulse", "spin", "glow", "sparkle", "sound"};

// No key is required here, unlike in the other step readers, so an impulse with only a "type"
// keeps the values Impulse starts with.
std::expected<Step, Error> read_impulse(const json::Value& body) {
  Impulse step;
  json::ObjectFields fields("struct variant Step::Impulse", {"at", "x", "y"},
                            json::UnknownKeys::refuse);
  auto r = fields.read(body, [&](std::string_view key, const json::Value& v) -> Done {
    // The chain of comparisons is complete because ObjectFields refuses unknown keys, which leaves
    // "y" as the sole key for the last branch. A key added to the list above must also be added
    // here, or it would be written into y.
    float& out = key == "at" ? step.at : key == "x" ? step.x : step.y;
    return assign(out, json::read_f32(v));
  });
  if (!r) {
    return std::unexpected(r.error());
  }
  return step;
}

std::expected<Step, Error> read_spin(const json::Value& body) {
  Spin step;
  json::ObjectFields fields("struct variant Step::Spin", {"at", "speed"},
                            json::UnknownKeys::refuse);
  auto r = fields.read(body, [&](std::string_view key, const json::Value& v) -> Done {
    return assign(key == "at" ? step.at : step.speed, json::read_f32(v));
  });
  // Required keys are checked only after a clean walk, so an error found in a value is reported
  // instead of being overwritten. "at" is left out of the list and may be omitted.
  if (r) {
    r = fields.require({"speed"});
  }
  if (!r) {
    return std::unexpected(r.error());
  }
  return step;
}

std::expected<Step, Error> read_glow(const json::Value& body) {
  Glow step;
  json::ObjectFields fields("struct variant Step::Glow", {"at", "peak", "attack", "release"},
                            json::UnknownKeys::refuse);
  auto r = fields.read(body, [&](std::string_view key, const json::Value& v) -> Done {
    float& out = key == "at"       ? step.at
                 : key == "peak"   ? step.peak
                 : key == "attack" ? step.attack
                                   : step.release;
    return assign(out, json::read_f32(v));
  });
  if (r) {
    r = fields.require({"peak", "attack", "release"});
  }
  if (!r) {
    return std::unexpected(r.error());
  }
  return step;
}

std::expected<Step, Error> read_sparkle(const json::Value& body) {
  Sparkle step;
  json::ObjectFields fields("struct variant Step::Sparkle", {"at", "count", "spread", "duration"},
                            json::UnknownKeys::refuse);
  auto r = fields.read(body, [&](std::string_view key, const json::Value& v) -> Done {
    // The count is a whole number and goes through read_u32; the other three members are floats
    // and share the return below.
    if (key == "count") {
      return assign(step.count, json::read_u32(v));
    }
    return assign(key == "at"       ? step.at
                  : key == "spread" ? step.spread
                                    : step.duration,
                  json::read_f32(v));
  });
  if (r) {
    r = fields.require({"count", "spread", "duration"});
  }
  if (!r) {
    return std::unexpected(r.error());
  }
  return step;
}

std::expected<Step, Error> read_sound(const json::Value& body) {
  Sound step;
  json::ObjectFields fields("struct variant Step::Sound", {"at", "file", "volume"},
                            json::UnknownKeys::refuse);
  auto r = fields.read(body, [&](std::string_view key, const json::Value& v) -> Done {
    if (key == "file") {
      return assign(step.file, json::read_string(v));
    }
    return assign(key == "at" ? step.at : step.volume, json::read_f32(v));
  });
  if (r) {
    r = fields.require({"file"});
  }
  if (!r) {
    return std::unexpected(r.error());
  }
  return step;
}

std::expected<Step, Error> read_step(const json::Value& value) {
  auto tagged = json::read_tagged(value, "internally tagged enum Step", "type", kTags);
  if (!tagged) {
    return std::unexpected(tagged.error());
  }
  switch (tagged->variant) {
    case 0:
      return read_impulse(tagged->body);
    case 1:
      return read_spin(tagged->body);
    case 2:
      return read_glow(tagged->body);
    case 3:
      return read_sparkle(tagged->body);
    default:
      return read_sound(tagged->body);
  }
}

// Writes the same key names that the readers above accept, with the tag under "type", so a written
// step can be read back. Since those readers refuse unknown keys, a key added here must be added
// there too.
json::Value step_value(const Step& step) {
  struct Writer {
    json::Object operator()(const Impulse& s) const {
      return {{"type", {}, "impulse"}, {"at", {}, s.at}, {"x", {}, s.x}, {"y", {}, s.y}};
    }
    json::Object operator()(const Spin& s) const {
      return {{"type", {}, "spin"}, {"at", {}, s.at}, {"speed", {}, s.speed}};
    }
    json::Object operator()(const Glow& s) const {
      return {{"type", {}, "glow"},
              {"at", {}, s.at},
              {"peak", {}, s.peak},
              {"attack", {}, s.attack},
              {"release", {}, s.release}};
    }
    json::Object operator()(const Sparkle& s) const {
      return {{"type", {}, "sparkle"},
              {"at", {}, s.at},
              {"count", {}, s.count},
              {"spread", {}, s.spread},
              {"duration", {}, s.duration}};
    }
    json::Object operator()(const Sound& s) const {
      return {
          {"type", {}, "sound"}, {"at", {}, s.at}, {"file", {}, s.file}, {"volume", {}, s.volume}};
    }
  };
  return json::Value(std::visit(Writer{}, step));
}

// Both ends are included. A NaN fails the comparisons and so counts as outside.
bool within(float value, float low, float high) {
  return value >= low && value <= high;
}

// Checks only what is particular to each kind; validate has tested the start and end times before
// it gets here. The comparisons are written so that NaN makes them false, which is how a NaN
// attack, release or duration is turned down. Attack may be zero, for a glow that starts at its
// peak, but release and duration must be above zero.
bool in_range(const Step& step) {
  struct Check {
    bool operator()(const Impulse& s) const {
      return std::isfinite(s.x) && std::isfinite(s.y) && std::fabs(s.x) <= 4000.0f &&
             std::fabs(s.y) <= 4000.0f;
    }
    bool operator()(const Spin& s) const {
      return std::isfinite(s.speed) && std::fabs(s.speed) <= 30.0f;
    }
    bool operator()(const Glow& s) const {
      return within(s.peak, 0.0f, 1.0f) && s.attack >= 0.0f && s.release > 0.0f;
    }
    bool operator()(const Sparkle& s) const {
      return s.count <= 80 && within(s.spread, 0.0f, 400.0f) && s.duration > 0.0f;
    }
    bool operator()(const Sound& s) const {
      return !s.file.empty() && within(s.volume, 0.0f, 1.0f);
    }
  };
  return std::visit(Check{}, step);
}

}  // namespace

float start_time(const Step& step) {
  return std::visit([](const auto& s) { return s.at; }, step);
}

// Only a glow and a sparkle last; the other kinds end the moment they start. A glow at 1 with
// attack 0.5 and release 2 ends at 3.5.
float end_time(const Step& step) {
  if (const auto* glow = std::get_if<Glow>(&step)) {
    return glow->at + glow->attack + glow->release;
  }
  if (const auto* sparkle = std::get_if<Sparkle>(&step)) {
    return sparkle->at + sparkle->duration;
  }
  return start_time(step);
}

// Stops at the first bad element and returns its error, so a caller never receives a partly read
// list. An empty array is accepted here and refused later by validate.
std::expected<std::vector<Step>, json::Error> steps_from_value(const json::Value& array) {
  if (!array.is_array()) {
    return std::unexpected(json::invalid_type(array, "a sequence"));
  }
  std::vector<Step> steps;
  steps.reserve(array.as_array().size());
  for (const json::Value& element : array.as_array()) {
    auto step = read_step(element);
    if (!step) {
      return std::unexpected(std::move(step.error()));
    }
    steps.push_back(std::move(*step));
  }
  return steps;
}

std::expected<Ritual, json::Error> Ritual::read(const json::Value& value) {
  Ritual ritual;
  json::ObjectFields fields("struct Ritual", {"steps"}, json::UnknownKeys::refuse);
  auto r = fields.read(value, [&](std::string_view, const json::Value& v) -> Done {
    return assign(ritual.steps, steps_from_value(v));
  });
  if (r) {
    r = fields.require({"steps"});
  }
  if (!r) {
    return std::unexpected(r.error());
  }
  return ritual;
}

json::Value Ritual::to_value() const {
  json::Array steps_out;
  steps_out.reserve(steps.size());
  for (const Step& step : steps) {
    steps_out.push_back(step_value(step));
  }
  return json::Object{{"steps", {}, std::move(steps_out)}};
}

// Reports the first rule broken, taking the steps in order and testing start, end and then values.
// The end limit is inclusive: a sparkle at 5 lasting 1 ends at 6 and passes. The messages are
// string literals, so the returned view stays valid.
std::expected<void, std::string_view> Ritual::validate() const {
  if (steps.empty()) {
    return std::unexpected("no steps");
  }
  if (steps.size() > 24) {
    return std::unexpected("too many steps");
  }
  for (const Step& step : steps) {
    const float at = start_time(step);
    if (!std::isfinite(at) || at < 0.0f) {
      return std::unexpected("step times must be >= 0");
    }
    // A NaN end time (from a NaN attack, say) is left to the range test.
    if (end_time(step) > 6.0f) {
      return std::unexpected("a ritual must finish within 6 seconds");
    }
    if (!in_range(step)) {
      return std::unexpected("a step has an out-of-range value");
    }
  }
  return {};
}

// The latest end of any step, not the sum of them, since steps may overlap. NaN ends are passed
// over, and a ritual without steps gives 0.
float Ritual::duration() const {
  float longest = 0.0f;
  for (const Step& step : steps) {
    const float end = end_time(step);
    if (!std::isnan(end)) {
      longest = std::max(longest, end);
    }
  }
  return longest;
}

// fired_ holds one flag per step at the same index as steps_, so the two must keep equal length
// and order for the whole run.
RitualRun::RitualRun(const Ritual& ritual)
    : steps_(ritual.steps), fired_(ritual.steps.size(), false), duration_(ritual.duration()) {}

RitualEffects RitualRun::update(float dt) {
  // A negative, NaN or infinite dt counts as zero. Time therefore never runs backwards, and one
  // bad frame cannot spoil elapsed_ for the rest of the run.
  elapsed_ += std::isfinite(dt) ? std::max(dt, 0.0f) : 0.0f;
  RitualEffects effects;
  constexpr float kTiny = 1.1920929e-7f;
  for (std::size_t i = 0; i < steps_.size(); ++i) {
    const Step& step = steps_[i];
    const float at = start_time(step);
    // The flag makes each step fire once, however late the call comes: after a jump from 0.1 to
    // 2.0, every step in between fires in this one update. Glows are flagged as well, though they
    // add nothing here, because is_finished waits for all flags.
    if (elapsed_ >= at && !fired_[i]) {
      fired_[i] = true;
      if (const auto* impulse = std::get_if<Impulse>(&step)) {
        effects.impulses.push_back({impulse->x, impulse->y});
      } else if (const auto* spin = std::get_if<Spin>(&step)) {
        // Spins that fall due in the same update add up, so opposite speeds can cancel out.
        effects.spin += spin->speed;
      } else if (const auto* sparkle = std::get_if<Sparkle>(&step)) {
        effects.sparkles.push_back({sparkle->count, sparkle->spread, sparkle->duration});
      } else if (const auto* sound = std::get_if<Sound>(&step)) {
        effects.sounds.push_back({sound->file, sound->volume});
      }
    }
    // A glow is computed from elapsed time on each call, not once on firing. With peak 0.8, attack
    // 0.5 and release 2, the level is 0.4 at d = 0.25 while rising, 0.8 at d = 0.5, 0.4 again at d
    // = 1.5 while fading, and 0 from d = 2.5 on.
    if (const auto* glow = std::get_if<Glow>(&step)) {
      const float d = elapsed_ - glow->at;
      float level = 0.0f;
      if (d < 0.0f) {
        level = 0.0f;
      } else if (d < glow->attack) {
        level = glow->peak * d / std::max(glow->attack, kTiny);
      } else if (d < glow->attack + glow->release) {
        level = glow->peak * (1.0f - (d - glow->attack) / std::max(glow->release, kTiny));
      }
      // Overlapping glows do not add up; the brightest one wins. NaN is dropped first because
      // clamp cannot bring it into range.
      if (!std::isnan(level)) {
        effects.glow = std::max(effects.glow, std::clamp(level, 0.0f, 1.0f));
      }
    }
  }
  return effects;
}

// Both tests matter: a glow sets its flag when it starts, so the flags alone would end the run
// before the fade is over. With no steps, the flag test holds at once.
bool RitualRun::is_finished() const {
  return elapsed_ >= duration_ &&
         std::all_of(fired_.begin(), fired_.end(), [](bool f) { return f; });
}

}  // namespace swaylet_core::ritual
