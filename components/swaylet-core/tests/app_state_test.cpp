/*
 * Checks that a saved state and its JSON text match in both directions, by feeding
 * app_state::write into app_state::read and the reverse. Fixed cases pin the default text, a
 * richly filled state, the defaults for absent keys and the messages for refused input. StateTexts
 * then mutates the default file at random, and the last test sends whatever the reader accepts
 * through another write and read. A field that the writer emits at its default must also appear in
 * kDefaultFile, byte for byte.
 */
#include "swaylet_core/app_state.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace std::literals;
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

// Sets members to values that differ from the default file. A field that the writer or reader
// forgot would come back as its default, and the round trip would notice that only if the field
// held something else.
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
  // Rotation is optional and null by default, so it needs a value before its members can be set.
  // Members left alone keep their defaults, such as "every": "1h" in the text expected below.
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
  // The raw string has no newline after its last brace, so the writer must not end the file with
  // one.
  EXPECT_EQ(app_state::write(AppState{}), kDefaultFile);
  const auto back = app_state::read(kDefaultFile);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, AppState{});
}

TEST(AppState, EveryFieldSurvivesAWriteAndARead) {
  const AppState s = populated();
  const std::string text = app_state::write(s);
  const auto back = app_state::read(text);
  // error() may be called only on a failed result. The streamed part of an ASSERT runs on failure
  // only, so a success does not reach it.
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
  // As a float, 0.35 is really 0.34999999..., and widening it to double before printing would show
  // those digits. The writer has to use short digits that still read back as the same float.
  EXPECT_NE(text.find("\"volume\": 0.35,"), std::string::npos);
  EXPECT_NE(text.find("\"install_reported_day\": 20439,"), std::string::npos);
}

TEST(AppState, OlderAndPartialFilesReadWithDefaults) {
  struct Case {
    const char* name;
    const char* text;
    AppState expected;
  };
  // Each expected state starts from the defaults and changes just what its text names, so the
  // comparison also proves that the rest kept its default.
  AppState volume;
  volume.preferences.volume = 0.5f;
  AppState legacy;
  legacy.size = "medium";
  legacy.charm = "lucky-star";
  AppState placed;
  // A placement may come without its display, but not without xFraction: the malformed cases below
  // refuse {"display": "a"} for lack of it.
  placed.placement.x_fraction = 0.25f;
  AppState timer_off;
  AppState timer_defaults;
  // An empty object differs from null: it gives the optional a value with default members, while
  // null leaves it without one. A reader that treated both alike would lose the timer.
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

// Unknown keys are accepted but have no place in AppState, so a read followed by a write drops
// them, at the top level and inside a record.
TEST(AppState, UnknownKeysDisappearOnTheNextWrite) {
  const auto s = app_state::read(R"({"future": 1, "preferences": {"tint": "red"}})");
  ASSERT_TRUE(s);
  EXPECT_EQ(app_state::write(*s), kDefaultFile);
}

TEST(AppState, AnythingMalformedFailsTheWholeFile) {
  // The texts are string_views because the last one holds a NUL in the middle. As a C string it
  // would end after {"charm": "a"}, which is valid, and the case would test nothing. Messages are
  // searched for as parts, so a case may give just the end, such as "expected f32".
  const std::pair<std::string_view, const char*> cases[] = {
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
      // Values the writer could never give back: infinity would be written
      // as null, a lone surrogate as bytes that are no UTF-8.
      {R"({"placement": {"xFraction": 1e39}})", "invalid value: floating point `1e39`"},
      {R"({"preferences": {"volume": -1e300}})", "expected f32"},
      {R"({"favorites": ["\udc00"]})", "lone surrogate in hex escape"},
      {R"({"charm": "a\ud83c"})", "lone leading surrogate in hex escape"},
      {"{\"charm\": \"a\"}\0{\"x\": 1}"sv, "NUL byte in the text"},
  };
  for (const auto& [text, message] : cases) {
    const auto s = app_state::read(text);
    ASSERT_FALSE(s) << text;
    EXPECT_NE(s.error().message.find(message), std::string::npos)
        << text << " gave " << s.error().to_string();
  }
}

// Texts near the state file's own: the default file with leaves replaced by
// values from the edges of what JSON and the fields can hold, keys dropped,
// repeated or unknown. Whatever of it the reader takes must survive a write
// and a read unchanged, or a saved state would be refused at the next start.
class StateTexts {
 public:
  // Takes the shape of the texts from the writer, so a newly written field joins them without a
  // change here. default_ must be filled before the two counts, which walk it.
  explicit StateTexts(std::uint32_t seed) : random_(seed) {
    default_ = *json::parse(app_state::write(AppState{}));
    leaves_ = count(default_, [](const json::Value& v) { return !v.is_object() && !v.is_array(); });
    // Four lists are empty in the default file: favorites, newsRead, newsNotified and own. Empty
    // objects are not counted, since emit() does not fill them the way it fills lists.
    empty_lists_ =
        count(default_, [](const json::Value& v) { return v.is_array() && v.as_array().empty(); });
  }

  // Builds text and not a json::Value, because repeated keys, unusual number spellings and broken
  // escapes have to reach the parser as they are. Each call continues with the same generator, so
  // the next text takes fresh draws.
  std::string next() {
    std::string out;
    emit(default_, 0, out);
    return out;
  }

 private:
  // Tests the value itself and then its children, containers included, so a predicate that wants
  // scalars must rule out objects and arrays.
  template <typename Counts>
  static std::size_t count(const json::Value& value, Counts counts) {
    std::size_t n = counts(value) ? 1 : 0;
    if (value.is_object()) {
      for (const json::Member& m : value.as_object())
        n += count(m.value, counts);
    } else if (value.is_array()) {
      for (const json::Value& item : value.as_array())
        n += count(item, counts);
    }
    return n;
  }
  // About `n` of `of` a text, however many fields the file has, so that
  // enough texts still read as the state grows.
  bool about(std::size_t n, std::size_t of) {
    // Draws from 1 to `of` and succeeds up to `n`. With 80 leaves and n = 2, each leaf changes
    // with a chance of 2 in 80, which makes two changes a text on average; a fixed percentage
    // would bring more changes with each new field. The max keeps the range valid when `of` is 0.
    return std::uniform_int_distribution<std::size_t>(1, std::max<std::size_t>(of, 1))(random_) <=
           n;
  }
  bool chance(int percent) { return per_mille(percent * 10); }
  bool per_mille(int n) { return std::uniform_int_distribution<int>(0, 999)(random_) < n; }
  template <std::size_t N>
  std::string_view pick(const std::string_view (&pool)[N]) {
    return pool[std::uniform_int_distribution<std::size_t>(0, N - 1)(random_)];
  }

  // Kept as text because the spelling matters: 1E2 and -0 must reach the parser as written.
  // Several entries sit on the two sides of a limit: 3.4028234e38 fits a float while 3.4028236e38
  // rounds to infinity, and 65535 and 65536 straddle 16 bits.
  std::string_view number() {
    static constexpr std::string_view pool[] = {"0",
                                                "-0",
                                                "1",
                                                "-1",
                                                "0.5",
                                                "1e39",
                                                "-1e39",
                                                "3.4028234e38",
                                                "3.4028236e38",
                                                "1e-46",
                                                "1e-400",
                                                "1.7976931348623157e308",
                                                "2.5",
                                                "1E2",
                                                "0.1",
                                                "255",
                                                "256",
                                                "65535",
                                                "65536",
                                                "4294967295",
                                                "4294967296",
                                                "18446744073709551615",
                                                "18446744073709551616",
                                                "-9223372036854775808",
                                                "123456789.123456789",
                                                "1.4",
                                                "2.6"};
    return pick(pool);
  }
  // Entries are complete JSON strings, quotes included, and go into the text without further
  // escaping. Some are malformed on purpose: a low surrogate without its partner, or the bytes ED
  // A0 80, which encode a surrogate and are not valid UTF-8.
  std::string_view string() {
    static constexpr std::string_view pool[] = {R"("")",
                                                R"("lucky-star")",
                                                R"("a\u0000b")",
                                                R"("\ud83c\udf40")",
                                                R"("\udc00")",
                                                R"("\ud800x")",
                                                R"("caf\u00e9")",
                                                R"("\"\\\/\b\f\n\r\t")",
                                                "\"\xF0\x9F\x8D\x80\"",
                                                "\"\xED\xA0\x80\"",
                                                R"("system")",
                                                R"("reduced")",
                                                R"("full")",
                                                R"("small")",
                                                R"("extra-large")",
                                                R"("CommandOrControl+Alt+S")",
                                                R"("\u007f\u0080\uffff")"};
    return pick(pool);
  }
  // Of six equally likely draws, null and booleans take one each, numbers and strings two each; 4
  // and 5 reach the default branch.
  void scalar(std::string& out) {
    switch (std::uniform_int_distribution<int>(0, 5)(random_)) {
      case 0:
        out += "null";
        break;
      case 1:
        out += chance(50) ? "true" : "false";
        break;
      case 2:
      case 3:
        out += number();
        break;
      default:
        out += string();
    }
  }
  // Decides for each leaf by itself, so a text may have no changed leaf or several. An unchanged
  // leaf is written as it stood.
  void leaf(const json::Value& value, std::string& out) {
    if (!about(2, leaves_)) {
      out += json::write_compact(value);
      return;
    }
    // Mostly a value of the same kind, so that many texts still read.
    if (value.is_number() && chance(80)) {
      out += number();
    } else if (value.is_string() && chance(80)) {
      out += string();
    } else if (value.is_bool() && chance(80)) {
      out += value.as_bool() ? "false" : "true";
    } else {
      scalar(out);
    }
  }
  // Recurses through the value and makes the random changes on the way. depth is 0 for the whole
  // file and matters only when an empty list is filled.
  void emit(const json::Value& value, int depth, std::string& out) {
    if (value.is_object()) {
      out += '{';
      bool first = true;
      // Writes the comma before each member but the first. A dropped key has to be skipped before
      // this call, or it would leave an empty place between commas.
      auto member = [&](std::string_view key, const json::Value& inner) {
        out += first ? "" : ",";
        first = false;
        out += json::quote(key);
        out += ':';
        emit(inner, depth + 1, out);
      };
      for (const json::Member& m : value.as_object()) {
        // An absent key often just falls back to its default, while a repeated field refuses the
        // file, so drops come at 30 in a thousand and repeats at 2.
        if (chance(3))
          continue;
        member(m.key, m.value);
        // The second copy is emitted afresh, so its value may differ from the first.
        if (per_mille(2))
          member(m.key, m.value);
      }
      if (chance(5))
        member("unknown", json::Value(json::Array{1.5, "x", nullptr}));
      out += '}';
    } else if (value.is_array()) {
      out += '[';
      // With four empty lists, each is filled with a chance of 1 in 4, about one list a text. A
      // list with items keeps its length, and the recursion may change the items.
      const std::size_t count = value.as_array().empty() && about(1, empty_lists_)
                                    ? std::uniform_int_distribution<std::size_t>(1, 3)(random_)
                                    : value.as_array().size();
      for (std::size_t i = 0; i < count; ++i) {
        out += i ? "," : "";
        if (i < value.as_array().size()) {
          emit(value.as_array()[i], depth + 1, out);
        } else {
          // A list directly in the file, such as favorites, is emitted at depth 1 and gets
          // strings. Lists inside a record, such as newsRead, are deeper and get numbers.
          out += depth <= 1 ? string() : number();
        }
      }
      out += ']';
    } else if (value.is_null() && chance(10)) {
      // An optional field: a value of its own kind, or any other.
      out += chance(50) ? string() : number();
    } else {
      leaf(value, out);
    }
  }

  // Every random decision draws from this one generator, so an added draw shifts all that follows.
  // A seed repeats its texts with the same standard library; another library's distributions may
  // turn it into different ones.
  std::mt19937 random_;
  json::Value default_;
  std::size_t leaves_ = 1;
  std::size_t empty_lists_ = 1;
};

TEST(AppState, WhateverTheReaderTakesIsWrittenSoThatItReadsBackEqual) {
  StateTexts texts(20240611);
  int accepted = 0;
  for (int i = 0; i < 8000; ++i) {
    const std::string text = texts.next();
    const auto first = app_state::read(text);
    if (!first)
      continue;
    ++accepted;
    const std::string written = app_state::write(*first);
    const auto again = app_state::read(written);
    ASSERT_TRUE(again) << text << "\nwas written as\n"
                       << written << "\nwhich reads as " << again.error().to_string();
    EXPECT_EQ(*again, *first) << text;
    // Catches what comparing states can miss, such as -0, which equals 0 as a float but is spelled
    // differently.
    EXPECT_EQ(app_state::write(*again), written) << text;
  }
  // The texts must reach the writer often enough to mean something.
  EXPECT_GT(accepted, 150);
}

}  // namespace
