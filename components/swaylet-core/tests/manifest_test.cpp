/*
 * Checks the charm manifest from JSON text to physics settings. Loading runs in stages: the text
 * is parsed, the values are read into records with their shape checked, and the rules on ranges,
 * paths and texts are then applied. The tests separate these stages, so a reading fault can be
 * examined without validation, and a rule can be broken on an already loaded manifest. Many cases
 * fix the exact message and also which of several faults is reported first.
 */
#include "swaylet_core/manifest.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace {

namespace manifest = swaylet_core::manifest;
using manifest::CharmManifest;

// The seven required keys, with `extra` spliced in as further members.
std::string with_required(const std::string& extra = "") {
  std::string text = R"({"schemaVersion": 1, "id": "star", "name": "Star", "description": "A star.",
    "origin": "Hand drawn", "artwork": {"kind": "svg", "path": "star.svg"}, "size": 44)";
  if (!extra.empty()) {
    text += ", " + extra;
  }
  return text + "}";
}

// Stops after the reading stage and skips validation, so a text can count as readable here
// although its values break a rule. A parse failure includes the position, while a reader failure
// gives the bare message.
std::string parse_error(const std::string& text) {
  const auto value = swaylet_core::json::parse(text);
  if (!value) {
    return value.error().to_string();
  }
  const auto m = CharmManifest::read(*value);
  return m ? std::string("(reads)") : m.error().message;
}

TEST(ManifestFormat, RequiredKeysAloneReadWithDefaultsAndWriteEveryAlwaysKey) {
  // The unknown top-level key must be skipped and must not come back in the written text.
  const auto m = CharmManifest::from_json(with_required(R"("futureKey": {"a": [1, null]})"));
  ASSERT_TRUE(m) << m.error().message();
  EXPECT_FALSE(m->cord);
  EXPECT_EQ(m->idle.breeze_multiplier, 1.0f);
  EXPECT_EQ(m->click, manifest::ClickAction::ritual);
  EXPECT_FALSE(m->ritual);
  EXPECT_TRUE(m->translations.empty());
  EXPECT_TRUE(m->messages.empty());
  // Optional records such as the cord are written as null when unset, but others, among them
  // messages, clock and animation, leave no key at all. The size was given as 44 and comes out as
  // 44.0 because it is held as a float. The indentation inside this raw text is part of the
  // expected output.
  EXPECT_EQ(m->to_json(), R"({
  "schemaVersion": 1,
  "id": "star",
  "name": "Star",
  "description": "A star.",
  "origin": "Hand drawn",
  "artwork": {
    "kind": "svg",
    "path": "star.svg"
  },
  "size": 44.0,
  "rope": {
    "length": null,
    "segments": null,
    "thickness": null,
    "color": null
  },
  "physics": {
    "mass": null,
    "attachmentOffset": null,
    "velocityRetentionPerSec": null,
    "angularRetentionPerSec": null,
    "maxSquash": null
  },
  "cord": null,
  "idle": {
    "breezeMultiplier": 1.0
  },
  "click": "ritual",
  "ritual": null,
  "sound": null,
  "category": null,
  "pack": null,
  "translations": {}
})");
}

TEST(ManifestFormat, ReaderMessagesNameTheFault) {
  struct Case {
    std::string text;
    std::string message;
  };
  // Both "id" and "size" are missing, so the expected message shows which one is checked first.
  const std::string no_size_no_id =
      R"({"schemaVersion": 1, "name": "S", "description": "", "origin": "",
          "artwork": {"kind": "svg", "path": "a.svg"}})";
  // Unknown keys are tolerated at the top level but refused inside records such as rope,
  // messageStyle and buddy. Faults come in document order, and missing fields are looked for after
  // the members have been read: a "size" of "44" is a type error even though other required keys
  // are absent. A repeated key is noticed before its value is read, so the same bad size after a
  // good one is reported as a duplicate.
  const Case cases[] = {
      {R"("star")", "invalid type: string \"star\", expected struct CharmManifest"},
      {no_size_no_id, "missing field `id`"},
      {R"({"id": "x"})", "missing field `schemaVersion`"},
      {with_required(R"("name": "Star")"), "duplicate field `name`"},
      {with_required(R"("Name": "x", "SIZE": "y")"), "(reads)"},
      {with_required(R"("click": "Ritual")"),
       "unknown variant `Ritual`, expected `ritual` or `nothing`"},
      {with_required(R"("click": null)"), "expected value"},
      {with_required(R"("rope": null)"), "invalid type: null, expected struct RopeOverrides"},
      {with_required(R"("rope": {"length": 1, "colour": "#000000"})"),
       "unknown field `colour`, expected one of `length`, `segments`, `thickness`, `color`"},
      {with_required(R"("rope": {"segments": 12.5})"),
       "invalid type: floating point `12.5`, expected u32"},
      {with_required(R"("rope": {"segments": -1})"), "invalid value: integer `-1`, expected u32"},
      {with_required(R"("physics": {"mass": 1, "mass": 2})"), "duplicate field `mass`"},
      {with_required(R"("idle": {})"), "missing field `breezeMultiplier`"},
      {with_required(R"("cord": {"feel": "bouncy"})"),
       "unknown variant `bouncy`, expected one of `light`, `normal`, `heavy`"},
      {with_required(R"("cord": {"bead": {"path": "b.png", "size": 4}})"),
       "missing field `spacing`"},
      {with_required(R"("animation": {"sheet": "s.png", "frames": 4, "columns": 2})"),
       "missing field `fps`"},
      {with_required(R"("clock": {"center": [0.5], "radius": 0.4})"),
       "invalid length 1, expected an array of length 2"},
      {with_required(R"("clock": {"center": [0.5, 0.5, 0.5], "radius": 0.4})"),
       "trailing characters"},
      {with_required(R"("messages": null)"), "invalid type: null, expected a sequence"},
      {with_required(R"("messages": [{"label": "x", "note": "y"}])"), "missing field `text`"},
      {with_required(R"("messages": [{"text": "t", "explanations": [{}]}])"), "missing field `by`"},
      {with_required(R"("messageStyle": {"size": "Medium"})"),
       "unknown variant `Medium`, expected one of `small`, `medium`, `large`"},
      {with_required(R"("messageStyle": {"size": 2})"), "expected value"},
      {with_required(R"("messageStyle": {"border": "#000000"})"),
       "unknown field `border`, expected one of `size`, `background`, `text`, `note`, `accent`"},
      {with_required(R"("sayingTemplate": {"maxLines": 2})"), "missing field `color`"},
      {with_required(R"("sayingTemplate": {"color": "#000000", "maxChars": 3.0, "maxLines": 2})"),
       "invalid type: floating point `3.0`, expected u32"},
      {with_required(R"("sayingTemplate": {"color": "#000000", "maxChars": 9, "maxLines": 2,
                        "box": [0.1, 0.2, 0.8]})"),
       "invalid length 3, expected an array of length 4"},
      {with_required(R"("buddy": {"walk": {"sheet": "w.png", "frames": 2, "columns": 2, "fps": 8,
                        "width": 8, "height": 8, "bottom": 0}})"),
       "missing field `talk`"},
      {with_required(R"("buddy": {"walk": {"sheet": "w.png", "loops": 2}})"),
       "unknown field `loops`, expected one of `sheet`, `frames`, `columns`, `fps`, `width`, "
       "`height`, `bottom`"},
      {with_required(R"("translations": null)"), "invalid type: null, expected a map"},
      {with_required(R"("translations": {"ta": {"name": "x", "motto": "y"}})"),
       "unknown field `motto`, expected one of `name`, `description`, `origin`"},
      {with_required(R"("translations": {"ta": "x"})"),
       "invalid type: string \"x\", expected struct CharmText"},
      {with_required(R"("size": "44")"), "duplicate field `size`"},
      {R"({"schemaVersion": 1.0})", "invalid type: floating point `1.0`, expected u32"},
      {R"({"schemaVersion": -1})", "invalid value: integer `-1`, expected u32"},
      {R"({"schemaVersion": 1, "size": "44"})", "invalid type: string \"44\", expected f32"},
      {R"({"artwork": {"path": "a.svg", "kind": "gif"}})",
       "unknown variant `gif`, expected one of `svg`, `png`, `emoji`"},
      {R"({"artwork": {"kind": "emoji"}})", "missing field `default`"},
      {R"({"artwork": {"kind": "svg", "path": "a.svg", "size": 3}})",
       "unknown field `size`, expected `path`"},
      {R"({"artwork": {"kind": "svg", "kind": "svg"}})", "duplicate field `kind`"},
      {R"({"artwork": null})", "invalid type: null, expected internally tagged enum Artwork"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_error(c.text), c.message) << c.text;
  }
}

TEST(ManifestFormat, ParseErrorsCarryTheirPosition) {
  // The position is that of the closing quote of the refused value: "Ritual" opens in column 12
  // and ends in column 19.
  const auto bad_click = CharmManifest::from_json("{\n  \"click\": \"Ritual\"\n}");
  ASSERT_FALSE(bad_click);
  EXPECT_EQ(bad_click.error().message(),
            "manifest is not valid JSON for schema v1: unknown variant `Ritual`, expected "
            "`ritual` or `nothing` at line 2 column 19");
  const auto trailing = CharmManifest::from_json(with_required() + " x");
  ASSERT_FALSE(trailing);
  EXPECT_EQ(trailing.error().kind, manifest::ManifestError::Kind::parse);
  // The column is left out of the comparison because it depends on how long the second line of the
  // helper's text is.
  EXPECT_NE(trailing.error().message().find(" at line 2 column "), std::string::npos);
}

// A manifest that uses every record, with values that pass validation.
const char* const kEverything = R"({
  "schemaVersion": 1, "id": "temple-bell", "name": "Temple bell", "description": "Rings.",
  "origin": "Drawn for us", "artwork": {"path": "art/bell.png", "kind": "png"}, "size": 64.5,
  "rope": {"length": 90, "segments": 10, "thickness": 2.25, "color": "#aa0011"},
  "physics": {"mass": 4, "attachmentOffset": null, "velocityRetentionPerSec": 0.3,
              "angularRetentionPerSec": 0.02, "maxSquash": 0.1},
  "cord": {"bead": {"path": "bead.png", "size": 6, "spacing": 12, "turn": true},
           "end": {"path": "knot.png", "size": 8}, "feel": "heavy"},
  "idle": {"breezeMultiplier": 0.5},
  "click": "nothing",
  "ritual": {"steps": [{"at": 0.1, "type": "spin", "speed": -3}]},
  "sound": "ding.wav", "category": "luck", "pack": "bells-1",
  "translations": {"ta": {"name": "மணி"}, "hi": {}, "ms": {"origin": "x", "description": "y"}},
  "messages": [{"text": "Ring twice.\nThen wait.", "note": "", "author": "ignored",
                "explanations": [{"by": "A", "text": "B", "extra": 1}]},
               {"text": "Plain", "label": "No. 2"}],
  "messageStyle": {"size": "large", "accent": "#123456"},
  "clock": {"radius": 0.4, "center": [0.5, 0.45], "secondHand": "#ff0000"},
  "animation": {"sheet": "tap.webp", "frames": 12, "columns": 4, "fps": 12},
  "attach": [0.5, 0.1],
  "sayingTemplate": {"color": "#ffffff", "maxChars": 80, "maxLines": 3, "shape": "arch",
                     "kind": "wordart", "outline": "#000000", "outlineWidth": 0.1},
  "buddy": {
    "walk": {"sheet": "w.png", "frames": 8, "columns": 4, "fps": 8, "width": 64, "height": 64, "bottom": 2},
    "talk": {"sheet": "t.png", "frames": 4, "columns": 4, "fps": 6, "width": 64, "height": 64, "bottom": 2},
    "happy": {"sheet": "h.png", "frames": 6, "columns": 6, "fps": 12, "width": 64, "height": 64, "bottom": 2},
    "wave": {"sheet": "v.png", "frames": 6, "columns": 3, "fps": 12, "width": 64, "height": 64, "bottom": 2}
  }
})";

TEST(ManifestFormat, WrittenManifestReadsBackEqual) {
  // The text leaves out a few settings on purpose, so that defaults are covered as well: the
  // animation plays once and the template font is serif.
  const auto m = CharmManifest::from_json(kEverything);
  ASSERT_TRUE(m) << m.error().message();
  EXPECT_EQ(m->translations.size(), 3u);
  ASSERT_EQ(m->messages.size(), 2u);
  // An empty note is not the same as no note, and reading must keep the two apart.
  EXPECT_EQ(m->messages[0].note, std::optional<std::string>(""));
  ASSERT_TRUE(m->animation);
  EXPECT_EQ(m->animation->loops, 1u);
  EXPECT_EQ(m->saying_template->font, "serif");

  // Two comparisons guard the round trip. Equal records show that writing loses nothing the reader
  // knows, and equal text on the second write shows that the form is stable and does not drift
  // when a manifest is saved again and again.
  const std::string written = m->to_json();
  const auto again = CharmManifest::from_json(written);
  ASSERT_TRUE(again) << again.error().message() << "\n" << written;
  EXPECT_EQ(*again, *m);
  EXPECT_EQ(again->to_json(), written);
  // Skipped keys are gone; codes come out in byte order; absent nested keys stay absent.
  EXPECT_EQ(written.find("author"), std::string::npos);
  // The source lists the languages as ta, hi, ms, so the order found here comes from the stored
  // map and not from the input.
  EXPECT_LT(written.find("\"hi\""), written.find("\"ms\""));
  EXPECT_LT(written.find("\"ms\""), written.find("\"ta\""));
  // The cord sets no top piece, yet the key is written as null, and the template's sample is
  // written as an empty text.
  EXPECT_NE(written.find(R"("top": null)"), std::string::npos);
  EXPECT_EQ(written.find("\"hands\""), std::string::npos);
  EXPECT_NE(written.find(R"("sample": "")"), std::string::npos);
}

TEST(ManifestFormat, NestedRecordsWriteInTheirOwnForm) {
  // Holds the least each record accepts, so that what is written beyond it must be a default. The
  // language "ta" appears twice: unlike a fixed field, a repeated code is not refused.
  const auto m = CharmManifest::from_json(with_required(
      R"("cord": {"feel": "heavy"}, "messageStyle": {}, "ritual": {"steps": [{"type": "impulse"}]},
         "translations": {"ta": {"name": "a"}, "ta": {}})"));
  ASSERT_TRUE(m) << m.error().message();
  const std::string written = m->to_json();
  // The searched text includes its line breaks and indentation. Reformatting these raw strings
  // would make the search fail although the writer is unchanged.
  EXPECT_NE(written.find(R"("cord": {
    "bead": null,
    "top": null,
    "end": null,
    "tint": false,
    "feel": "heavy"
  })"),
            std::string::npos)
      << written;
  // An empty style record still comes out with its size, since medium is a real default, while the
  // unset colours leave no trace.
  EXPECT_NE(written.find(R"("messageStyle": {
    "size": "medium"
  })"),
            std::string::npos);
  // An impulse step given by its type alone gets a time and both components of 0.0, and the type
  // is written first.
  EXPECT_NE(written.find(R"("steps": [
      {
        "type": "impulse",
        "at": 0.0,
        "x": 0.0,
        "y": 0.0
      }
    ])"),
            std::string::npos);
  // The later "ta" replaced the earlier one.
  EXPECT_NE(written.find(R"("ta": {
      "name": null,
      "description": null,
      "origin": null
    })"),
            std::string::npos);
}

// Parses the full manifest anew on each call and returns a copy that the caller may change freely.
// If that text ever stops loading, the failure is recorded here and a default manifest is
// returned, so the error seen first is the real one and not that of a case built on it.
CharmManifest valid_manifest() {
  auto m = CharmManifest::from_json(kEverything);
  EXPECT_TRUE(m) << m.error().message();
  return m ? *m : CharmManifest{};
}

// Each case breaks a manifest that is otherwise valid, so the message can come only from the
// change. A few cases break two rules at once to fix the order: the version is judged before the
// id, the sayings before their style, and a sheet's path before its numbers.
TEST(ManifestValidation, ReportsTheFirstFailingRule) {
  using Change = std::function<void(CharmManifest&)>;
  struct Case {
    const char* what;
    Change change;
    std::string message;  // empty: still valid
  };
  // A no-break space, used to show that the blank check knows Unicode whitespace: a name made of a
  // space, this character and a tab counts as empty.
  const std::string nbsp = "\u00a0";
  // Exactly the longest saying allowed. Sayings are measured without their surrounding whitespace,
  // so 300 characters padded with blanks pass and 301 fail. Translations are measured differently:
  // 400 characters plus one trailing space is already too long.
  const std::string chars300(300, 'x');
  // Limits are tested on both sides where possible: sizes 8 and 256 pass, 7.99 and 256.01 do not.
  // For animations the total time counts: 72 frames at 9 per second take exactly 8 seconds and
  // pass, but two plays take 16 and fail. A category may start and end with a dash, which an id
  // may not.
  const std::vector<Case> cases = {
      {"version 0", [](auto& m) { m.schema_version = 0; },
       "unsupported schemaVersion 0 (this build supports up to 1)"},
      {"version 2 before a bad id", [](auto& m) { m.schema_version = 2, m.id = "X"; },
       "unsupported schemaVersion 2 (this build supports up to 1)"},
      {"id with a quote", [](auto& m) { m.id = "a\"b"; },
       R"(invalid charm id "a\"b": use 1-48 chars of a-z, 0-9 and '-')"},
      {"blank name", [&](auto& m) { m.name = " " + nbsp + "\t"; },
       "invalid field `name`: must not be empty"},
      {"size 8", [](auto& m) { m.size = 8.0f; }, ""},
      {"size 256", [](auto& m) { m.size = 256.0f; }, ""},
      {"size 7.99", [](auto& m) { m.size = 7.99f; },
       "invalid field `size`: must be 8..=256 points"},
      {"size 256.01", [](auto& m) { m.size = 256.01f; },
       "invalid field `size`: must be 8..=256 points"},
      {"size infinite", [](auto& m) { m.size = std::numeric_limits<float>::infinity(); },
       "invalid field `size`: must be 8..=256 points"},
      {"blank emoji", [](auto& m) { m.artwork = manifest::EmojiArtwork{"  "}; },
       "invalid field `artwork.default`: must not be empty"},
      {"artwork escapes", [](auto& m) { m.artwork = manifest::SvgArtwork{"../x.svg"}; },
       R"(unsafe asset path "../x.svg": must be relative and inside the charm folder)"},
      {"absolute sound", [](auto& m) { m.sound = "/etc/passwd"; },
       R"(unsafe asset path "/etc/passwd": must be relative and inside the charm folder)"},
      {"category upper", [](auto& m) { m.category = "Luck"; },
       "invalid field `category`: must be a short lowercase id"},
      {"category 25 bytes", [](auto& m) { m.category = std::string(25, 'a'); },
       "invalid field `category`: must be a short lowercase id"},
      {"category dashes", [](auto& m) { m.category = "-a-"; }, ""},
      {"translation key EN", [](auto& m) { m.translations["EN"] = {}; },
       R"(invalid field `translations`: keys must be language codes such as "ta")"},
      {"translation key zho", [](auto& m) { m.translations["zho"] = {}; }, ""},
      {"translation 400 chars", [](auto& m) { m.translations["ta"].name = std::string(400, 'a'); },
       ""},
      {"translation 401 with a trailing space",
       [](auto& m) { m.translations["ta"].name = std::string(400, 'a') + " "; },
       "invalid field `translations`: texts must be 1..=400 characters"},
      {"translation blank", [](auto& m) { m.translations["ta"].origin = "   "; },
       "invalid field `translations`: texts must be 1..=400 characters"},
      {"ritual without steps", [](auto& m) { m.ritual = manifest::Ritual{}; },
       "invalid field `ritual`: no steps"},
      {"saying of 300 chars in spaces",
       [&](auto& m) { m.messages[0].text = "  " + chars300 + "\n"; }, ""},
      {"saying of 301 chars", [&](auto& m) { m.messages[0].text = chars300 + "x"; },
       "invalid field `messages`: each saying must be 1..=300 characters"},
      {"blank saying after a bad style",
       [](auto& m) { m.messages[1].text = " ", m.message_style->accent = "red"; },
       "invalid field `messages`: each saying must be 1..=300 characters"},
      {"4 explanations",
       [](auto& m) {
         // The first message already has one explanation, so three are added. The added name and
         // text are valid by themselves, which leaves the count of four as the only fault.
         m.messages[0].explanations.resize(4, {"a", "b"});
       },
       "invalid field `messages`: at most 3 explanations, each with a name and 1..=600 "
       "characters"},
      {"explanation by 41",
       [](auto& m) { m.messages[0].explanations[0].by = std::string(41, 'b'); },
       "invalid field `messages`: at most 3 explanations, each with a name and 1..=600 "
       "characters"},
      {"label 61", [](auto& m) { m.messages[1].label = std::string(61, 'l'); },
       "invalid field `messages`: each label must be at most 60 characters"},
      {"2000 sayings",
       [](auto& m) {
         // Keeps the two messages already there and fills up to the limit with short valid ones.
         m.messages.resize(2000, {"hi", {}, {}, {}});
       },
       ""},
      {"2001 sayings",
       [](auto& m) {
         // One more than the case above, to show that 2000 itself is still allowed.
         m.messages.resize(2001, {"hi", {}, {}, {}});
       },
       "invalid field `messages`: at most 2000 sayings"},
      {"style colour", [](auto& m) { m.message_style->background = "#abc"; },
       "invalid field `messageStyle`: colours must be #RRGGBB"},
      {"dial outside", [](auto& m) { m.clock->center[1] = 1.5f; },
       "invalid field `clock`: the dial centre must be inside the picture"},
      {"hand too long", [](auto& m) { m.clock->radius = 0.61f; },
       "invalid field `clock`: the hand length must be 2\u201360% of the picture's width"},
      {"box whole",
       [](auto& m) {
         // The whole picture is the largest box allowed, so the far edges may lie exactly on 1.
         m.saying_template->box = {0, 0, 1, 1};
       },
       ""},
      {"box too wide",
       [](auto& m) {
         // Position and width are each within range, but their sum is not: 0.5 + 0.6 = 1.1 reaches
         // past the right edge.
         m.saying_template->box = {0.5f, 0, 0.6f, 1};
       },
       "invalid field `sayingTemplate`: the text area must be inside the picture"},
      {"box too narrow",
       [](auto& m) {
         // This box lies fully inside the picture and is refused for its width of 0.04. It shares
         // its message with boxes that stick out, so the text alone does not tell which limit
         // failed.
         m.saying_template->box = {0, 0, 0.04f, 1};
       },
       "invalid field `sayingTemplate`: the text area must be inside the picture"},
      {"template kind", [](auto& m) { m.saying_template->kind = "Picture"; },
       "invalid field `sayingTemplate`: kind must be picture or wordart"},
      {"template spacing", [](auto& m) { m.saying_template->spacing = 0.7f; },
       "invalid field `sayingTemplate`: unknown shape, or outline or spacing out of range"},
      {"align right", [](auto& m) { m.saying_template->align = "right"; },
       "invalid field `sayingTemplate`: unknown font or alignment"},
      {"maxChars 4", [](auto& m) { m.saying_template->max_chars = 4; },
       "invalid field `sayingTemplate`: 5\u2013300 characters on 1\u20138 lines"},
      {"maxLines 9", [](auto& m) { m.saying_template->max_lines = 9; },
       "invalid field `sayingTemplate`: 5\u2013300 characters on 1\u20138 lines"},
      {"sample 301", [](auto& m) { m.saying_template->sample = std::string(301, 's'); },
       "invalid field `sayingTemplate`: the example text is too long"},
      {"buddy width", [](auto& m) { m.buddy->talk.width = 2000; },
       "invalid field `buddy.talk`: 2 to 72 frames, 4 to 30 per second, at most 8 seconds"},
      {"buddy sheet before numbers",
       [](auto& m) { m.buddy->walk = {"a\\b.png", 0, 0, 0, 0, 0, 0}; },
       R"(unsafe asset path "a\\b.png": must be relative and inside the charm folder)"},
      {"attach outside",
       [](auto& m) {
         // The point is given as fractions of the picture, so -0.1 lies outside it although the
         // other coordinate is fine.
         m.attach = std::array<float, 2>{0.5f, -0.1f};
       },
       "invalid field `attach`: the cord's point must be inside the picture"},
      {"72 frames at 9 fps",
       [](auto& m) {
         *m.animation = {"s.png", 72, 8, 9.0f, 1};
       },
       ""},
      {"72 frames at 9 fps twice",
       [](auto& m) {
         *m.animation = {"s.png", 72, 8, 9.0f, 2};
       },
       "invalid field `animation`: 1 to 5 plays, at most 8 seconds in all"},
      {"animation columns 0", [](auto& m) { m.animation->columns = 0; },
       "invalid field `animation`: columns must be 1 to the number of frames"},
      {"animation fps 31", [](auto& m) { m.animation->fps = 31.0f; },
       "invalid field `animation`: 4 to 30 frames per second"},
      {"bead spacing", [](auto& m) { m.cord->bead->spacing = 97.0f; },
       "invalid field `cord.bead.spacing`: must be 2..=96 points"},
      {"end piece size", [](auto& m) { m.cord->end->size = 1.0f; },
       "invalid field `cord.end.size`: must be 2..=48 points"},
      {"top piece path",
       [](auto& m) {
         // The base manifest has no top piece, so a whole one is set here. Its size of 8 is valid,
         // which leaves the empty path segment between the slashes as the only fault.
         m.cord->top = manifest::CordPiece{"a//b.png", 8};
       },
       R"(unsafe asset path "a//b.png": must be relative and inside the charm folder)"},
      {"rope colour", [](auto& m) { m.rope.color = "8C6A3F"; },
       "invalid field `rope.color`: must be #RRGGBB"},
      {"breeze 5.5", [](auto& m) { m.idle.breeze_multiplier = 5.5f; },
       "invalid field `idle.breezeMultiplier`: must be 0..=5"},
      {"mass 0", [](auto& m) { m.physics.mass = 0.0f; }, "invalid field `charm.mass`: must be > 0"},
      {"rope length 0", [](auto& m) { m.rope.length = 0.0f; },
       "invalid field `rope.length`: must be > 0"},
  };
  for (const Case& c : cases) {
    // A new manifest for each case keeps one change from leaking into the next.
    CharmManifest m = valid_manifest();
    c.change(m);
    const auto r = m.validate();
    // An empty expected message means that the changed manifest must still pass. The error is read
    // in the streamed part, which runs only when the check fails, so a good result is not asked
    // for an error it does not have.
    if (c.message.empty()) {
      EXPECT_TRUE(r) << c.what << ": " << r.error().message();
    } else {
      ASSERT_FALSE(r) << c.what;
      EXPECT_EQ(r.error().message(), c.message) << c.what;
    }
  }
}

TEST(ManifestValidation, FromJsonRefusesAValidlyShapedButWrongManifest) {
  // The sound is a proper string, so the reading stage accepts it, and the refusal shows that
  // loading also runs validation.
  const auto m = CharmManifest::from_json(with_required(R"("sound": "../../.ssh/id_ed25519")"));
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error().kind, manifest::ManifestError::Kind::unsafe_path);
  // The error stores the path as it was given; quotes and escapes are added when the message is
  // built.
  EXPECT_EQ(m.error().text, "../../.ssh/id_ed25519");
}

TEST(ManifestRules, IdsAreShortLowercaseAndDashed) {
  // Dashes are refused at either end but may be doubled inside. The length runs from 1 to 48
  // characters, and the row with an embedded NUL carries an explicit length so that the byte is
  // really tested.
  const std::pair<std::string, bool> cases[] = {
      {"a", true},          {"a-b", true},  {"a--b", true}, {std::string(48, 'z'), true},
      {"lucky-star", true}, {"9", true},    {"", false},    {std::string(49, 'z'), false},
      {"-a", false},        {"a-", false},  {"A", false},   {"a_b", false},
      {"\u00e9", false},    {"a b", false}, {"a/b", false}, {std::string("a\0b", 3), false},
  };
  for (const auto& [id, valid] : cases) {
    EXPECT_EQ(manifest::is_valid_id(id), valid) << id;
  }
}

TEST(ManifestRules, AssetPathsStayInsideTheCharmFolder) {
  // The path is judged segment by segment: an empty segment, "." or ".." is refused, while
  // "a..b.png" and ".hidden" merely contain dots and pass. Backslash and colon are refused as
  // well, since Windows reads them as a separator and a drive mark. The NUL row has an explicit
  // length of 10; a C function would see "a.png" alone.
  const std::pair<std::string, bool> cases[] = {
      {"art/star.svg", true},
      {"star.svg", true},
      {"a/.hidden", true},
      {"a..b.png", true},
      {"", false},
      {"/a.png", false},
      {"a/../b.png", false},
      {"..", false},
      {"./a.png", false},
      {"a//b.png", false},
      {"a/", false},
      {"c:x.png", false},
      {"a\\b.png", false},
      {"a/./b", false},
      {"a\nb.png", false},
      {std::string("a.png\0.svg", 10), false},
      {"a\x7f.png", false},
  };
  for (const auto& [path, safe] : cases) {
    const auto r = manifest::check_asset_path(path);
    EXPECT_EQ(r.has_value(), safe) << path;
    if (!r) {
      EXPECT_EQ(r.error().kind, manifest::ManifestError::Kind::unsafe_path);
      EXPECT_EQ(r.error().text, path);
    }
  }
  // The line break is shown as an escape, so a path with control characters cannot split the
  // message over two lines.
  EXPECT_EQ(manifest::check_asset_path("a\nb").error().message(),
            R"(unsafe asset path "a\nb": must be relative and inside the charm folder)");
}

TEST(ManifestRules, ColoursAreSixHexDigits) {
  // Upper and lower case digits may be mixed, but the length is exact: the three-digit short form
  // and a trailing space both fail.
  const std::pair<const char*, bool> cases[] = {
      {"#a1B2c3", true},   {"#000000", true},  {"#abc", false},     {"a1b2c3", false},
      {"#a1b2c3 ", false}, {"#gggggg", false}, {"#a1b2c3d", false}, {"", false},
  };
  for (const auto& [text, valid] : cases) {
    EXPECT_EQ(manifest::is_hex_color(text), valid) << text;
  }
  // This record is filled directly and has not been validated, so the conversion must cope with a
  // missing or malformed colour and give nothing back. For the good one, the digit pairs 8C, 6A
  // and 3F become 140, 106 and 63.
  manifest::RopeOverrides rope;
  EXPECT_EQ(rope.color_rgb(), std::nullopt);
  rope.color = "#8C6A3F";
  EXPECT_EQ(rope.color_rgb(), (manifest::Rgb{140, 106, 63}));
  rope.color = "#8C6A3";
  EXPECT_EQ(rope.color_rgb(), std::nullopt);
}

// The fallback works for each text separately. Tamil translates the name only, so its origin comes
// from the main record; Hindi has an entry without texts and falls back throughout; Malay takes
// over the description and origin but keeps the main name. A language can be given as a code or as
// an enum value.
TEST(ManifestText, LocalizedFallsBackTextByText) {
  const CharmManifest m = valid_manifest();
  const auto english = m.localized("en");
  EXPECT_EQ(english.name, "Temple bell");
  EXPECT_EQ(english.description, "Rings.");
  const auto tamil = m.localized("ta");
  EXPECT_EQ(tamil.name, "மணி");
  EXPECT_EQ(tamil.origin, "Drawn for us");
  EXPECT_EQ(m.localized(swaylet_core::i18n::Language::ta).name, "மணி");
  EXPECT_EQ(m.localized(swaylet_core::i18n::Language::hi).name, "Temple bell");
  const auto malay = m.localized("ms");
  EXPECT_EQ(malay.name, "Temple bell");
  EXPECT_EQ(malay.description, "y");
  EXPECT_EQ(malay.origin, "x");
}

TEST(ManifestErrors, DisplayAndDebugForms) {
  EXPECT_EQ(manifest::ManifestError::unsupported_version(2).message(),
            "unsupported schemaVersion 2 (this build supports up to 1)");
  EXPECT_EQ(manifest::ManifestError::invalid("rope.length", "must be > 0").message(),
            "invalid field `rope.length`: must be > 0");
  EXPECT_EQ(manifest::ManifestError::parse("x at line 1 column 2").message(),
            "manifest is not valid JSON for schema v1: x at line 1 column 2");
  // The debug form is searched for the name of the error kind, which the display message does not
  // contain; the rest of its layout is left open.
  EXPECT_NE(manifest::ManifestError::invalid_id("A").debug().find("InvalidId"), std::string::npos);
}

// ------------------------------------------------------------ physics settings

TEST(CharmPhysics, ManifestValuesBecomePhysicsSettings) {
  // The numbers follow the order of the comparisons below, so a new column has to be added in the
  // same place in every row.
  struct Case {
    const char* extra;
    float radius, offset, retention, stretch_hz, max_stretch, breeze, length;
  };
  // With a size of 44 the radius is 22, and the offset is 22 too unless something else is given.
  // An attach point at height 0.05 gives (0.5 - 0.05) * 44 = 19.8. At 0.48 the same sum gives only
  // 0.88, so the lower bound of a tenth of the size applies, 4.4. An explicit attachmentOffset of
  // 10 beats the attach point. A cord's feel sets retention and stretch together, and an explicit
  // retention then replaces that one value.
  const Case cases[] = {
      {"", 22, 22, 0.35f, 3, 1.8f, 80, 120},
      {R"("attach": [0.5, 0.05])", 22, 44 * 0.45f, 0.35f, 3, 1.8f, 80, 120},
      {R"("attach": [0.5, 0.48])", 22, 44 * 0.1f, 0.35f, 3, 1.8f, 80, 120},
      {R"("attach": [0.5, 0.1], "physics": {"attachmentOffset": 10})", 22, 10, 0.35f, 3, 1.8f, 80,
       120},
      {R"("cord": {"feel": "heavy"})", 22, 22, 0.2f, 6, 1.35f, 80, 120},
      {R"("cord": {"feel": "light"})", 22, 22, 0.55f, 2, 1.8f, 80, 120},
      {R"("cord": {"feel": "heavy"}, "physics": {"velocityRetentionPerSec": 0.5})", 22, 22, 0.5f, 6,
       1.35f, 80, 120},
      {R"("idle": {"breezeMultiplier": 0}, "rope": {"length": 200})", 22, 22, 0.35f, 3, 1.8f, 0,
       200},
  };
  for (const Case& c : cases) {
    const auto m = CharmManifest::from_json(with_required(c.extra));
    ASSERT_TRUE(m) << c.extra << ": " << m.error().message();
    // The defaults are passed in and the manifest's values are laid over them, so settings a charm
    // does not mention keep what the caller supplied.
    const auto config = m->physics_config(swaylet_physics::PhysicsConfig{});
    EXPECT_EQ(config.charm.radius, c.radius) << c.extra;
    // The offset is the result of a multiplication and may differ in its last bits, so it is
    // compared with a tolerance, unlike the other values.
    EXPECT_FLOAT_EQ(config.charm.attachment_offset, c.offset) << c.extra;
    EXPECT_EQ(config.rope.velocity_retention_per_sec, c.retention) << c.extra;
    EXPECT_EQ(config.rope.stretch_frequency_hz, c.stretch_hz) << c.extra;
    EXPECT_EQ(config.rope.max_stretch_ratio, c.max_stretch) << c.extra;
    EXPECT_EQ(config.breeze.strength, c.breeze) << c.extra;
    EXPECT_EQ(config.rope.length, c.length) << c.extra;
    // No case sets the number of segments, so the default must come through untouched in each of
    // them.
    EXPECT_EQ(config.rope.segments, 14u) << c.extra;
  }
}

}  // namespace
