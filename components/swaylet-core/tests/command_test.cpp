/*
 * Checks how link text is turned into a command or an error message. Each table row holds a link
 * and the exact text expected for it; outcome() runs the parser and flattens either result into
 * one string, so a single string comparison covers success and failure alike. The decoding and
 * parameter lookup helpers are also called directly, for cases that need no whole link. The tests
 * share only constant data, so they can run in any order.
 */
#include "swaylet_core/command.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace command = swaylet_core::command;
using command::LinkCommand;
using command::LinkError;

// A readable form of a parse result, so a table can state what it expects.
std::string outcome(std::string_view link) {
  const auto r = command::parse(link);
  if (!r) {
    return "error: " + r.error().message();
  }
  // The chain has no return after its last branch, so a command type added to the variant needs a
  // branch of its own here.
  return std::visit(
      [](const auto& c) -> std::string {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, command::Bless>)
          return "bless";
        if constexpr (std::is_same_v<T, command::Ritual>)
          return "ritual";
        if constexpr (std::is_same_v<T, command::Show>)
          return "show";
        if constexpr (std::is_same_v<T, command::Hide>)
          return "hide";
        if constexpr (std::is_same_v<T, command::Toggle>)
          return "toggle";
        if constexpr (std::is_same_v<T, command::Next>)
          return "next";
        if constexpr (std::is_same_v<T, command::Previous>)
          return "previous";
        // The test must be `if constexpr`: only some command types carry data, and a plain `if`
        // would have to compile `c.id` for all of them.
        if constexpr (std::is_same_v<T, command::Charm>)
          return "charm " + c.id;
        if constexpr (std::is_same_v<T, command::Emoji>)
          return "emoji " + c.e;
      },
      *r);
}

struct Case {
  std::string link;
  std::string expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the link when a row fails, instead
// of a raw byte dump of the struct.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.link;
}

class LinkParse : public testing::TestWithParam<Case> {};

TEST_P(LinkParse, GivesTheCommandOrError) {
  EXPECT_EQ(outcome(GetParam().link), GetParam().expected);
}

// "swaylet://show" followed by slashes, which the verb drops, up to `bytes`.
std::string padded_to(std::size_t bytes) {
  const std::string link = "swaylet://show";
  // The link is 14 bytes, so 512 gives 498 slashes. `bytes` must be at least 14, because the
  // unsigned subtraction would wrap below that.
  return link + std::string(bytes - link.size(), '/');
}

// Rows at a limit come in pairs, one on each side. Eight parameters pass and nine fail, with empty
// pieces between ampersands not counted. A value may have 64 bytes after decoding: 63 letters plus
// `%41` is 66 bytes as written but 64 decoded, so it passes. The last row is 513 bytes only
// because of its leading space, which shows that length is checked before trimming. The `teleport`
// row shows that bad encoding is reported ahead of an unknown verb.
const Case kCases[] = {
    {"  SWAYLET://Show/ \n", "show"},
    {"Swaylet://bless", "bless"},
    {"swaylet://ritual", "ritual"},
    {"swaylet://hide", "hide"},
    {"swaylet://toggle", "toggle"},
    {"swaylet://show///", "show"},
    {"swaylet:///show", "error: unknown command /show"},
    {"swaylet://show#frag", "error: unknown command show#frag"},
    {"swaylet://PREV", "previous"},
    {"swaylet://previous", "previous"},
    {"swaylet://charm?id=lucky-star", "charm lucky-star"},
    {"swaylet://charm?ID=lucky-star", "charm lucky-star"},
    {"swaylet://charm?id=Lucky-Star", "error: invalid parameter id"},
    {"swaylet://charm", "error: missing parameter id"},
    {"swaylet://charm?id=-star", "error: invalid parameter id"},
    {"swaylet://charm?id=star-", "error: invalid parameter id"},
    {"swaylet://charm?id=lucky-star&id=other", "charm lucky-star"},
    {"swaylet://emoji?e=%F0%9F%8D%80", "emoji \xF0\x9F\x8D\x80"},
    {"swaylet://emoji?e", "error: invalid parameter e"},
    {"swaylet://emoji?e=", "error: invalid parameter e"},
    {"swaylet://emoji?e=12345678", "emoji 12345678"},
    {"swaylet://emoji?e=123456789", "error: invalid parameter e"},
    {"swaylet://emoji", "error: missing parameter e"},
    {"swaylet://next?a&b&c&d&e&f&g&h", "next"},
    {"swaylet://next?a&b&c&d&e&f&g&h&i", "error: invalid parameter too many parameters"},
    {"swaylet://next?a&&b&&c&d&e&f&g&h&", "next"},
    {"swaylet://show?x=" + std::string(64, 'v'), "show"},
    {"swaylet://show?x=" + std::string(65, 'v'), "error: invalid parameter value too long"},
    {"swaylet://show?x=" + std::string(63, 'v') + "%41", "show"},
    {"swaylet://show?x=" + std::string(64, 'v') + "%41", "error: invalid parameter value too long"},
    {"swaylet://show?x=%zz", "error: invalid parameter encoding"},
    {"swaylet://show?x=%4", "error: invalid parameter encoding"},
    {"swaylet://show?x=%+4", "error: invalid parameter encoding"},
    {"swaylet://show?x=%C3", "error: invalid parameter encoding"},
    {"swaylet://show?%zz=1", "error: invalid parameter encoding"},
    {"swaylet://teleport?x=%zz", "error: invalid parameter encoding"},
    {"swaylet://emoji?e=a+b", "emoji a b"},
    {"swaylet://", "error: unknown command "},
    {"other://show", "error: not a swaylet:// link"},
    {"swaylet:show", "error: not a swaylet:// link"},
    {"swaylet://" + std::string(40, 'Q'), "error: unknown command " + std::string(32, 'q')},
    {padded_to(512), "show"},
    {" " + padded_to(512), "error: link is too long"},
};

INSTANTIATE_TEST_SUITE_P(Table, LinkParse, testing::ValuesIn(kCases));

TEST(LinkParse, UnknownVerbIsCutAtWholeCharacters) {
  // 31 letters and then a two-byte character: the cut keeps it whole.
  const std::string verb = std::string(31, 'a') + "\xC3\xA9" + "zzz";
  // The expected verb is 31 + 2 = 33 bytes, one more than the 32 kept from the all-ASCII verb in
  // the table, so a plain cut at 32 bytes would fail here.
  EXPECT_EQ(outcome("swaylet://" + verb),
            "error: unknown command " + std::string(31, 'a') + "\xC3\xA9");
}

TEST(PercentDecode, DecodesBytesAndRequiresUtf8) {
  EXPECT_EQ(*command::percent_decode("a+b%2Fc%2f"), "a b/c/");
  EXPECT_EQ(*command::percent_decode("%C3%A9"), "\xC3\xA9");
  EXPECT_FALSE(command::percent_decode("%"));
  EXPECT_FALSE(command::percent_decode("%A"));
  // The hex digits are well formed, but the byte 0xFF can't occur in UTF-8, so the decoded text is
  // refused.
  EXPECT_FALSE(command::percent_decode("%FF"));
}

TEST(RequiredParam, TakesTheFirstOrNamesTheMissingOne) {
  const command::Params params = {{"id", "one"}, {"id", "two"}};
  EXPECT_EQ(*command::required_param(params, "id"), "one");
  EXPECT_EQ(command::required_param(params, "e").error(), LinkError::missing_parameter("e"));
}

}  // namespace
