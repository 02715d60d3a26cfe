#include "swaylet_core/app_state.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace json = swaylet_core::json;
namespace app_state = swaylet_core::app_state;
using app_state::AppState;

// What a first start writes, byte for byte.
constexpr std::string_view kDefaultFile = R"({
  "charm": null,
  "size": null,
  "emoji": null,
  "placement": {
    "display": null,
    "displayName": null,
    "displaySize": null,
    "xFraction": 0.0
  },
  "preferences": {
    "breeze": 1.0,
    "mouseAir": true,
    "motion": "system",
    "muted": false,
    "volume": 0.8,
    "shortcuts": {
      "toggleCharm": "CommandOrControl+Alt+H",
      "performRitual": "CommandOrControl+Alt+R",
      "nextCharm": "CommandOrControl+Alt+Right",
      "previousCharm": "CommandOrControl+Alt+Left",
      "addReminder": "CommandOrControl+Alt+B",
      "clockAlarm": "CommandOrControl+Alt+T"
    },
    "launchAtLogin": true,
    "autoUpdate": true,
    "newCharmAlerts": true,
    "shareInstallInfo": true,
    "language": "system",
    "sizeScale": 1.4,
    "cordScale": 0.5,
    "opacity": 1.0,
    "alwaysOnTop": true,
    "hideInFullScreen": true,
    "hideFromCapture": true,
    "stepAside": true,
    "stepAsideTipShown": false,
    "bannerCloses": {},
    "newsRead": [],
    "newsNotified": [],
    "newsNotifiedDay": 0,
    "luckyDay": 0,
    "clockChime": true,
    "clockAlarmOn": false,
    "clockAlarmAt": "07:00",
    "clockTipShown": false
  },
  "install_id": null,
  "install_reported_day": null,
  "favorites": [],
  "seen_version": null,
  "announced_version": null,
  "rotation": null,
  "greetings": {
    "on": true,
    "times": [
      {
        "at": "09:00",
        "on": true,
        "text": ""
      },
      {
        "at": "13:30",
        "on": true,
        "text": ""
      },
      {
        "at": "17:30",
        "on": true,
        "text": ""
      }
    ],
    "shown": {},
    "lastLine": 0,
    "festivals": true,
    "festivalCountry": "",
    "festivalDays": 14,
    "festivalTag": true,
    "festivalShown": 0
  },
  "buddy": {
    "on": false,
    "charm": null,
    "name": "",
    "size": "medium",
    "water": {
      "on": true,
      "every": 60
    },
    "stretch": {
      "on": false,
      "every": 45
    },
    "eyes": {
      "on": false,
      "every": 20
    },
    "own": [],
    "start": "09:00",
    "end": "18:00",
    "weekdaysOnly": true,
    "last": {},
    "snoozed": {},
    "pausedUntil": 0,
    "welcomed": false,
    "log": {
      "day": 0,
      "water": 0,
      "done": 0,
      "streak": 0,
      "streakDay": 0
    }
  },
  "scoreboard": {
    "matchId": null,
    "design": "classic",
    "place": "right"
  }
})";

AppState populated() {
  AppState s;
  s.charm = "lucky-star";
  s.size = "large";
  s.emoji = "🍀";
  s.placement = {.display = "x11-DP-1",
                 .display_name = "DELL U2720Q",
                 .display_size = std::pair{3840u, 2160u},
                 .x_fraction = 0.3f};
  s.preferences.volume = 0.35f;
  s.preferences.banner_closes = {{"spring", 2}};
  s.install_id = "3f2b8c1e-9a4d-4e6f-8b21-0c5d7e9fa123";
  s.install_reported_day = 20439;
  s.favorites = {"lucky-star", "own-cat"};
  s.seen_version = "0.1.0";
  s.announced_version = "0.1.0";
  s.rotation.emplace();
  s.rotation->source = swaylet_core::rotation::RotationSource::favorites;
  s.rotation->last_change = 1'765'000'000;
  s.rotation->times = {{"lucky-star", "08:00"}};
  s.greetings.on = false;
  s.greetings.shown = {{"09:00", 20439}};
  s.greetings.festival_shown = -2;
  s.buddy.settings.on = true;
  s.buddy.settings.own = {{.at = "10:00", .text = "stand up"}};
  s.buddy.last = {{"own0", 29'430'000}};
  s.scoreboard = {.match_id = "m42", .design = "neon", .place = "left"};
  return s;
}

TEST(AppState, DefaultFileIsWrittenByteForByte) {
  EXPECT_EQ(app_state::write(AppState{}), kDefaultFile);
  const auto back = app_state::read(kDefaultFile);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, AppState{});
}

TEST(AppState, EveryFieldSurvivesAWriteAndARead) {
  const AppState s = populated();
  const std::string text = app_state::write(s);
  const auto back = app_state::read(text);
  ASSERT_TRUE(back) << back.error().to_string();
  EXPECT_EQ(*back, s);
  EXPECT_EQ(app_state::write(*back), text);
  // Nested records keep the file's indentation and the keys' order.
  EXPECT_NE(text.find(R"(  "rotation": {
    "source": "favorites",
    "pack": "",
    "every": "1h",
    "shuffle": false,
    "paused": false,
    "lastChange": 1765000000,
    "times": [
      {
        "charm": "lucky-star",
        "at": "08:00"
      }
    ]
  },
)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\"volume\": 0.35,"), std::string::npos);
  EXPECT_NE(text.find("\"install_reported_day\": 20439,"), std::string::npos);
}

TEST(AppState, OlderAndPartialFilesReadWithDefaults) {
  struct Case {
    const char* name;
    const char* text;
    AppState expected;
  };
  AppState volume;
  volume.preferences.volume = 0.5f;
  AppState legacy;
  legacy.size = "medium";
  legacy.charm = "lucky-star";
  AppState placed;
  placed.placement.x_fraction = 0.25f;
  AppState timer_off;
  AppState timer_defaults;
  timer_defaults.rotation.emplace();
  const Case cases[] = {
      {"empty object", "{}", AppState{}},
      {"only a volume", R"({"preferences": {"volume": 0.5}})", volume},
      {"older file with size only", R"({"charm": "lucky-star", "size": "medium"})", legacy},
      {"null charm", R"({"charm": null})", AppState{}},
      {"placement with xFraction only", R"({"placement": {"xFraction": 0.25}})", placed},
      {"timer off", R"({"rotation": null})", timer_off},
      {"timer with no keys", R"({"rotation": {}})", timer_defaults},
      {"greetings as an empty object", R"({"greetings": {}})", AppState{}},
      {"unknown keys here and inside preferences",
       R"({"future": {"a": [1]}, "preferences": {"tint": "red"}})", AppState{}},
      {"white space around", " \n\t{}\r\n ", AppState{}},
  };
  for (const Case& c : cases) {
    const auto s = app_state::read(c.text);
    ASSERT_TRUE(s) << c.name << ": " << s.error().to_string();
    EXPECT_EQ(*s, c.expected) << c.name;
  }
}

TEST(AppState, UnknownKeysDisappearOnTheNextWrite) {
  const auto s = app_state::read(R"({"future": 1, "preferences": {"tint": "red"}})");
  ASSERT_TRUE(s);
  EXPECT_EQ(app_state::write(*s), kDefaultFile);
}

TEST(AppState, AnythingMalformedFailsTheWholeFile) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "EOF while parsing a value"},
      {"[1]", "invalid type: sequence, expected struct AppState"},
      {"{} {}", "trailing characters"},
      {R"({"charm": 5})", "invalid type: integer `5`, expected a string"},
      {R"({"favorites": ["a"], "charm": "x", "charm": "y"})", "duplicate field `charm`"},
      {R"({"preferences": {"motion": "calm"}})", "unknown variant `calm`"},
      {R"({"placement": {"display": "a"}})", "missing field `xFraction`"},
      {R"({"favorites": "lucky-star"})",
       "invalid type: string \"lucky-star\", expected a sequence"},
      {R"({"install_reported_day": -1})", "invalid value: integer `-1`, expected u64"},
      {R"({"rotation": "1h"})", "invalid type: string \"1h\", expected struct Rotation"},
      {R"({"rotation": {"source": "favorites", "every": "weekly"}})", "unknown variant `weekly`"},
      {R"({"rotation": {"times": [{"at": "08:00"}]}})", "missing field `charm`"},
      {R"({"greetings": null})", "invalid type: null, expected struct Greetings"},
      {R"({"greetings": {"times": [{"on": true}]}})", "missing field `at`"},
      {R"({"buddy": []})", "invalid type: sequence, expected struct Buddy"},
      {R"({"scoreboard": {"design": 3}})", "invalid type: integer `3`, expected a string"},
      {R"({"scoreboard": {"place": "left", "place": "right"}})", "duplicate field `place`"},
  };
  for (const auto& [text, message] : cases) {
    const auto s = app_state::read(text);
    ASSERT_FALSE(s) << text;
    EXPECT_NE(s.error().message.find(message), std::string::npos)
        << text << " gave " << s.error().to_string();
  }
}

}  // namespace
