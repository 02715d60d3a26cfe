/*
 * Checks which window and page may call which command, first by asking the application's authority
 * case by case, then by inspecting the table of allowed commands. decisions() builds the calls
 * with their expected answers, and one parameterised test puts each to a fresh authority. The
 * later tests count the table's entries and build small authorities of their own to show how
 * denied entries, remote grants and the flag for application commands change an answer. The last
 * group tries the pattern matcher alone.
 */
#include "swaylet_shell/permissions.hpp"

#include <gtest/gtest.h>

#include <string>

#include "swaylet_shell/permission_table.hpp"

namespace swaylet_shell {
namespace {

// One call and its expected answer: nullopt in `refusal` means allowed, any other value is the
// exact text of the refusal.
struct Decision {
  std::string command;
  std::string window;
  bool local;
  std::optional<std::string> refusal;
};

class PermissionDecisions : public testing::TestWithParam<Decision> {};

TEST_P(PermissionDecisions, MatchesTheTable) {
  const Decision& d = GetParam();
  Authority authority = application_authority();
  // The label is given as both window and webview, so a grant by either kind of pattern would let
  // the call through.
  CallSite call{d.command, d.window, d.window,
                d.local ? CallOrigin::own_page() : CallOrigin::remote("https://example.org/")};
  EXPECT_EQ(authority.refusal(call), d.refusal) << d.command << " from " << d.window;
}

std::vector<Decision> decisions() {
  std::vector<Decision> cases;
  auto refused = [](const std::string& cmd) { return "Command " + cmd + " not allowed by ACL"; };
  // Each label brings 15 cases: four fixed ones, two for hiding and sizing, one for the content
  // boxes, seven commands refused to every window and one remote call.
  for (std::string_view label : window_labels()) {
    std::string window(label);
    cases.push_back({"plugin:event|listen", window, true, std::nullopt});
    cases.push_back({"plugin:notification|notify", window, true, std::nullopt});
    cases.push_back({"plugin:window|close", window, true, refused("plugin:window|close")});
    cases.push_back({"plugin:window|show", window, true, refused("plugin:window|show")});
    bool quick_add = window == "quick-add";
    for (std::string cmd : {"plugin:window|hide", "plugin:window|set_size"}) {
      // The explicit optional gives both branches of the conditional a common type.
      cases.push_back({cmd, window, true, quick_add ? std::nullopt : std::optional(refused(cmd))});
    }
    // Every window but the main one tells the boxes of its content.
    const std::string boxes = "plugin:window|set_content_boxes";
    cases.push_back(
        {boxes, window, true, window == "main" ? std::optional(refused(boxes)) : std::nullopt});
    for (std::string cmd :
         {"plugin:opener|open_url", "plugin:opener|reveal_item_in_dir", "plugin:updater|check",
          "plugin:deep-link|get_current", "plugin:global-shortcut|register",
          "plugin:autostart|enable", "plugin:webview|create_webview_window"}) {
      cases.push_back({cmd, window, true, refused(cmd)});
    }
    // Granted commands are still refused to a page that is not ours.
    cases.push_back({"plugin:event|listen", window, false, refused("plugin:event|listen")});
  }
  // Labels are matched exactly and case-sensitively.
  cases.push_back({"plugin:event|listen", "Main", true, refused("plugin:event|listen")});
  // Hiding is tried here because only quick-add holds that grant, so a match that ignored case
  // would let this call through.
  cases.push_back({"plugin:window|hide", "Quick-Add", true, refused("plugin:window|hide")});
  cases.push_back({"plugin:event|listen", "settings", true, refused("plugin:event|listen")});
  // Application commands need no grant from our pages, whatever the window...
  cases.push_back({"select_charm", "main", true, std::nullopt});
  cases.push_back({"select_charm", "some-other-window", true, std::nullopt});
  // ...and are refused from any other page, with the name as sent.
  cases.push_back({"select_charm", "main", false, refused("select_charm")});
  cases.push_back({"Select_Charm ", "main", false, refused("Select_Charm ")});
  // A prefix without a plugin is still a plugin command and needs a grant.
  cases.push_back({"plugin:", "main", true, refused("plugin:")});
  cases.push_back({"plugin:event", "main", true, refused("plugin:event")});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, PermissionDecisions, testing::ValuesIn(decisions()));

TEST(PermissionTable, HasTheGrantsOfEveryWindowAndTheQuickAddAndFloatingExtras) {
  CommandTable table = allowed_command_table();
  // 108 commands for all seven windows, two for quick-add alone and one for the floating windows
  // make 111.
  EXPECT_EQ(table.size(), 111u);
  std::size_t quick_add_only = 0;
  std::size_t floating_only = 0;
  for (const auto& [name, grants] : table) {
    // Must end the test on failure, since front() on an empty list is undefined.
    ASSERT_EQ(grants.size(), 1u) << name;
    const ResolvedCommand& grant = grants.front();
    EXPECT_TRUE(grant.local_context);
    EXPECT_TRUE(grant.webview_patterns.empty());
    EXPECT_FALSE(grant.scope_id.has_value());
    if (grant.window_patterns == std::vector<std::string>{"quick-add"}) {
      ++quick_add_only;
    } else if (grant.window_patterns == std::vector<std::string>{"buddy", "clock-card", "countdown",
                                                                 "quick-add", "saying",
                                                                 "scoreboard"}) {
      ++floating_only;
    } else {
      EXPECT_EQ(grant.window_patterns,
                (std::vector<std::string>{"buddy", "clock-card", "countdown", "main", "quick-add",
                                          "saying", "scoreboard"}))
          << name;
    }
  }
  EXPECT_EQ(quick_add_only, 2u);
  EXPECT_EQ(floating_only, 1u);
  // Bytewise order, shorter key first on a common prefix.
  auto remove = table.find("plugin:menu|remove");
  ASSERT_NE(remove, table.end());
  EXPECT_EQ(std::next(remove)->first, "plugin:menu|remove_at");
}

TEST(PermissionTable, CountsPerPlugin) {
  std::map<std::string, int> per_plugin;
  for (const auto& [name, grants] : allowed_command_table()) {
    auto split = split_plugin_command(name);
    ASSERT_TRUE(split.has_value()) << name;
    ++per_plugin[std::string(split->plugin)];
  }
  // The ten counts add up to 111, the table size checked above; the 31 for window include hide,
  // set_size and set_content_boxes, which not every window is granted.
  std::map<std::string, int> expected = {
      {"app", 8},  {"event", 4},     {"image", 5}, {"menu", 22},   {"notification", 16},
      {"path", 8}, {"resources", 1}, {"tray", 12}, {"webview", 4}, {"window", 31}};
  EXPECT_EQ(per_plugin, expected);
  EXPECT_EQ(permission_catalogue_names().size(), 16u);
}

TEST(Authority, DeniedTableWinsOverAllowed) {
  CommandTable allowed = allowed_command_table();
  CommandTable denied;
  // The very grant that allows the call is copied into the denied table, so both tables match and
  // the denial has to decide.
  denied["plugin:event|listen"].push_back(allowed["plugin:event|listen"].front());
  Authority authority(allowed, denied, false);
  EXPECT_EQ(authority.refusal({"plugin:event|listen", "main", "main", CallOrigin::own_page()}),
            "Command plugin:event|listen not allowed by ACL");
}

TEST(Authority, RemoteGrantNeedsAMatchingPageAndWebviewPatternsAreTriedFirst) {
  CommandTable allowed;
  // local_context is false, so this grant covers remote pages only: a page on the named host
  // passes, while another host and our own page are both refused below.
  allowed["plugin:x|y"].push_back(
      ResolvedCommand{false, "https://trusted.test/*", {"main"}, {}, {}});
  // The window pattern does not fit the caller's window "main", but the webview pattern fits its
  // webview "panel", and that alone is enough to allow the call.
  allowed["plugin:x|z"].push_back(ResolvedCommand{true, {}, {"nothing"}, {"panel"}, {}});
  Authority authority(allowed, {}, false);
  EXPECT_EQ(authority.refusal(
                {"plugin:x|y", "main", "main", CallOrigin::remote("https://trusted.test/page")}),
            std::nullopt);
  EXPECT_TRUE(authority.refusal(
      {"plugin:x|y", "main", "main", CallOrigin::remote("https://other.test/page")}));
  EXPECT_TRUE(authority.refusal({"plugin:x|y", "main", "main", CallOrigin::own_page()}));
  EXPECT_EQ(authority.refusal({"plugin:x|z", "main", "panel", CallOrigin::own_page()}),
            std::nullopt);
}

TEST(Authority, FlagMakesApplicationCommandsNeedAGrant) {
  // The last argument puts application commands under the table too. Every name in it is a plugin
  // command, so select_charm finds no grant and even our own page is refused.
  Authority authority(allowed_command_table(), {}, true);
  EXPECT_EQ(authority.refusal({"select_charm", "main", "main", CallOrigin::own_page()}),
            "Command select_charm not allowed by ACL");
}

struct GlobCase {
  std::string pattern;
  std::string text;
  bool matches;
};

class Glob : public testing::TestWithParam<GlobCase> {};

TEST_P(Glob, MatchesWholeTextOnly) {
  const GlobCase& c = GetParam();
  EXPECT_EQ(glob_match(c.pattern, c.text), c.matches) << c.pattern << " ~ " << c.text;
}

// In "*a*d" against "quick-add" the first star takes "quick-", "a" matches, the second star takes
// one "d" and the last "d" ends the text; "*a*e" finds no "e". A "?" needs exactly one character,
// so "m?in" refuses "min". A "]" right after "[" belongs to the set, and a "[" that is never
// closed is an ordinary character.
INSTANTIATE_TEST_SUITE_P(
    Cases, Glob,
    testing::Values(
        GlobCase{"quick-add", "quick-add", true}, GlobCase{"quick-add", "Quick-add", false},
        GlobCase{"quick-add", "quick-addx", false}, GlobCase{"quick-add", "quick", false},
        GlobCase{"main", "", false}, GlobCase{"", "", true}, GlobCase{"*", "", true},
        GlobCase{"*", "anything", true}, GlobCase{"clock-*", "clock-card", true},
        GlobCase{"*-card", "clock-card", true}, GlobCase{"*a*d", "quick-add", true},
        GlobCase{"*a*e", "quick-add", false}, GlobCase{"m?in", "main", true},
        GlobCase{"m?in", "min", false}, GlobCase{"[ms]ain", "sain", true},
        GlobCase{"[!m]ain", "main", false}, GlobCase{"[a-c]x", "bx", true},
        GlobCase{"[a-c]x", "dx", false}, GlobCase{"[]]x", "]x", true}, GlobCase{"a[b", "a[b", true},
        GlobCase{"a-b", "a-b", true}, GlobCase{"a-b", "a_b", false}));

}  // namespace
}  // namespace swaylet_shell
