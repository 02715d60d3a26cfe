/*
 * Checks the JSON layer in both directions: text to values with positions, and values back to
 * text. Parsing keeps repeated keys, remembers where keys and values end and reports faults by
 * line and column, so that typed readers can place their own errors later. Writing uses the
 * shortest number that reads back the same and keeps member order. The last test closes the loop
 * by parsing what was written and comparing the values.
 */
#include "swaylet_core/json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

namespace json = swaylet_core::json;

// Parsing does not refuse a repeated key but keeps both members, which lets a later reader report
// the duplicate. A lookup by name would hide it, as it stops at the first match.
TEST(JsonParse, KeepsRepeatedKeysInDocumentOrder) {
  const auto v = json::parse(R"({"a": 1, "b": 2, "a": 3})");
  ASSERT_TRUE(v) << v.error().to_string();
  const json::Object& members = v->as_object();
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0].key, "a");
  EXPECT_EQ(members[2].key, "a");
  EXPECT_EQ(*members[2].value.as_u64(), 3u);
  EXPECT_EQ(*v->find("a")->as_u64(), 1u);  // find gives the first
}

TEST(JsonParse, TellsWholeNumbersFromFractions) {
  struct Case {
    const char* text;
    bool whole;
  };
  // Spelling decides as well as value: a decimal point or an exponent makes a fraction, even in
  // 1.0 or 1E0. The widest whole number is 2^64 - 1 upwards and -2^63 downwards; one step past
  // either end is read as a fraction instead of failing.
  const Case cases[] = {
      {"1", true},
      {"-7", true},
      {"0", true},
      {"1.0", false},
      {"1e3", false},
      {"1E0", false},
      {"-0.5", false},
      {"18446744073709551615", true},
      // Too wide for 64 bits: only readable as a fraction.
      {"18446744073709551616", false},
      {"-9223372036854775809", false},
  };
  for (const Case& c : cases) {
    const auto v = json::parse(c.text);
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(v->is_integer(), c.whole) << c.text;
    EXPECT_TRUE(v->is_number()) << c.text;
  }
  EXPECT_EQ(json::parse("-7")->as_i64(), -7);
  // A negative whole number has no unsigned form, so the accessor gives nothing back rather than a
  // wrapped value.
  EXPECT_EQ(json::parse("-7")->as_u64(), std::nullopt);
  EXPECT_EQ(json::parse("1e3")->as_f64(), 1000.0);
}

TEST(JsonParse, RefusesMalformedInputWithItsPosition) {
  struct Case {
    // A std::string with an explicit length, since a plain C string would end at the embedded NUL
    // and lose what these rows test.
    std::string text;
    std::string message;
    json::Position position;
  };
  const Case cases[] = {
      {"\xEF\xBB\xBF{}", "byte order mark is not allowed", {1, 0}},
      {"{} x", "trailing characters", {1, 4}},
      {"{}\n\n  [", "trailing characters", {3, 3}},
      {"{\"a\" 1}", "expected `:`", {1, 6}},
      {"[1,]", "expected value", {1, 4}},
      {"{\"a\":1,}", "key must be a string", {1, 8}},
      {"[1 2]", "expected `,` or `]`", {1, 4}},
      {"// c\n{}", "expected value", {1, 1}},
      {"\"abc", "EOF while parsing a string", {1, 4}},
      {"\"a\\qb\"", "invalid escape", {1, 3}},
      {"NaN", "expected value", {1, 1}},
      {"", "EOF while parsing a value", {1, 0}},
      {"\"\xff\"", "invalid unicode code point or control character in string", {1, 2}},
      // The reader would stop at a NUL as at the end of the text.
      {std::string("123\0 456", 8), "NUL byte in the text", {1, 4}},
      {std::string("[\"a\0\"]", 6), "NUL byte in the text", {1, 4}},
      {std::string("{}\0", 3), "NUL byte in the text", {1, 3}},
      // A surrogate escape stands only as the first half of a pair.
      {R"("\udc00")", "lone surrogate in hex escape", {1, 8}},
      {R"(["a\udfff b"])", "lone surrogate in hex escape", {1, 13}},
      {R"({"\udc00": 1})", "lone surrogate in hex escape", {1, 10}},
      {R"("\ud83c")", "lone leading surrogate in hex escape", {1, 2}},
      {R"("\ud83c\ud83c")", "lone leading surrogate in hex escape", {1, 2}},
      // A number a double cannot hold is no infinity.
      {"1.8e308", "number out of range", {1, 1}},
      {"[-9e308]", "number out of range", {1, 2}},
      {"1e400", "number out of range", {1, 1}},
  };
  for (const Case& c : cases) {
    const auto v = json::parse(c.text);
    ASSERT_FALSE(v) << c.text;
    EXPECT_EQ(v.error().message, c.message) << c.text;
    EXPECT_EQ(v.error().position, c.position)
        << c.text << " at " << v.error().position.line << ":" << v.error().position.column;
  }
}

TEST(JsonParse, NumbersNearTheEdgesOfADouble) {
  EXPECT_EQ(json::parse("1.7976931348623157e308")->as_f64(), std::numeric_limits<double>::max());
  // Too small to tell from zero: zero, keeping the sign.
  const auto tiny = json::parse("-1e-400");
  ASSERT_TRUE(tiny);
  EXPECT_EQ(tiny->as_f64(), 0.0);
  // The sign needs its own check, because -0.0 compares equal to 0.0.
  EXPECT_TRUE(std::signbit(tiny->as_f64()));
  EXPECT_EQ(json::parse("0.0000000000000000000000000000000000000000000000000001e-300")->as_f64(),
            0.0);
  EXPECT_EQ(json::parse("4.9e-324")->as_f64(), std::numeric_limits<double>::denorm_min());
}

TEST(JsonParse, LimitsNesting) {
  // Builds depth opening brackets followed by as many closing ones, so the text is valid and depth
  // alone decides. The default limit lets 128 levels through and refuses 129.
  const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(json::parse(nested(128)));
  const auto deep = json::parse(nested(129));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().message, "recursion limit exceeded");
  // The limit can be lowered by the caller: five levels fail against a maximum of four.
  EXPECT_FALSE(json::parse(nested(5), {.max_depth = 4}));
  // Far past the limit must fail cleanly, not exhaust the stack.
  EXPECT_FALSE(json::parse(nested(100000)));
}

TEST(JsonParse, AnObjectRootRefusesEveryOtherValueAtItsFirstToken) {
  struct Case {
    std::string text;
    json::Position position;
  };
  // Arrays are refused at their bracket: neither the broken rest nor a
  // nesting past the limit is ever reached.
  const Case cases[] = {
      {"[1, 2, 3]", {1, 1}},
      {"  \n [1, 2, x", {2, 2}},
      {std::string(100000, '[') + "}", {1, 1}},
      {"\"payload\"", {1, 9}},
      {"4", {1, 1}},
      {"null", {1, 4}},
      {"false", {1, 5}},
  };
  // Scalars are reported at their last character, as the token must be read before it is refused:
  // "null" gives column 4 and "false" column 5.
  for (const Case& c : cases) {
    for (const bool in_place : {false, true}) {
      // Each round works on its own copy, so one entry point cannot affect the text the other one
      // reads.
      std::string text = c.text;
      const auto v = in_place ? json::parse_members(text, {}, {.object_root = true})
                              : json::parse(text, {.object_root = true});
      // Messages show only the first 20 characters, because one case is 100000 brackets long.
      ASSERT_FALSE(v) << c.text.substr(0, 20);
      EXPECT_EQ(v.error().message, "top-level value is not an object") << c.text.substr(0, 20);
      EXPECT_EQ(v.error().position, c.position)
          << c.text.substr(0, 20) << " at " << v.error().position.line << ":"
          << v.error().position.column;
    }
  }
  EXPECT_TRUE(json::parse(R"( {"a": [1, {"b": "c"}]} )", {.object_root = true}));
  // Without the option any value reads.
  EXPECT_TRUE(json::parse("[1, 2, 3]"));
}

TEST(JsonParse, KeptMembersEndAtTheFirstRepeatOfAKeptKey) {
  static constexpr std::string_view keep[] = {"a", "b"};
  // Members outside the kept names, "x" and "c", are dropped. The first "a" and "b" stay, the
  // second "a" is kept as the repeat, and the later "b" and "a" are gone, which leaves three
  // members.
  std::string text = R"({"a": 1, "x": [1], "b": 2, "a": 3, "b": 4, "a": 5, "c": 6})";
  const auto v = json::parse_members(text, keep);
  ASSERT_TRUE(v) << v.error().to_string();
  const json::Object& members = v->as_object();
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0].key, "a");
  EXPECT_EQ(members[1].key, "b");
  // The repeat itself is there for the reader to refuse, nothing after it.
  EXPECT_EQ(members[2].key, "a");
  EXPECT_EQ(*members[2].value.as_u64(), 3u);
  // What follows the repeat is still read and checked.
  std::string broken = R"({"a": 1, "a": 2, "b": [})";
  EXPECT_EQ(json::parse_members(broken, keep).error().message, "expected value");
}

TEST(JsonParse, RecordsWhereValuesEnd) {
  const auto v = json::parse("{\n  \"size\": \"big\",\n  \"kind\": [1]\n}");
  ASSERT_TRUE(v);
  const auto& members = v->as_object();
  // Ends are inclusive: "size" closes its quote in column 8 and "big" in column 15. The end of the
  // root is its closing brace, which is where a missing field gets reported.
  EXPECT_EQ(members[0].key_end, (json::Position{2, 8}));
  EXPECT_EQ(members[0].value.end(), (json::Position{2, 15}));
  EXPECT_EQ(members[1].value.start(), (json::Position{3, 11}));
  EXPECT_EQ(v->end(), (json::Position{4, 1}));
  const json::Error e{"missing field `id`", v->end()};
  EXPECT_EQ(e.to_string(), "missing field `id` at line 4 column 1");
}

TEST(JsonParse, ResolvesEscapesInKeysAndStrings) {
  // The key is compared after its escape is resolved, so a lookup for "name" finds it. The two
  // surrogates combine to one code point, 0x10000 + 0x3C * 0x400 + 0x340 = 0x1F340, written as
  // four UTF-8 bytes.
  const auto v = json::parse(R"({"n\u0061me": "caf\u00e9 \ud83c\udf40\n"})");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->as_object()[0].key, "name");
  EXPECT_EQ(v->find("name")->as_string(), "caf\xC3\xA9 \xF0\x9F\x8D\x80\n");
}

TEST(JsonWrite, FloatsInTheirShortestForm) {
  struct Case {
    float value;
    const char* text;
  };
  // Whole floats get ".0" so that they read back as fractions. The switch to an exponent lies
  // between 0.000001 and 1e-7 for small values and between 1e12 and 1e13 for large ones; doubles
  // keep the plain form longer, up to 1e15 at least. JSON has no infinity or NaN, so both become
  // null.
  const Case cases[] = {
      {0.6f, "0.6"},
      {44.0f, "44.0"},
      {0.0f, "0.0"},
      {-0.0f, "-0.0"},
      {0.5f, "0.5"},
      {1.4f, "1.4"},
      {0.1f, "0.1"},
      {-2.25f, "-2.25"},
      {123456.7f, "123456.7"},
      {0.000001f, "0.000001"},
      {0.0000001f, "1e-7"},
      {1.5e-7f, "1.5e-7"},
      {1e12f, "1000000000000.0"},
      {1e13f, "1e13"},
      {16777216.0f, "16777216.0"},
      {std::numeric_limits<float>::infinity(), "null"},
      {std::numeric_limits<float>::quiet_NaN(), "null"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json::format_f32(c.value), c.text) << c.text;
  }
  EXPECT_EQ(json::format_f64(0.1), "0.1");
  EXPECT_EQ(json::format_f64(1e15), "1000000000000000.0");
  EXPECT_EQ(json::format_f64(1e16), "1e16");
  EXPECT_EQ(json::format_f64(0.00001), "0.00001");
}

TEST(JsonWrite, ShortestFloatsReadBackExactly) {
  // Multiplying by 1.37 gives floats with untidy digits over several magnitudes. The parser
  // returns a double, so the value is narrowed again before the exact comparison.
  for (float f = 0.001f; f < 5000.0f; f *= 1.37f) {
    const auto v = json::parse(json::format_f32(f));
    ASSERT_TRUE(v);
    EXPECT_EQ(static_cast<float>(v->as_f64()), f) << json::format_f32(f);
  }
}

TEST(JsonWrite, PrettyFormKeepsKeyOrder) {
  // The keys are deliberately out of alphabetical order, which would expose a writer that sorts.
  // Empty containers must stay on one line, the control character must be escaped, and the
  // two-byte UTF-8 letter must pass through as it is.
  const json::Value v(json::Object{
      {"zeta", {}, 1},
      {"alpha", {}, json::Array{true, nullptr, 0.5f}},
      {"empty", {}, json::Object{}},
      {"none", {}, json::Array{}},
      {"text", {}, "a \"q\" \\ \x01 \xC3\xA9"},
  });
  EXPECT_EQ(json::write_pretty(v),
            "{\n"
            "  \"zeta\": 1,\n"
            "  \"alpha\": [\n"
            "    true,\n"
            "    null,\n"
            "    0.5\n"
            "  ],\n"
            "  \"empty\": {},\n"
            "  \"none\": [],\n"
            "  \"text\": \"a \\\"q\\\" \\\\ \\u0001 \xC3\xA9\"\n"
            "}");
  EXPECT_EQ(json::write_compact(v),
            "{\"zeta\":1,\"alpha\":[true,null,0.5],\"empty\":{},\"none\":[],"
            "\"text\":\"a \\\"q\\\" \\\\ \\u0001 \xC3\xA9\"}");
}

TEST(JsonWrite, WrittenTextReadsBackEqual) {
  const char* text = R"({"a":[1,-2,3.25,"x",{"b":null,"c":false}],"d":{}})";
  const auto v = json::parse(text);
  ASSERT_TRUE(v);
  EXPECT_EQ(json::write_compact(*v), text);
  const auto again = json::parse(json::write_pretty(*v));
  ASSERT_TRUE(again);
  // Indentation puts the values at other positions than in the compact source, so this equality
  // can hold only if positions are left out of the comparison.
  EXPECT_EQ(*again, *v);
}

}  // namespace
