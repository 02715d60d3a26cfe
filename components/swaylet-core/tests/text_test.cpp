/*
 * Checks the text helpers and the number helpers against fixed inputs and results. Non-ASCII text
 * is spelled out as UTF-8 bytes, so a case shows exactly where a character begins and ends, and
 * malformed bytes can be tested beside valid ones. The text helpers keep malformed bytes rather
 * than fail on them. Among the number helpers, parsing gives no value when a number does not fit,
 * while the saturating ones settle on the nearest limit. The tests share no state and can run in
 * any order.
 */
#include "swaylet_core/text.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <utility>

#include "swaylet_core/numeric.hpp"

namespace {

namespace text = swaylet_core::text;

TEST(Text, TrimsUnicodeWhiteSpace) {
  const std::pair<const char*, const char*> cases[] = {
      {"  star \t\n", "star"},
      {"\xC2\xA0star\xE3\x80\x80", "star"},            // no-break space, ideographic space
      {"\xE2\x80\x82mid dle\xE2\x80\xA8", "mid dle"},  // en space, line separator
      {"\xE2\x80\x8B"
       "x",
       "\xE2\x80\x8B"
       "x"},  // zero-width space is not White_Space
      {"   ", ""},
      {"", ""},
      {"\xFF x \xFF", "\xFF x \xFF"},  // invalid bytes are kept
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(text::trim(in), out) << in;
  }
  EXPECT_TRUE(text::is_blank(" \xE3\x80\x80 "));
  // The literal is split because D and e are hex digits and would be read as part of the escape
  // before them.
  EXPECT_EQ(text::first_word(" \tAsha\xC2\xA0"
                             "Devi  Rao "),
            "Asha");
  // The last byte of this Tamil letter is 0x85, and U+0085 is white space. Testing bytes instead
  // of decoded characters would cut the letter apart.
  EXPECT_EQ(text::first_word("\xE0\xAE\x85 x"), "\xE0\xAE\x85");
  EXPECT_EQ(text::first_word("\xFF\xFE y"), "\xFF\xFE");
  EXPECT_EQ(text::first_word(" \xE3\x80\x80 "), "");
  EXPECT_FALSE(text::is_blank(" . "));
}

TEST(Text, SingleSpacesWords) {
  const std::pair<std::string, std::string> cases[] = {
      {"  a \t\n b  ", "a b"},
      {"a\xE3\x80\x80\xC2\xA0"
       "b",
       "a b"},  // ideographic and no-break spaces
      {"\xE2\x80\xA8", ""},
      {"", ""},
      {"\xF0\x9F\x8D\x80  \xFF", "\xF0\x9F\x8D\x80 \xFF"},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(text::single_spaced(in), out) << in;
  }
}

TEST(Text, CountsScalarValues) {
  EXPECT_EQ(text::count_chars(""), 0u);
  EXPECT_EQ(text::count_chars("abc"), 3u);
  EXPECT_EQ(text::count_chars("caf\xC3\xA9"), 4u);
  // A four-byte and a three-byte character: seven bytes, two characters.
  EXPECT_EQ(text::count_chars("\xF0\x9F\x8D\x80\xE0\xAE\xA4"), 2u);
  EXPECT_EQ(text::count_chars("\xC3"), 1u);  // a cut sequence counts per byte
}

TEST(Text, ValidatesUtf8AndCutsWholeCharacters) {
  EXPECT_TRUE(text::is_valid_utf8("caf\xC3\xA9 \xF0\x9F\x8D\x80"));
  // In order: a sequence cut short, an overlong form of "/", the surrogate U+D800, U+110000 just
  // past the last code point, and a continuation byte with no lead.
  const char* invalid[] = {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80"};
  for (const char* s : invalid) {
    EXPECT_FALSE(text::is_valid_utf8(s)) << s;
  }
  // Three characters take 1 + 2 + 4 = 7 bytes here; the limit counts characters, and the cut never
  // falls inside one.
  EXPECT_EQ(text::first_chars("a\xC3\xA9\xF0\x9F\x8D\x80z", 3), "a\xC3\xA9\xF0\x9F\x8D\x80");
  EXPECT_EQ(text::first_chars("ab", 5), "ab");
  EXPECT_EQ(text::first_chars("\xC3\xA9", 0), "");
}

TEST(Text, QuotesLikeErrorTexts) {
  EXPECT_EQ(text::quoted("plain"), "\"plain\"");
  EXPECT_EQ(text::quoted("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(text::quoted("l1\nl2\t\r"), "\"l1\\nl2\\t\\r\"");
  // The explicit length keeps the leading NUL, which would otherwise end the string at once.
  // Control characters without a short escape are written in hex without padding.
  EXPECT_EQ(text::quoted(std::string_view("\0\x1b\x7f", 3)), "\"\\0\\u{1b}\\u{7f}\"");
  EXPECT_EQ(text::quoted("\xC3\xA9'"), "\"\xC3\xA9'\"");
}

TEST(Text, SentenceStartCapitalisesASmallLatinLetter) {
  // Only the first character may change. The division sign U+00F7 lies among the small Latin-1
  // letters, which are 0x20 above their capitals; plain subtraction would turn it into the
  // multiplication sign U+00D7.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"call mom", "Call mom"},
      {"Time for tea?", "Time for tea?"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\x89t\xC3\xA9"},  // été
      {"\xC5\xBC"
       "aba",
       "\xC5\xBB"
       "aba"},                                                   // żaba
      {"\xC4\xB8", "\xC4\xB8"},                                  // ĸ has no capital
      {"\xC3\xB7 x", "\xC3\xB7 x"},                              // ÷ is no letter
      {"\xE0\xAE\xA4\xE0\xAE\xA3", "\xE0\xAE\xA4\xE0\xAE\xA3"},  // Tamil: no capitals
      {"1 glass", "1 glass"},
      {"", ""},
      {"\xC3", "\xC3"},  // not UTF-8: kept
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(text::sentence_start(in), out) << in;
  }
}

TEST(Numeric, ReadDecimalTakesDigitsWithOnePlus) {
  using swaylet_core::read_decimal;
  EXPECT_EQ(read_decimal("0"), 0u);
  EXPECT_EQ(read_decimal("+42"), 42u);
  EXPECT_EQ(read_decimal("18446744073709551615"), UINT64_MAX);
  // The last entry is one more than the largest 64-bit value, so overflow gives no value instead
  // of wrapping to 0.
  for (const char* bad : {"", "+", "++1", "-1", " 1", "1 ", "1a", "18446744073709551616"}) {
    EXPECT_EQ(read_decimal(bad), std::nullopt) << bad;
  }
  // The type argument sets the range: 4294967296 would fit the default but not 32 bits.
  EXPECT_EQ(read_decimal<std::uint32_t>("4294967295"), 4294967295u);
  EXPECT_EQ(read_decimal<std::uint32_t>("4294967296"), std::nullopt);
}

TEST(Numeric, SaturatingSumsAndDifferences) {
  using swaylet_core::saturating_add;
  using swaylet_core::saturating_sub;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  EXPECT_EQ(saturating_add<std::int64_t>(kMax, 1), kMax);
  EXPECT_EQ(saturating_add<std::int64_t>(kMin, -1), kMin);
  // The negative range is one longer than the positive, so this sum is exact and must not be
  // clamped.
  EXPECT_EQ(saturating_add<std::int64_t>(kMax, kMin), -1);
  // The true result, 2^63, is one above the maximum; the next line's is one below the minimum.
  EXPECT_EQ(saturating_sub<std::int64_t>(0, kMin), kMax);
  EXPECT_EQ(saturating_sub<std::int64_t>(-2, kMax), kMin);
  EXPECT_EQ(saturating_sub<std::int64_t>(5, 7), -2);
  // Unsigned subtraction would wrap to 4294967294; the result stops at 0.
  EXPECT_EQ(saturating_sub<std::uint32_t>(5, 7), 0u);
  EXPECT_EQ(saturating_add<std::uint32_t>(UINT32_MAX, 1), UINT32_MAX);
}

TEST(Numeric, SaturatingCast) {
  using swaylet_core::saturating_cast;
  // Fractions are cut towards zero, not rounded. For NaN and values out of range a plain cast is
  // undefined, so the cases below fix a result: 0 for NaN, else the nearer limit.
  EXPECT_EQ(saturating_cast<int>(2.9f), 2);
  EXPECT_EQ(saturating_cast<int>(-2.9f), -2);
  EXPECT_EQ(saturating_cast<int>(std::nanf("")), 0);
  EXPECT_EQ(saturating_cast<int>(1e30f), INT32_MAX);
  EXPECT_EQ(saturating_cast<int>(-1e30f), INT32_MIN);
  EXPECT_EQ(saturating_cast<std::uint32_t>(-5.0), 0u);
  EXPECT_EQ(saturating_cast<std::uint8_t>(300.0f), 255);
  EXPECT_EQ(saturating_cast<std::int64_t>(9.3e18f), INT64_MAX);
  EXPECT_EQ(saturating_cast<std::uint64_t>(std::numeric_limits<double>::infinity()), UINT64_MAX);
}

}  // namespace
