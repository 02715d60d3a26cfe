/*
 * Checks which features are on after a catalogue's switches are applied over the built-in
 * defaults. The switches live in state shared by the whole process: set_from() replaces it, and
 * all(), usable() and reply() read it. Each test that reads this state therefore calls set_from()
 * first and relies on nothing left by another test.
 */
#include "swaylet_core/features.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

namespace features = swaylet_core::features;
namespace json = swaylet_core::json;

using Switches = std::map<std::string, json::Value>;

// The keys that are on, in byte order.
std::string on_keys() {
  std::string out;
  for (const auto& [key, on] : features::all()) {
    if (on)
      out += key + " ";
  }
  return out;
}

TEST(Features, CatalogueSwitchesCombineWithTheirParents) {
  struct Case {
    const char* name;
    Switches switches;
    const char* on;
  };
  // This string must outlive `cases`, which keeps only the pointer from c_str().
  const std::string fun_all_but_dice =
      "create fun fun.age fun.ask fun.catch fun.days fun.flames fun.focus fun.lucky fun.meter "
      "fun.number fun.pays fun.rps fun.split fun.units timer ";
  // With no switches, only `create` and `timer` are on. A part needs its parent on as well:
  // `greetings.countdown` is set to true but stays off once `greetings.festivals` is off, though
  // its key names only `greetings`. Values that aren't booleans, even the string "true", leave the
  // default in place.
  const Case cases[] = {
      {"no catalogue", {}, "create timer "},
      {"greetings on",
       {{"greetings", true}},
       "create greetings greetings.countdown greetings.festivals greetings.own greetings.times "
       "timer "},
      {"festivals off hides the countdown",
       {{"greetings", true}, {"greetings.festivals", false}, {"greetings.countdown", true}},
       "create greetings greetings.own greetings.times timer "},
      {"a part without its page",
       {{"buddy.own", true}, {"scoreboard.neon", true}},
       "create timer "},
      {"fun without dice", {{"fun", true}, {"fun.dice", false}}, fun_all_but_dice.c_str()},
      {"pages switched off", {{"create", false}, {"timer", false}}, ""},
      {"not booleans",
       {{"scoreboard", "yes"}, {"buddy", 1}, {"fun", json::Value()}, {"greetings", "true"}},
       "create timer "},
      {"not table keys",
       {{"Scoreboard", true}, {"gallery", false}, {"buddy.health", true}},
       "create timer "},
      {"scoreboard with one design off",
       {{"scoreboard", true}, {"scoreboard.gold", false}},
       "create scoreboard scoreboard.neon timer "},
  };
  for (const Case& c : cases) {
    // Rows run without a reset between them, so a switch left over from one row would show up in
    // the next.
    features::set_from(c.switches);
    EXPECT_EQ(on_keys(), c.on) << c.name;
  }
}

TEST(Features, KeysOutsideTheTableAreAlwaysOn) {
  features::set_from({{"gallery", false}, {"packs", false}});
  for (const char* key : {"gallery", "packs", "buddy.health.water", ""}) {
    EXPECT_TRUE(features::usable(key)) << key;
  }
  // Both are table keys that this catalogue doesn't mention, so they keep their default of off.
  EXPECT_FALSE(features::usable("buddy"));
  EXPECT_FALSE(features::usable("fun.dice"));
}

TEST(Features, ALaterCatalogueWithoutSwitchesRestoresDefaults) {
  features::set_from({{"buddy", true}, {"create", false}});
  EXPECT_TRUE(features::usable("buddy.eyes"));
  // An empty catalogue clears earlier switches instead of merging with them.
  features::set_from({});
  EXPECT_FALSE(features::usable("buddy.eyes"));
  EXPECT_TRUE(features::usable("create"));
}

TEST(Features, ReplyHoldsEveryTableKeyInByteOrder) {
  features::set_from({{"fun", true}});
  const std::string written = json::write_compact(features::reply());
  EXPECT_TRUE(written.starts_with(
      R"({"on":{"buddy":false,"buddy.break":false,"buddy.eyes":false,"buddy.own":false,)"
      R"("create":true,"fun":true,"fun.age":true,)"))
      << written;
  EXPECT_TRUE(written.ends_with(R"("scoreboard.neon":false,"timer":true}})")) << written;
  EXPECT_EQ(features::reply().find("on")->as_object().size(), 29u);
  EXPECT_EQ(features::table().size(), 29u);
}

TEST(Features, PageOfAKey) {
  EXPECT_EQ(features::page_of("greetings.countdown"), "greetings");
  EXPECT_EQ(features::page_of("fun"), "fun");
  // The cut is at the first dot, not the last, which would give `a.b`.
  EXPECT_EQ(features::page_of("a.b.c"), "a");
}

}  // namespace
