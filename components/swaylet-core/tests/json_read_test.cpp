/*
 * Checks the typed readers that turn parsed JSON values into numbers, variant indexes and object
 * members, and above all the wording and position of their errors. A reader takes a parsed value
 * and returns either the result or an error; the object reader walks the members, hands them to a
 * callback and remembers which names it met, so that required names can be checked afterwards.
 */
#include "swaylet_core/json_read.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

namespace json = swaylet_core::json;

// A text that does not parse marks the test as failed and yields a default value, so the caller
// can go on without dereferencing an empty result.
json::Value parse(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : json::Value();
}

TEST(JsonRead, DescribesFoundValues) {
  // Numbers are described from their parsed value, not their spelling, so 1e3 appears as 1000.0.
  // The ".0" keeps a fractional number apart from an integer in the message.
  const std::pair<const char*, const char*> cases[] = {
      {"null", "null"},
      {"true", "boolean `true`"},
      {"-3", "integer `-3`"},
      {"1.0", "floating point `1.0`"},
      {"1e3", "floating point `1000.0`"},
      {R"("a\"b")", R"(string "a\"b")"},
      {"[]", "sequence"},
      {"{}", "map"},
  };
  for (const auto& [text, described] : cases) {
    EXPECT_EQ(json::describe(parse(text)), described) << text;
  }
}

TEST(JsonRead, ListsAcceptedNames) {
  const std::string_view one[] = {"path"};
  const std::string_view two[] = {"ritual", "nothing"};
  const std::string_view three[] = {"svg", "png", "emoji"};
  EXPECT_EQ(json::expected_list(one), "`path`");
  EXPECT_EQ(json::expected_list(two), "`ritual` or `nothing`");
  EXPECT_EQ(json::expected_list(three), "one of `svg`, `png`, `emoji`");
}

// Two kinds of refusal are told apart. A whole number outside 0 to 4294967295 (2^32 - 1) is an
// invalid value, while anything not written as a whole number is an invalid type, even 1e0, which
// equals 1.
TEST(JsonRead, IntegersMustBeWholeAndFit) {
  struct Case {
    const char* text;
    const char* error;  // nullptr: reads
  };
  const Case cases[] = {
      {"2", nullptr},
      {"4294967295", nullptr},
      {"4294967296", "invalid value: integer `4294967296`, expected u32"},
      {"-1", "invalid value: integer `-1`, expected u32"},
      {"1.0", "invalid type: floating point `1.0`, expected u32"},
      {"1e0", "invalid type: floating point `1.0`, expected u32"},
      {"\"1\"", "invalid type: string \"1\", expected u32"},
      {"null", "invalid type: null, expected u32"},
  };
  for (const Case& c : cases) {
    const auto r = json::read_u32(parse(c.text));
    if (c.error == nullptr) {
      EXPECT_TRUE(r) << c.text;
    } else {
      ASSERT_FALSE(r) << c.text;
      EXPECT_EQ(r.error().message, c.error);
    }
  }
}

TEST(JsonRead, FloatsTakeAnyNumberWithinTheirRange) {
  EXPECT_EQ(*json::read_f32(parse("44")), 44.0f);
  EXPECT_EQ(*json::read_f32(parse("0.6")), 0.6f);
  // The decimal text is not exactly the largest float but rounds to it, so rounding must happen
  // before the range is judged.
  EXPECT_EQ(*json::read_f32(parse("-3.4028234e38")), -std::numeric_limits<float>::max());
  // Below the smallest single-precision step: the nearest value is zero.
  EXPECT_EQ(*json::read_f32(parse("1e-50")), 0.0f);
  // Past single precision it would be infinite, which no writer gives back.
  EXPECT_EQ(json::read_f32(parse("1e39")).error().message,
            "invalid value: floating point `1e39`, expected f32");
  EXPECT_FALSE(json::read_f32(parse("-1e300")));
  EXPECT_EQ(*json::read_f64(parse("1e300")), 1e300);
  EXPECT_EQ(json::read_f32(parse("true")).error().message,
            "invalid type: boolean `true`, expected f32");
}

TEST(JsonRead, VariantsCompareExactly) {
  const std::string_view names[] = {"ritual", "nothing"};
  // The result is the index into the list of names, so the order of that list is part of the
  // contract with the caller.
  EXPECT_EQ(*json::read_variant(parse(R"("nothing")"), names), 1u);
  EXPECT_EQ(json::read_variant(parse(R"("Ritual")"), names).error().message,
            "unknown variant `Ritual`, expected `ritual` or `nothing`");
}

struct Seen {
  std::vector<std::string> keys;
};

// The callback holds a reference to the caller's record, which must outlive it. It accepts
// whatever value it gets, so failures in the tests using it come from the object reader itself.
json::ObjectFields::OnMember record_into(Seen& seen) {
  return [&seen](std::string_view key, const json::Value&) -> std::expected<void, json::Error> {
    seen.keys.emplace_back(key);
    return {};
  };
}

TEST(JsonRead, ObjectFieldsFollowDocumentOrder) {
  struct Case {
    const char* text;
    json::UnknownKeys unknown;
    const char* error;  // nullptr: reads
  };
  // The columns show what each error points at. An unknown or repeated key is reported at its
  // closing quote (column 17 or 18), a missing field at the object's closing brace (column 11),
  // and a wrong type at the value's first character.
  const Case cases[] = {
      {R"({"id": 1, "extra": {"x": [1]}, "name": 2})", json::UnknownKeys::skip, nullptr},
      {R"({"id": 1, "extra": 0})", json::UnknownKeys::refuse,
       "unknown field `extra`, expected `id` or `name` at line 1 column 17"},
      {R"({"name": 1, "name": 1})", json::UnknownKeys::skip,
       "duplicate field `name` at line 1 column 18"},
      {R"({"name": 1})", json::UnknownKeys::skip, "missing field `id` at line 1 column 11"},
      {R"([1])", json::UnknownKeys::skip,
       "invalid type: sequence, expected struct Thing at line 1 column 1"},
  };
  for (const Case& c : cases) {
    Seen seen;
    // A new reader for each case, because it remembers the names it has met and a reused one would
    // carry them over.
    json::ObjectFields fields("struct Thing", {"id", "name"}, c.unknown);
    auto r = fields.read(parse(c.text), record_into(seen));
    // Required names are checked after a successful read, so a missing field cannot hide an
    // earlier error.
    if (r) {
      r = fields.require({"id", "name"});
    }
    if (c.error == nullptr) {
      EXPECT_TRUE(r) << c.text;
      EXPECT_EQ(seen.keys, (std::vector<std::string>{"id", "name"}));
    } else {
      ASSERT_FALSE(r) << c.text;
      EXPECT_EQ(r.error().to_string(), c.error);
    }
  }
}

TEST(JsonRead, FirstFailureInDocumentOrderWins) {
  // The bad value comes before the duplicate, so it is what is reported.
  json::ObjectFields fields("struct Thing", {"id"}, json::UnknownKeys::skip);
  const auto r =
      fields.read(parse(R"({"id": "x", "id": 1})"),
                  [](std::string_view, const json::Value& v) -> std::expected<void, json::Error> {
                    // An error returned from the callback ends the read and comes back unchanged,
                    // so the second "id" is not reached.
                    if (auto n = json::read_u32(v); !n) {
                      return std::unexpected(n.error());
                    }
                    return {};
                  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "invalid type: string \"x\", expected u32");
}

// The tag may stand before or after the other members, and it is taken out of the body: only
// "path" is left for the variant's own reader. A second tag is refused even when it repeats the
// same value.
TEST(JsonRead, TaggedVariantsFindTheirTagAnywhere) {
  const std::string_view names[] = {"svg", "png"};
  struct Case {
    const char* text;
    const char* error;  // nullptr: reads as "png" with the body {"path": 1}
  };
  const Case cases[] = {
      {R"({"path": 1, "kind": "png"})", nullptr},
      {R"({"kind": "png", "path": 1})", nullptr},
      {R"({"kind": "png", "kind": "png", "path": 1})", "duplicate field `kind`"},
      {R"({"path": 1})", "missing field `kind`"},
      {R"({"kind": "gif"})", "unknown variant `gif`, expected `svg` or `png`"},
      {R"("png")", "invalid type: string \"png\", expected internally tagged enum Art"},
  };
  for (const Case& c : cases) {
    const auto r = json::read_tagged(parse(c.text), "internally tagged enum Art", "kind", names);
    if (c.error == nullptr) {
      ASSERT_TRUE(r) << c.text;
      EXPECT_EQ(r->variant, 1u);
      ASSERT_EQ(r->body.as_object().size(), 1u);
      EXPECT_EQ(r->body.as_object()[0].key, "path");
    } else {
      ASSERT_FALSE(r) << c.text;
      EXPECT_EQ(r.error().message, c.error);
    }
  }
}

}  // namespace
