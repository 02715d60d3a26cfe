/*
 * Follows links from the outside in: picking them out of a command line or an event, passing the
 * gate, parsing them, and acting on the overlay and the menu. A link spends a token whether or not
 * it parses, and a refused one leaves one line on stderr. The gate, the argument filter and the
 * text cleaner are tried alone, the rest on a running application whose overlay and desktop record
 * what is asked of them. The last test covers the desktop entry that names the scheme's handler.
 */
#include "integration/links.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "running_app.hpp"
#include "swaylet_shell/desktop_entry.hpp"

namespace {

namespace links = swaylet_desktop::links;
namespace command = swaylet_core::command;
namespace json = swaylet_core::json;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// ---- the gate ------------------------------------------------------------------

struct GateCase {
  // Becomes part of the test's name, so it has to be unique in the suite and made of letters,
  // digits and underscores.
  std::string name;
  // Times in seconds since the gate's start, and whether each link passes.
  std::vector<std::pair<double, bool>> links;
};

class LinkGateTest : public ::testing::TestWithParam<GateCase> {};

// The gate acts as a bucket of five tokens that refills at two a second. A link takes one whole
// token or is refused, and a refusal keeps the fraction saved so far.
TEST_P(LinkGateTest, PassesABurstOfFiveThenOneEveryHalfSecond) {
  // The row hands its times to admit_at(), so the clock given here has no part in the result.
  links::LinkGate gate(0.0, [] { return 0.0; });
  // One gate serves the whole row, so tokens and the time of the last use carry over from entry to
  // entry.
  for (const auto& [at, passes] : GetParam().links)
    EXPECT_EQ(gate.admit_at(at), passes) << "at " << at;
}

INSTANTIATE_TEST_SUITE_P(
    Gate, LinkGateTest,
    ::testing::Values(
        GateCase{"SixInOneInstant",
                 {{0, true}, {0, true}, {0, true}, {0, true}, {0, true}, {0, false}}},
        // 0.6 tokens at 0.3 s are not enough; 0.4 more by 0.5 s make one.
        GateCase{"RefillAfterEmptying",
                 {{0, true},
                  {0, true},
                  {0, true},
                  {0, true},
                  {0, true},
                  {0.3, false},
                  {0.5, true},
                  {0.5, false}}},
        // Three quiet seconds would be six tokens: the bucket holds five.
        GateCase{"NeverMoreThanFive",
                 {{0, true},
                  {0, true},
                  {0, true},
                  {0, true},
                  {0, true},
                  {3, true},
                  {3, true},
                  {3, true},
                  {3, true},
                  {3, true},
                  {3, false}}},
        // The bucket starts full and is not refilled before its first use.
        GateCase{"FirstUseLate",
                 {{50, true}, {50, true}, {50, true}, {50, true}, {50, true}, {50, false}}},
        // A time before the last use refills nothing and becomes the last use.
        GateCase{"ClockGoingBack",
                 {{10, true},
                  {10, true},
                  {10, true},
                  {10, true},
                  {10, true},
                  {9, false},
                  {9.4, false},
                  {9.5, true}}}),
    [](const auto& info) { return info.param.name; });

TEST(LinkGate, AClockBeforeTheStartCountsAsTheStart) {
  double now = 100.0;
  // The gate reads now through a reference, so the test moves time by assigning to it.
  links::LinkGate gate(100.0, [&now] { return now; });
  for (int i = 0; i < 5; ++i)
    EXPECT_TRUE(gate.admit());
  now = 40.0;  // refills nothing
  EXPECT_FALSE(gate.admit());
  now = 100.5;  // one token in half a second
  EXPECT_TRUE(gate.admit());
  // Had 40 become the last use, 60.5 seconds would have passed by 100.5 and filled the bucket, and
  // this link would get through. The time counted as 100 instead, so there was half a second of
  // refill and one token.
  EXPECT_FALSE(gate.admit());
}

// ---- arguments and error lines ----------------------------------------------------

TEST(LinkArguments, TheSchemeInAnyCaseWithItsColonAfterTheProgramName) {
  const std::vector<std::string> argv = {"swaylet://show",  // the program's name, whatever it is
                                         "swaylet://hide",
                                         "SWAYLET://Show",
                                         "Swaylet:bless",
                                         " swaylet://toggle ",
                                         "swaylet",
                                         "swaylet-notes.txt",
                                         "swaylets://show",
                                         "--debug-physics",
                                         "other://show",
                                         "swaylet:",
                                         ""};
  EXPECT_THAT(links::link_arguments(argv),
              ElementsAre("swaylet://hide", "SWAYLET://Show", "Swaylet:bless", " swaylet://toggle ",
                          "swaylet:"));
  // A list without even a program name is allowed and gives nothing.
  EXPECT_THAT(links::link_arguments(std::vector<std::string>{}), IsEmpty());
}

TEST(Printable, DropsControlCharactersAndKeepsWholeCharacters) {
  // Only the escape byte of a colour code goes; its [31m stays as plain text. C1 controls take two
  // bytes in UTF-8 and go as a pair, while C2 A0, a no-break space, stays. A character that is cut
  // off gives one U+FFFD for each byte left, here three.
  const std::pair<std::string, std::string> rows[] = {
      {"unknown command a\x1b[31mb", "unknown command a[31mb"},
      {"line\nbreak\r\ttab\x7f", "linebreaktab"},
      {"c1 \xC2\x85 and \xC2\x9B gone, \xC2\xA0 kept", "c1  and  gone, \xC2\xA0 kept"},
      {"clover \xF0\x9F\x8D\x80 stays", "clover \xF0\x9F\x8D\x80 stays"},
      {"cut \xF0\x9F\x8D", "cut \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"", ""},
  };
  for (const auto& [in, out] : rows)
    EXPECT_EQ(links::printable(in), out) << in;
}

// ---- intake and commands ------------------------------------------------------------

class LinkIntake : public test_support::RunningApp {
 protected:
  // The lines the intake prints while `run` runs.
  template <typename F>
  std::string printed(F&& run) {
    ::testing::internal::CaptureStderr();
    // What is to be caught must be written before this returns. GoogleTest allows one stderr
    // capture at a time, so calls of printed() cannot be nested.
    run();
    return ::testing::internal::GetCapturedStderr();
  }
  std::string state_charm() { return app->shared().snapshot().charm.value_or(""); }
};

TEST_F(LinkIntake, SixQuickLinksRunFiveAndSayTooManyOnce) {
  start();
  // From visible, five toggles run hide, show, hide, show, hide and end hidden. A sixth would
  // bring the charm back, so the final state shows that it did not run.
  overlay.is_visible = true;
  const std::string lines = printed([&] {
    for (int i = 0; i < 6; ++i)
      links::handle_link(*app, "swaylet://toggle");
  });
  EXPECT_EQ(lines, "[swaylet] ignoring link: too many in a short time\n");
  EXPECT_EQ(std::count(overlay.calls.begin(), overlay.calls.end(), "hide") +
                std::count(overlay.calls.begin(), overlay.calls.end(), "show"),
            5);
  EXPECT_FALSE(overlay.is_visible);
}

TEST_F(LinkIntake, BadLinksSpendTokensAndTheirLinesAreClean) {
  start();
  // Forty characters in 41 bytes, as the accented letter takes two. The report ends with that
  // letter, the 32nd character, so the limit counts characters and does not split one.
  const std::string verb40 = "swaylet://" + std::string(31, 'x') + "\xC3\xA9" + std::string(8, 'y');
  const std::string lines = printed([&] {
    // The report drops the escape byte and gives the command in lower case, hence tele[2jport.
    links::handle_link(*app, "swaylet://tele\x1b[2Jport");
    links::handle_link(*app, "swaylet://show\xff");
    links::handle_link(*app, verb40);
    links::handle_link(*app, "other://show");
    links::handle_link(*app, "swaylet://show?x=%zz");
    // A good link, but the five bad ones before it have used up the burst.
    links::handle_link(*app, "swaylet://show");
  });
  EXPECT_EQ(lines,
            "[swaylet] ignoring link: unknown command tele[2jport\n"
            "[swaylet] ignoring link: not UTF-8 text\n"
            "[swaylet] ignoring link: unknown command " +
                std::string(31, 'x') + "\xC3\xA9\n" +
                "[swaylet] ignoring link: not a swaylet:// link\n"
                "[swaylet] ignoring link: invalid parameter encoding\n"
                "[swaylet] ignoring link: too many in a short time\n");
  EXPECT_THAT(overlay.calls, IsEmpty());
}

// A link that is taken but changes nothing says so in one line, as a link
// that does not parse does.
TEST_F(LinkIntake, EachRefusedLinkWritesOneLine) {
  struct Case {
    const char* link;
    bool visible;
    bool emoji_charm;
    const char* line;
  };
  // The first three rows parse but cannot be carried out. The last three are their counterparts
  // that succeed and print nothing.
  const Case cases[] = {
      {"swaylet://charm?id=nope", true, true, "[swaylet] ignoring link: no charm nope to hang\n"},
      {"swaylet://emoji?e=%F0%9F%8D%80", true, false,
       "[swaylet] ignoring link: no emoji charm to hang\n"},
      {"swaylet://ritual", false, true, "[swaylet] ignoring link: the charm is hidden\n"},
      {"swaylet://emoji?e=%F0%9F%8D%80", true, true, ""},
      {"swaylet://charm?id=b", true, true, ""},
      {"swaylet://ritual", true, true, ""},
  };
  for (const Case& c : cases) {
    // A new application for each row undoes the replaced loader, and the six links do not have to
    // share one burst of five.
    start();
    overlay.is_visible = c.visible;
    if (!c.emoji_charm) {
      // The capture copies the old loader before the assignment replaces it, so other ids still
      // reach it. Calling app->charms.load from inside the lambda would call the lambda itself
      // without end.
      app->charms.load =
          [load = app->charms.load](
              std::string_view id) -> std::expected<swaylet_desktop::CharmFacts, std::string> {
        if (id == "emoji")
          return std::unexpected(std::string("unknown charm"));
        return load(id);
      };
    }
    const std::string lines = printed([&] {
      links::handle_link(*app, c.link);
      // Posted work runs inside the capture, so a line it prints is counted with the link's own.
      desktop.run_posted();
    });
    EXPECT_EQ(lines, c.line) << c.link;
    app.reset();
  }
}

struct CommandCase {
  std::string name;
  command::LinkCommand command;
  bool visible;
  // Compared in full and in order, so an extra overlay call fails the row.
  std::vector<std::string> overlay_calls;
  std::string charm;  // the current charm afterwards
  std::size_t refreshes;
};

class RunCommand : public test_support::RunningApp,
                   public ::testing::WithParamInterface<CommandCase> {};

TEST_P(RunCommand, PerformsTheCommandAndRefreshesTheMenu) {
  start();
  const CommandCase& c = GetParam();
  overlay.is_visible = c.visible;
  // Enters behind the gate and the parser, so a row needs no link text.
  links::run_command(*app, c.command);
  EXPECT_EQ(overlay.calls, c.overlay_calls);
  EXPECT_EQ(app->shared().snapshot().charm, c.charm);
  EXPECT_EQ(refreshes(), c.refreshes);
}

// lucky-star is the charm at the start. A ritual while hidden and an unknown charm leave the
// overlay alone, yet the menu is still refreshed. An emoji changes the charm to the one called
// emoji.
INSTANTIATE_TEST_SUITE_P(
    Commands, RunCommand,
    ::testing::Values(
        CommandCase{"BlessHidden", command::Bless{}, false, {"bless"}, "lucky-star", 1},
        CommandCase{"RitualVisible", command::Ritual{}, true, {"perform_ritual"}, "lucky-star", 1},
        CommandCase{"RitualHidden", command::Ritual{}, false, {}, "lucky-star", 1},
        // Show and hide cancel the re-hide a blessing left pending.
        CommandCase{"Show", command::Show{}, false, {"clear_auto_hide", "show"}, "lucky-star", 1},
        CommandCase{"Hide", command::Hide{}, true, {"clear_auto_hide", "hide"}, "lucky-star", 1},
        CommandCase{
            "ToggleVisible", command::Toggle{}, true, {"clear_auto_hide", "hide"}, "lucky-star", 1},
        CommandCase{
            "ToggleHidden", command::Toggle{}, false, {"clear_auto_hide", "show"}, "lucky-star", 1},
        // The menu's actions refresh once more themselves.
        CommandCase{"Next", command::Next{}, true, {"set_charm a"}, "a", 2},
        CommandCase{"PreviousWraps", command::Previous{}, true, {"set_charm b"}, "b", 2},
        CommandCase{"Charm", command::Charm{"b"}, true, {"set_charm b"}, "b", 2},
        CommandCase{"UnknownCharm", command::Charm{"gone"}, true, {}, "lucky-star", 2},
        CommandCase{
            "Emoji", command::Emoji{"\xF0\x9F\x8D\x80"}, true, {"set_charm emoji"}, "emoji", 1}),
    [](const auto& info) { return info.param.name; });

TEST_F(LinkIntake, AnEmojiTheOverlayRefusesLeavesTheEmojiCharmWithItsOldEmoji) {
  start();
  app->shared().with_state([](auto& state) { state.emoji = "\xF0\x9F\x8C\xB8"; });
  const std::string lines = printed([&] { links::run_command(*app, command::Emoji{"zz"}); });
  EXPECT_EQ(lines, "[swaylet] unknown emoji zz\n");
  // The change of charm stands although the emoji is refused. The stored emoji is replaced only
  // when the overlay takes the new one, so here the old one stays.
  EXPECT_EQ(app->shared().snapshot().charm, "emoji");
  EXPECT_EQ(app->shared().snapshot().emoji, "\xF0\x9F\x8C\xB8");
  EXPECT_THAT(overlay.calls, ElementsAre("set_charm emoji"));
}

TEST_F(LinkIntake, WithoutAnOverlayShowAndHideDoNothingButRefresh) {
  overlay.refuse_install = "";
  start();
  overlay.is_installed = false;
  links::run_command(*app, command::Hide{});
  links::run_command(*app, command::Toggle{});
  EXPECT_THAT(overlay.calls, IsEmpty());
  // One refresh for each command, the same as when there is an overlay to show or hide.
  EXPECT_EQ(refreshes(), 2u);
}

TEST_F(LinkIntake, ALinkEventMustBeAListOfUrlsOrIsIgnoredWhole) {
  start();
  overlay.is_visible = true;
  const json::Value ignored[] = {
      json::Value("swaylet://hide"),
      json::Array{json::Value("swaylet://hide"), json::Value(3)},
      json::Array{json::Value("swaylet://hide"), json::Value("not a url")},
      json::Array{json::Value("swaylet://hide"), json::Value("9p://x")},
      json::Object{},
  };
  const std::string lines = printed([&] {
    for (const json::Value& payload : ignored)
      links::on_deep_link_event(*app, payload);
  });
  // Such a payload is dropped without a word, unlike a single link that is refused.
  EXPECT_EQ(lines, "");
  EXPECT_THAT(overlay.calls, IsEmpty());

  // Each URL in order; one of another scheme is the parser's to refuse.
  const std::string said = printed([&] {
    links::on_deep_link_event(
        *app, json::Array{json::Value("swaylet://hide"), json::Value("https://example.org/"),
                          json::Value("swaylet://show")});
  });
  EXPECT_EQ(said, "[swaylet] ignoring link: not a swaylet:// link\n");
  // The refusal in the middle does not stop the link after it.
  EXPECT_THAT(overlay.calls, ElementsAre("clear_auto_hide", "hide", "clear_auto_hide", "show"));
}

TEST_F(LinkIntake, ASecondLaunchRunsItsLinksOrOpensTheWindow) {
  start();
  overlay.is_visible = true;
  struct Row {
    std::vector<std::string> argv;
    std::vector<std::string> pages;
    std::vector<std::string> overlay_calls;
  };
  // An argument that looks like a link keeps the window closed, even if it cannot be run; without
  // one the launch opens the appearance page. The rows share one application, and only two carry a
  // link, which stays within the burst of five.
  const Row rows[] = {
      {{"swaylet"}, {"appearance"}, {}},
      {{}, {"appearance"}, {}},
      {{"/usr/bin/swaylet", "--debug-physics"}, {"appearance"}, {}},
      {{"swaylet", "swaylet-notes.txt"}, {"appearance"}, {}},
      {{"swaylet", "SWAYLET://Hide/"}, {}, {"clear_auto_hide", "hide"}},
      // A link we cannot run still is no request for the window.
      {{"swaylet", "Swaylet:teleport"}, {}, {}},
      // The program's name is never taken for a link.
      {{"swaylet://show"}, {"appearance"}, {}},
  };
  for (const Row& row : rows) {
    // The application lives on from row to row, so both logs are emptied to show this row's calls
    // alone.
    desktop.window_calls.clear();
    overlay.calls.clear();
    ::testing::internal::CaptureStderr();
    links::on_second_instance(*app, row.argv);
    (void)::testing::internal::GetCapturedStderr();
    // back() on an empty vector is undefined, so the row without arguments gets a label of its
    // own.
    const std::string first = row.argv.empty() ? "(none)" : row.argv.back();
    EXPECT_EQ(main_window_pages(), row.pages) << first;
    EXPECT_EQ(overlay.calls, row.overlay_calls) << first;
  }
}

TEST_F(LinkIntake, LinksTheProgramWasLaunchedWithRunAfterSetup) {
  // Has to be set before the application is built from options.
  options.launch_links = {"swaylet://hide"};
  app = std::make_unique<swaylet_desktop::controller::App>(overlay, desktop,
                                                           test_support::fixture_charms(), options);
  // The link must have hidden the overlay by the time setup() returns, and setup() must still
  // succeed and leave the icon in place.
  ASSERT_TRUE(swaylet_desktop::controller::setup(*app).has_value());
  EXPECT_FALSE(overlay.is_visible);
  EXPECT_TRUE(desktop.icon);
}

// ---- the scheme's handler entry ----------------------------------------------------

TEST(SchemeEntry, RewrittenOnlyWhenItNamesAnotherProgram) {
  // The process id keeps runs at the same time apart. The directory is removed first in case an
  // earlier run with the same id left it behind.
  const auto data =
      std::filesystem::temp_directory_path() / ("swaylet-scheme-" + std::to_string(::getpid()));
  std::filesystem::remove_all(data);
  std::vector<std::string> registered;
  std::string refuse;
  // Stands in for the real registration but does write an entry, since the next call has to find
  // which program is named there. With refuse set it fails before it records or writes anything.
  links::RegisterScheme record =
      [&](const std::filesystem::path& dir, std::string_view id, std::string_view name,
          const std::filesystem::path& program) -> std::expected<void, std::string> {
    if (!refuse.empty())
      return std::unexpected(refuse);
    registered.push_back(program.string());
    auto entry = swaylet_shell::link_handler_entry(name, program);
    // An ofstream does not create directories; without this the entry would be lost with no error.
    std::filesystem::create_directories(dir / "applications");
    // The temporary stream closes at the end of the statement, so the entry is complete when it is
    // next read.
    std::ofstream(dir / "applications" / (std::string(id) + ".desktop")) << *entry;
    return {};
  };
  auto keep = [&](const std::filesystem::path& program) {
    return links::keep_scheme_registered(data, "com.example.swaylet", "Swaylet", program, record);
  };
  // True means that an entry was written. The first call finds none, the second finds the same
  // program and leaves it, and the third finds another path and replaces it.
  EXPECT_EQ(keep("/opt/swaylet/swaylet"), true);
  EXPECT_EQ(keep("/opt/swaylet/swaylet"), false);
  EXPECT_EQ(keep("/home/me/bin/swaylet"), true);
  refuse = "no room";
  // The entry now names the program under /home/me/bin, so a rewrite is tried, and its error comes
  // back unchanged.
  EXPECT_EQ(keep("/opt/swaylet/swaylet"), std::unexpected(std::string("no room")));
  // The second call is missing because it had nothing to write, the last because it was refused.
  EXPECT_THAT(registered, ElementsAre("/opt/swaylet/swaylet", "/home/me/bin/swaylet"));
  std::filesystem::remove_all(data);
}

}  // namespace
