/*
 * Decides which features are usable from a fixed table of keys and a shared set of user switches.
 * The table gives each key a default and perhaps a parent, and a feature is on when it and its
 * whole chain of parents are on. New settings replace the stored switches in one step, and queries
 * work out the state from them on each call, so nothing derived needs refreshing.
 */
#include "swaylet_core/features.hpp"

#include <algorithm>

#include "swaylet_core/registry.hpp"

namespace swaylet_core::features {

namespace {

using Switches = std::map<std::string, bool, std::less<>>;

Registry<Switches>& registry() {
  static Registry<Switches> switches;
  return switches;
}

const FeatureKey* find_key(std::string_view key) {
  const auto& keys = table();
  const auto it =
      std::find_if(keys.begin(), keys.end(), [&](const FeatureKey& k) { return k.key == key; });
  return it == keys.end() ? nullptr : &*it;
}

bool is_on(const Switches& switches, std::string_view key) {
  const FeatureKey* entry = find_key(key);
  if (entry == nullptr) {
    // A key missing from the table is not subject to switches and counts as on.
    return true;
  }
  // The table is a forest of shallow trees, so this walk always ends.
  while (true) {
    // An explicit switch beats the default at each level. With nothing stored,
    // "greetings.countdown" and "greetings.festivals" are on by default, but "greetings" is off,
    // so the answer is false.
    const auto own = switches.find(entry->key);
    const bool on = own != switches.end() ? own->second : entry->on_by_default;
    if (!on) {
      return false;
    }
    if (!entry->parent) {
      return true;
    }
    // The result is used without a null check, so a parent named in the table must have its own
    // row there.
    entry = find_key(*entry->parent);
  }
}

}  // namespace

const std::vector<FeatureKey>& table() {
  static const std::vector<FeatureKey> keys = [] {
    std::vector<FeatureKey> k = {
        {"create", true, std::nullopt},
        {"timer", true, std::nullopt},
        {"greetings", false, std::nullopt},
        {"greetings.times", true, "greetings"},
        {"greetings.own", true, "greetings"},
        {"greetings.festivals", true, "greetings"},
        {"greetings.countdown", true, "greetings.festivals"},
        {"buddy", false, std::nullopt},
        {"buddy.break", true, "buddy"},
        {"buddy.eyes", true, "buddy"},
        {"buddy.own", true, "buddy"},
        {"fun", false, std::nullopt},
    };
    for (const std::string_view part :
         {"fun.flames", "fun.meter", "fun.ask", "fun.lucky", "fun.catch", "fun.pays", "fun.rps",
          "fun.dice", "fun.age", "fun.days", "fun.number", "fun.split", "fun.units", "fun.focus"}) {
      k.push_back({part, true, "fun"});
    }
    k.push_back({"scoreboard", false, std::nullopt});
    k.push_back({"scoreboard.neon", true, "scoreboard"});
    k.push_back({"scoreboard.gold", true, "scoreboard"});
    return k;
  }();
  return keys;
}

void set_from(const std::map<std::string, json::Value>& features) {
  Switches next;
  for (const auto& [key, value] : features) {
    // Values that are not booleans and unknown keys are dropped, so a bad setting falls back to
    // the table's default.
    if (value.is_bool() && find_key(key) != nullptr) {
      next.emplace(key, value.as_bool());
    }
  }
  // A key absent from the new settings loses its earlier switch and returns to its default.
  registry().replace(std::move(next));
}

bool usable(std::string_view key) {
  return registry().read([&](const Switches& switches) { return is_on(switches, key); });
}

std::map<std::string, bool> all() {
  return registry().read([](const Switches& switches) {
    std::map<std::string, bool> out;
    for (const FeatureKey& k : table()) {
      out.emplace(std::string(k.key), is_on(switches, k.key));
    }
    return out;
  });
}

std::string_view page_of(std::string_view key) {
  // Without a dot, find gives npos and substr returns the whole key: "fun.dice" gives "fun", and
  // "buddy" stays "buddy".
  return key.substr(0, key.find('.'));
}

json::Value reply() {
  json::Object on;
  for (const auto& [key, state] : all()) {
    on.push_back({key, {}, state});
  }
  return json::Object{{"on", {}, std::move(on)}};
}

}  // namespace swaylet_core::features
