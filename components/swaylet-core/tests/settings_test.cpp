/*
 * Checks the path of user preferences from JSON text to usable values and back. Reading and
 * sanitizing are separate steps: read_preferences fills in missing keys and fails on a value of
 * the wrong type, while sanitized() repairs values that have the right type but are out of range
 * or badly written. A successful read may therefore still need sanitizing. Further tests cover
 * times of day, colliding shortcuts and the motion settings derived from the preferences and a
 * system flag.
 */
#include "swaylet_core/settings.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

namespace json = swaylet_core::json;
using swaylet_core::settings::MotionPreference;
using swaylet_core::settings::MotionSettings;
using swaylet_core::settings::parse_time_of_day;
using swaylet_core::settings::Preferences;
using swaylet_core::settings::read_preferences;
using swaylet_core::settings::Shortcuts;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Text that does not parse is a mistake in the test itself. EXPECT records it and a default value
// is read instead, so a failed parse is not dereferenced. ASSERT cannot be used here because it
// needs a function that returns void.
std::expected<Preferences, json::Error> read_text(std::string_view text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value) << text;
  return read_preferences(value ? *value : json::Value());
}

// Each field is pushed past one end of its range. The lower end is not zero everywhere: opacity 0
// rises to 0.3 and size_scale 0.2 to 1.
TEST(Preferences, SanitizingClampsEachNumberIntoItsRange) {
  Preferences p;
  p.breeze = 5;
  p.volume = -1;
  p.size_scale = 0.2f;
  p.cord_scale = 3;
  p.opacity = 0;
  const Preferences s = p.sanitized();
  EXPECT_EQ(s.breeze, 2.0f);
  EXPECT_EQ(s.volume, 0.0f);
  EXPECT_EQ(s.size_scale, 1.0f);
  EXPECT_EQ(s.cord_scale, 2.0f);
  EXPECT_EQ(s.opacity, 0.3f);
}

// Such a number goes back to the default of its field and not to the nearest limit, so infinity
// gives breeze 1 and not 2. Clamping alone would not be enough: NaN compares false with both
// limits and would slip through.
TEST(Preferences, SanitizingReplacesNumbersThatAreNotFinite) {
  struct Case {
    // A pointer to a member lets one loop set and read all five fields through p.*c.field.
    float Preferences::*field;
    float expected;
  };
  const Case cases[] = {
      {&Preferences::breeze, 1.0f},     {&Preferences::volume, 0.8f},
      {&Preferences::size_scale, 1.4f}, {&Preferences::cord_scale, 0.5f},
      {&Preferences::opacity, 1.0f},
  };
  for (const float bad : {kInf, -kInf, kNaN, -kNaN}) {
    for (const Case& c : cases) {
      Preferences p;
      p.*c.field = 0.42f;  // make sure the default is not merely kept
      p.*c.field = bad;
      EXPECT_EQ(p.sanitized().*c.field, c.expected) << bad;
    }
  }
}

// The code must match exactly. Neither case nor white space is forgiven, so "TA" and "ta\n" become
// "system" just as the unsupported "fr" does.
TEST(Preferences, SanitizingKeepsOnlyTheFourLanguageCodes) {
  const std::pair<const char*, const char*> cases[] = {
      {"ta", "ta"},      {"en", "en"},     {"hi", "hi"},   {"ms", "ms"},         {"TA", "system"},
      {" ta", "system"}, {"fr", "system"}, {"", "system"}, {"system", "system"}, {"ta\n", "system"},
  };
  for (const auto& [given, kept] : cases) {
    Preferences p;
    p.language = given;
    EXPECT_EQ(p.sanitized().language, kept) << given;
  }
}

// A time that can be read is rewritten with two digits for each part, and one that cannot falls
// back to 07:00.
TEST(Preferences, SanitizingNormalisesTheAlarmTimeAndTrimsAccelerators) {
  const std::pair<const char*, const char*> times[] = {
      {"7:5", "07:05"}, {"25:00", "07:00"}, {"", "07:00"}, {" 23 : 59 ", "23:59"}};
  for (const auto& [given, kept] : times) {
    Preferences p;
    p.clock_alarm_at = given;
    EXPECT_EQ(p.sanitized().clock_alarm_at, kept) << given;
  }

  Preferences p;
  p.shortcuts.toggle_charm = " \t CommandOrControl+Alt+H\u3000\n";
  p.shortcuts.clock_alarm = "   ";
  const Preferences s = p.sanitized();
  EXPECT_EQ(s.shortcuts.toggle_charm, "CommandOrControl+Alt+H");
  EXPECT_EQ(s.shortcuts.clock_alarm, "");
}

// Unusual values such as a lucky_day of -3 or 500 read items must survive. Comparing the whole
// object also shows that sanitizing leaves the defaults of all other fields alone.
TEST(Preferences, SanitizingCopiesBookkeepingUnchanged) {
  Preferences p;
  p.banner_closes = {{"b", 255}, {"a", 1}};
  p.news_read.assign(500, "n");
  p.lucky_day = -3;
  p.news_notified_day = 20000;
  p.motion = MotionPreference::full;
  EXPECT_EQ(p.sanitized(), p);
}

// Blanks around either number, a leading plus and extra zeros are accepted, but a blank inside a
// number is not. 4294967296 is 2^32 and would wrap to hour 0 in 32 bits, so it must be refused and
// not read as 00:00.
TEST(TimeOfDay, ParsesLenientlyAndWritesTwoDigits) {
  const std::pair<const char*, const char*> cases[] = {
      {"7:5", "07:05"},      {"07 : 30", "07:30"},
      {"+9:00", "09:00"},    {"\u00a00:0\u2003", "00:00"},
      {"23:59", "23:59"},    {"0007:00005", "07:05"},
      {"24:00", nullptr},    {"12:60", nullptr},
      {"12:30:45", nullptr}, {"ab:cd", nullptr},
      {":30", nullptr},      {"12:", nullptr},
      {"+:30", nullptr},     {"-1:30", nullptr},
      {"1 2:30", nullptr},   {"4294967296:00", nullptr},
      {"1230", nullptr},     {"", nullptr},
  };
  for (const auto& [text, expected] : cases) {
    const auto got = parse_time_of_day(text);
    // A null expected marks a text that must be refused. It needs its own branch, since comparing
    // a string with a null character pointer is undefined.
    if (expected == nullptr) {
      EXPECT_FALSE(got) << text;
    } else {
      EXPECT_EQ(got, expected) << text;
    }
  }
}

// 23:59 gives 23 * 60 + 59 = 1439. The preferences are not sanitized first, so a bad text yields
// no minute here and not the 420 of the default. Midnight is 0, which is distinct from no minute.
TEST(Preferences, AlarmMinuteOfTheDay) {
  const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
      {"07:00", 420}, {"23:59", 1439}, {"0:00", 0}, {"0700", std::nullopt}, {"x", std::nullopt}};
  for (const auto& [text, minute] : cases) {
    Preferences p;
    p.clock_alarm_at = text;
    EXPECT_EQ(p.clock_alarm_minute(), minute) << text;
  }
}

// The result lists the slot numbers of a whole group in ascending order. In the second case slot 0
// is set to the default of slot 5, which gives {0, 5}. Blanks at the ends and ASCII case are
// ignored, but the text is otherwise compared as written, so swapped modifiers do not collide.
TEST(Shortcuts, DuplicatesListEveryMemberOfACollidingGroup) {
  struct Case {
    const char* name;
    std::array<const char*, 6> accelerators;  // nullptr: default
    std::vector<std::size_t> expected;
  };
  const Case cases[] = {
      {"defaults", {}, {}},
      {"same text",
       {"CommandOrControl+Alt+T", nullptr, nullptr, nullptr, nullptr, nullptr},
       {0, 5}},
      {"ascii case and blanks",
       {nullptr, " commandorcontrol+alt+h ", nullptr, nullptr, nullptr, nullptr},
       {0, 1}},
      {"modifier order is not normalised",
       {"Alt+CommandOrControl+T", nullptr, nullptr, nullptr, nullptr, nullptr},
       {}},
      {"all empty", {"", " ", "", "\t", "", ""}, {}},
      {"empty never collides", {"", "", nullptr, nullptr, nullptr, nullptr}, {}},
      {"three way", {"F1", "f1", nullptr, "F1", nullptr, nullptr}, {0, 1, 3}},
  };
  for (const Case& c : cases) {
    Shortcuts s;
    for (std::size_t i = 0; i < Shortcuts::count; ++i) {
      if (c.accelerators[i] != nullptr) {
        s[i] = c.accelerators[i];
      }
    }
    EXPECT_EQ(s.duplicates(), c.expected) << c.name;
  }
}

// system follows the flag, full overrules it, and reduced applies without it. Reduced motion sets
// the breeze to 0 and leaves the mouse_air choice as it was.
TEST(MotionSettings, FollowPreferenceAndSystemFlag) {
  EXPECT_EQ(MotionSettings{}, (MotionSettings{1.0f, true, false}));
  Preferences p;
  p.breeze = 1.5f;
  p.mouse_air = false;
  struct Case {
    MotionPreference motion;
    bool system_reduces;
    MotionSettings expected;
  };
  const Case cases[] = {
      {MotionPreference::system, false, {1.5f, false, false}},
      {MotionPreference::system, true, {0.0f, false, true}},
      {MotionPreference::full, true, {1.5f, false, false}},
      {MotionPreference::reduced, false, {0.0f, false, true}},
  };
  for (const Case& c : cases) {
    p.motion = c.motion;
    EXPECT_EQ(motion_settings(p, c.system_reduces), c.expected);
  }
  EXPECT_EQ(motion_settings(Preferences{}, false), MotionSettings{});
}

// Keys are matched with their exact case, so "Breeze" is an unknown key and its text value causes
// no type error. The same holds inside shortcuts, where one given key leaves the other five at
// their defaults.
TEST(PreferencesJson, MissingKeysTakeDefaultsAndUnknownKeysAreSkipped) {
  EXPECT_EQ(read_text("{}"), Preferences{});

  const auto p = read_text(R"({"breeze": 2, "future": [1, {"x": null}], "Breeze": "loud"})");
  ASSERT_TRUE(p);
  Preferences expected;
  expected.breeze = 2;
  EXPECT_EQ(*p, expected);

  const auto q = read_text(R"({"shortcuts": {"nextCharm": "Ctrl+N", "other": 1}})");
  ASSERT_TRUE(q);
  Shortcuts shortcuts;
  shortcuts.next_charm = "Ctrl+N";
  EXPECT_EQ(q->shortcuts, shortcuts);
}

// A number too small for single precision quietly becomes 0, while one too large is an error and
// does not turn into infinity.
TEST(PreferencesJson, ConvertsNumbersToSinglePrecision) {
  const auto p = read_text(R"({"volume": 0.1, "sizeScale": 2, "cordScale": 1e-60})");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->volume, 0.1f);
  EXPECT_EQ(p->size_scale, 2.0f);
  EXPECT_EQ(p->cord_scale, 0.0f);
  // Past single precision a number is no value of the field at all.
  EXPECT_EQ(read_text(R"({"cordScale": 1e60})").error().message,
            "invalid value: floating point `1e60`, expected f32");
}

// One bad value gives an error and no preferences at all. Messages are compared in full, so a
// change of wording breaks this test. null does not count as a missing key, and 256 must not wrap
// to 0 in an eight-bit count.
TEST(PreferencesJson, ABadValueFailsTheWholeRead) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"motion": "calm"})",
       "unknown variant `calm`, expected one of `system`, `reduced`, `full`"},
      {R"({"breeze": "2"})", "invalid type: string \"2\", expected f32"},
      {R"({"luckyDay": 1.5})", "invalid type: floating point `1.5`, expected i64"},
      {R"({"bannerCloses": {"a": 256}})", "invalid value: integer `256`, expected u8"},
      {R"({"muted": true, "muted": false})", "duplicate field `muted`"},
      {R"({"muted": null})", "invalid type: null, expected a boolean"},
      {R"({"newsRead": ["a", 1]})", "invalid type: integer `1`, expected a string"},
      {R"({"shortcuts": {"toggleCharm": "A", "toggleCharm": "B"}})",
       "duplicate field `toggleCharm`"},
      {R"({"shortcuts": []})", "invalid type: sequence, expected struct Shortcuts"},
      {R"([])", "invalid type: sequence, expected struct Preferences"},
  };
  for (const auto& [text, message] : cases) {
    const auto p = read_text(text);
    ASSERT_FALSE(p) << text;
    EXPECT_EQ(p.error().message, message) << text;
  }
}

TEST(PreferencesJson, WritesKeysInOrderAndReadsBackEqual) {
  Preferences p;
  p.breeze = 0.3f;
  p.motion = MotionPreference::reduced;
  p.volume = 0.55f;
  p.language = "hi";
  p.banner_closes = {{"zeta", 3}, {"Alpha", 255}, {"beta", 0}};
  p.news_read = {"n2", "n1"};
  p.news_notified = {"n1"};
  p.news_notified_day = 20454;
  p.lucky_day = -1;
  p.clock_alarm_at = "6:5";
  p.shortcuts.add_reminder = " Ctrl+B ";
  // The sanitized form is what gets written, so "06:05" and "Ctrl+B" are the values that have to
  // survive the trip.
  const Preferences s = p.sanitized();

  const json::Value written = to_json(s);
  const auto back = read_preferences(written);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, s);

  // Through text as well: shortest single-precision numbers must read back.
  const auto reparsed = json::parse(json::write_compact(written));
  ASSERT_TRUE(reparsed);
  EXPECT_EQ(read_preferences(*reparsed), s);

  // Fixes the key names, their order and the defaults in one text. Whole floats keep a decimal, as
  // in 1.0, and 0.8 is written with the fewest digits that give the same float back.
  const std::string compact = json::write_compact(to_json(Preferences{}));
  EXPECT_EQ(compact,
            R"({"breeze":1.0,"mouseAir":true,"motion":"system","muted":false,"volume":0.8,)"
            R"("shortcuts":{"toggleCharm":"CommandOrControl+Alt+H",)"
            R"("performRitual":"CommandOrControl+Alt+R","nextCharm":"CommandOrControl+Alt+Right",)"
            R"("previousCharm":"CommandOrControl+Alt+Left","addReminder":"CommandOrControl+Alt+B",)"
            R"("clockAlarm":"CommandOrControl+Alt+T"},"launchAtLogin":true,"autoUpdate":true,)"
            R"("newCharmAlerts":true,"shareInstallInfo":true,"language":"system","sizeScale":1.4,)"
            R"("cordScale":0.5,"opacity":1.0,"alwaysOnTop":true,"hideInFullScreen":true,)"
            R"("hideFromCapture":true,"stepAside":true,"stepAsideTipShown":false,)"
            R"("bannerCloses":{},"newsRead":[],"newsNotified":[],"newsNotifiedDay":0,)"
            R"("luckyDay":0,"clockChime":true,"clockAlarmOn":false,"clockAlarmAt":"07:00",)"
            R"("clockTipShown":false})");
  // The ids were given as zeta, Alpha, beta and are written sorted.
  EXPECT_NE(json::write_compact(written).find(R"("bannerCloses":{"Alpha":255,"beta":0,"zeta":3})"),
            std::string::npos);
}

}  // namespace
