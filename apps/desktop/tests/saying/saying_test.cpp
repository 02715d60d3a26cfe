// The saying bubble on the recording desktop: its windows, placement, size
// reports, follow thread and closes, and the tap that opens it.

#include "saying/saying.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "commands.hpp"
#include "running_app.hpp"

namespace {

namespace saying = swaylet_desktop::saying;
namespace commands = swaylet_desktop::commands;
namespace json = swaylet_core::json;
namespace manifest = swaylet_core::manifest;
using namespace std::chrono_literals;
using swaylet_desktop::TapAt;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Only the text and the optional note are filled in. The other fields of the message keep their
// defaults, which is why the payloads below carry a null label and no explanations.
manifest::CharmMessage message(std::string text, std::optional<std::string> note = std::nullopt) {
  manifest::CharmMessage m;
  m.text = std::move(text);
  m.note = std::move(note);
  return m;
}

// The fixture's charms, and charms with sayings: "three" (with a style),
// "two", "one".
swaylet_desktop::CharmSource charms_with_sayings() {
  auto source = test_support::fixture_charms();
  // The fixture's loader is copied out before source.load is replaced, and the new lambda holds
  // that copy by value. Calling source.load from inside the lambda would reach the lambda itself
  // instead of the fixture.
  auto plain = source.load;
  source.load =
      [plain](std::string_view id) -> std::expected<swaylet_desktop::CharmFacts, std::string> {
    swaylet_desktop::CharmFacts facts{std::string(id), {}, 50.0f, 100.0f, false, false, false};
    if (id == "three") {
      facts.messages = {message("first"), message("second"), message("third")};
      manifest::MessageStyle style;
      style.size = manifest::MessageSize::large;
      style.accent = "#123456";
      facts.message_style = style;
      return facts;
    }
    if (id == "two") {
      facts.messages = {message("left"), message("right")};
      return facts;
    }
    if (id == "one") {
      facts.messages = {message("only")};
      return facts;
    }
    // Ids not handled above, such as "a" or "gone", get whatever answer the fixture's loader
    // gives, errors included.
    return plain(id);
  };
  return source;
}

// Runs the app against recording fakes with a controllable random source. A test calls
// start_with_sayings first, then opens a bubble directly with open or through the tap handler, and
// reads the result from desktop.window_calls. Follow threads only post their work, so a timed
// close takes effect when follow_until runs it on the test's thread.
class Bubble : public test_support::RunningApp {
 protected:
  void SetUp() override {
    RunningApp::SetUp();
    options.random_fill = [this](std::span<std::uint8_t> bytes) {
      if (!random_works)
        return false;
      // Writes random_number with its most significant byte first. For a four-byte request,
      // 0xFFFFFFF4 becomes FF FF FF F4, and a value of 2 becomes 00 00 00 02.
      for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(random_number >> (8 * (bytes.size() - 1 - i)));
      return true;
    };
  }

  // Builds the app with the options from SetUp, so tests change display_list, random_number or the
  // clock values beforehand when startup should see them. A null id means that no charm hangs.
  swaylet_desktop::controller::App& start_with_sayings(std::optional<std::string> hanging) {
    app = std::make_unique<swaylet_desktop::controller::App>(overlay, desktop,
                                                             charms_with_sayings(), options);
    auto ready = swaylet_desktop::controller::setup(*app);
    EXPECT_TRUE(ready.has_value()) << (ready ? "" : ready.error());
    overlay.shown_charm = std::move(hanging);
    // Startup's own window calls are dropped, so tests can compare the whole list, or an index
    // into it, with what their own steps caused.
    desktop.window_calls.clear();
    return *app;
  }

  // Goes straight to show_bubble and so skips the choice of a saying and the lucky-day check that
  // a tap goes through. Without a clock the bubble is the saying card; with one it is the clock
  // card.
  void open(std::string text, std::optional<saying::Clock> clock = std::nullopt,
            std::chrono::seconds seconds = 15s, TapAt anchor = {640, 100, 1}) {
    saying::show_bubble(*app, anchor, message(std::move(text)), std::nullopt, std::nullopt, clock,
                        seconds);
  }

  // The payloads sent to the windows, as "label text" with " lucky" when lucky.
  std::vector<std::string> sent() const {
    std::vector<std::string> shown;
    for (const std::string& call : desktop.window_calls) {
      if (!call.starts_with("saying "))
        continue;
      // A recorded call has the form "saying <label> <json>". For example, "saying clock-card
      // {...}" loses its first seven characters, the label ends at the next space, and the rest is
      // parsed as JSON.
      const std::string rest = call.substr(7);
      const std::string label = rest.substr(0, rest.find(' '));
      auto payload = json::parse(rest.substr(label.size() + 1));
      if (!payload)
        continue;
      std::string line = label + " " + payload->find("text")->as_string();
      // A note is sent as JSON null when there is none, so finding the key is not enough; only a
      // string is appended.
      if (const json::Value* note = payload->find("note"); note && note->is_string())
        line += " / " + note->as_string();
      // The mark depends on the key being present, whatever its value, so payloads of ordinary
      // sayings must leave the key out.
      if (payload->find("lucky"))
        line += " lucky";
      shown.push_back(line);
    }
    return shown;
  }

  // Matches the whole recorded string, so "hide saying" does not count a hide of the clock card.
  std::size_t count_calls(std::string_view wanted) const {
    return static_cast<std::size_t>(
        std::count(desktop.window_calls.begin(), desktop.window_calls.end(), wanted));
  }

  // Runs what the follow threads post until `done` or a few seconds pass.
  bool follow_until(const std::function<bool()>& done, std::chrono::seconds limit = 5s) {
    // The steady clock keeps the limit right if the system time changes. Posted work runs before
    // each check, so done sees its effects. A false result means that the condition did not come
    // true in time, which some tests expect.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      desktop.run_posted();
      if (done())
        return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  // Enters through the overlay's handler as a real tap does, so it covers the choice of saying,
  // the lucky day and the opening together. The anchor is the same as open's default.
  void tap() { overlay.on_tap(TapAt{640, 100, 1}); }

  bool random_works = true;
  // Zero picks the first saying that may be shown, which keeps the order in the tap tests
  // predictable.
  std::uint32_t random_number = 0;
};

TEST_F(Bubble, OpensTheSayingWindowOnceAndRefillsIt) {
  start_with_sayings("a");
  open("Hello");
  const auto& request = desktop.windows.at("saying");
  EXPECT_EQ(request.address, "index.html?page=saying");
  EXPECT_EQ(request.title, "Swaylet");
  EXPECT_EQ(std::pair(request.width, request.height), std::pair(680, 240));
  EXPECT_FALSE(request.focusable);
  EXPECT_FALSE(request.focused);
  EXPECT_FALSE(request.resizable);
  EXPECT_FALSE(request.decorated);
  EXPECT_TRUE(request.transparent);
  EXPECT_TRUE(request.shaped);
  EXPECT_TRUE(request.always_on_top);
  EXPECT_TRUE(request.skip_taskbar);
  EXPECT_TRUE(request.sticky);
  EXPECT_EQ(request.type, swaylet_desktop::WindowType::notification);
  // Centred under the anchor, 6 points below it, inside the display.
  EXPECT_THAT(
      desktop.window_calls,
      ElementsAre(
          "create index.html?page=saying", "move saying 300 106",
          R"(saying saying {"text":"Hello","note":null,"label":null,"explanations":[],"style":null,"serial":1,"seconds":15})",
          "show saying"));
  EXPECT_EQ(
      json::write_compact(saying::current_saying(*app)),
      R"({"text":"Hello","note":null,"label":null,"explanations":[],"style":null,"serial":1,"seconds":15})");

  desktop.window_calls.clear();
  // The existing window is reused: a second opening sends a new payload but must not create the
  // window again.
  open("Again");
  EXPECT_EQ(count_calls("create index.html?page=saying"), 0u);
  EXPECT_THAT(sent(), ElementsAre("saying Again"));
  EXPECT_TRUE(desktop.window_visible("saying"));
}

TEST_F(Bubble, OneKindHidesTheOther) {
  start_with_sayings("a");
  open("saying");
  // The clock card has its own window and label, so opening it must hide the saying card
  // explicitly, and the other way round below.
  open("⏰ 7:00 AM", saying::Clock::alarm, 30s);
  EXPECT_TRUE(desktop.window_visible("clock-card"));
  EXPECT_FALSE(desktop.window_visible("saying"));
  EXPECT_EQ(
      std::pair(desktop.windows.at("clock-card").width, desktop.windows.at("clock-card").height),
      std::pair(340, 130));
  open("saying again");
  EXPECT_TRUE(desktop.window_visible("saying"));
  EXPECT_FALSE(desktop.window_visible("clock-card"));
}

TEST_F(Bubble, AWindowThatCannotBeBuiltIsReportedOnceAndTriedAgain) {
  start_with_sayings("a");
  desktop.refuse_window = "no display";
  testing::internal::CaptureStderr();
  open("Hello");
  const std::string printed = testing::internal::GetCapturedStderr();
  // Comparing the whole captured text, and not just a part of it, is what proves that the failure
  // is printed once.
  EXPECT_EQ(printed, "[swaylet] could not open the saying bubble: no display\n");
  EXPECT_FALSE(desktop.window_visible("saying"));
  // The payload is kept for a page that mounts later.
  EXPECT_THAT(json::write_compact(saying::current_saying(*app)), HasSubstr(R"("text":"Hello")"));
  desktop.refuse_window.clear();
  // A refused window must not be remembered as built, or this second opening would have nothing to
  // show.
  open("Hello");
  EXPECT_TRUE(desktop.window_visible("saying"));
}

TEST_F(Bubble, PlacedInDesktopPixelsOnTheAnchorsDisplay) {
  auto display = test_support::fixture_display();
  display.frame = {0, 0, 2560, 1600};
  display.visible_frame = {0, 0, 2560, 1600};
  display.scale = 2;
  desktop.display_list = {display};
  start_with_sayings("a");
  open("Hi", std::nullopt, 15s, TapAt{2500, 200, 2});
  // 1360 pixels wide at scale 2: its right edge on the display's.
  EXPECT_EQ(desktop.window_calls[1], "move saying 1200 212");
}

TEST_F(Bubble, SizeReportsGoToTheCallersKindAndPlaceItAgain) {
  start_with_sayings("a");
  open("Hi", std::nullopt, 15s, TapAt{640, 100, 2});
  desktop.window_calls.clear();
  json::Value size = json::Object{json::Member{"width", {}, json::Value(300.2)},
                                  json::Member{"height", {}, json::Value(80.01)}};
  EXPECT_TRUE(commands::invoke(*app, "saying_size", size, "saying").has_value());
  // Reported sizes round up to whole points before scaling, so the content is not cut off: 300.2 ×
  // 80.01 becomes 301 × 81, then 602 × 162 pixels at scale 2. The new left edge is 640 − 301 =
  // 339, and y is 100 + 12 = 112.
  EXPECT_THAT(desktop.window_calls, ElementsAre("resize saying 602 162", "move saying 339 112"));
  EXPECT_EQ(app->bubble.sizes.saying, (saying::BubbleSize{301, 81}));

  // A report from the clock card sizes the clock card, which has no window yet.
  desktop.window_calls.clear();
  json::Value big = json::Object{json::Member{"width", {}, json::Value(90)},
                                 json::Member{"height", {}, json::Value(1000)}};
  EXPECT_TRUE(commands::invoke(*app, "saying_size", big, "clock-card").has_value());
  EXPECT_TRUE(desktop.window_calls.empty());
  // Sizes are held within limits before they are stored: a width of 90 is raised to 120 and a
  // height of 1000 is lowered to 400. The size is kept even though no window exists yet to resize.
  EXPECT_EQ(app->bubble.sizes.clock_card, (saying::BubbleSize{120, 400}));
  EXPECT_EQ(app->bubble.sizes.saying, (saying::BubbleSize{301, 81}));
  // Any other caller counts as the saying card.
  EXPECT_TRUE(commands::invoke(*app, "saying_size", big, "main").has_value());
  EXPECT_EQ(app->bubble.sizes.saying, (saying::BubbleSize{120, 400}));
  // Arguments are read as the shell reads them.
  EXPECT_EQ(commands::invoke(*app, "saying_size", json::Object{}, "saying").error(),
            "command saying_size missing required key width");
}

TEST_F(Bubble, ClosesWhenItsTimeIsUpUnlessThePointerIsOnIt) {
  start_with_sayings("a");
  desktop.outer_rects["saying"] = {300, 106, 680, 240};
  // The point lies inside the window's rectangle, which runs from 300 to 980 across and from 106
  // to 346 down.
  desktop.pointer_at = swaylet_desktop::PixelPoint{500, 200};
  open("Hovered", std::nullopt, 0s);
  // Held open by the pointer past its time.
  EXPECT_FALSE(follow_until([&] { return !desktop.window_visible("saying"); }, 1s));
  desktop.pointer_at = swaylet_desktop::PixelPoint{10, 10};
  EXPECT_TRUE(follow_until([&] { return !desktop.window_visible("saying"); }));
}

TEST_F(Bubble, ClosesWhenTheCharmChangesEvenUnderThePointer) {
  start_with_sayings("a");
  desktop.outer_rects["saying"] = {300, 106, 680, 240};
  desktop.pointer_at = swaylet_desktop::PixelPoint{500, 200};
  open("Until the charm changes", std::nullopt, 15s);
  overlay.shown_charm = "b";
  // The bubble has 15 seconds and follow_until waits at most 5, so a close seen here cannot come
  // from the timer. The changed charm overrides the hovering pointer that would otherwise hold the
  // bubble open.
  EXPECT_TRUE(follow_until([&] { return !desktop.window_visible("saying"); }));
}

TEST_F(Bubble, TheOlderOfTwoQuickOpeningsHidesNothing) {
  start_with_sayings("a");
  open("first", std::nullopt, 0s);
  open("second", std::nullopt, 0s);
  EXPECT_TRUE(follow_until([&] { return !desktop.window_visible("saying"); }));
  // Give the first opening's thread time to wake after the second closed.
  follow_until([] { return false; }, 1s);
  EXPECT_EQ(count_calls("hide saying"), 1u);
  // And a close for an opening that is no longer the latest does nothing.
  open("third");
  // Each opening has its own generation, and a close must name the current one. Passing the
  // previous number stands for a late thread of an earlier opening.
  saying::close_bubble_if_current(*app, "saying", app->bubble.generation.load() - 1);
  EXPECT_TRUE(desktop.window_visible("saying"));
}

TEST_F(Bubble, ExplicitClosesEachCloseTheirOwnKind) {
  start_with_sayings("a");
  open("⏰ 7:00 AM", saying::Clock::alarm, 30s);
  open("saying");
  const auto before = app->bubble.generation.load();
  EXPECT_TRUE(commands::invoke(*app, "saying_close", json::Object{}).has_value());
  // An explicit close also moves the generation on, so a follow thread still waiting for the
  // closed bubble holds an outdated number and can no longer close a later one.
  EXPECT_EQ(app->bubble.generation.load(), before + 1);
  EXPECT_FALSE(desktop.window_visible("saying"));
  // The payload stays for the page.
  EXPECT_FALSE(saying::current_saying(*app).is_null());

  open("⏰ 7:00 AM", saying::Clock::alarm, 30s);
  saying::close_clock_card(*app);
  EXPECT_FALSE(desktop.window_visible("clock-card"));
  // Unlike the saying card, closing the clock card clears the payload, so a page that asks
  // afterwards gets null.
  EXPECT_TRUE(saying::current_saying(*app).is_null());
  EXPECT_TRUE(commands::invoke(*app, "current_saying", json::Object{})->is_null());
}

TEST_F(Bubble, TheDaysFirstTapIsLuckyAndSayingsNeverRepeatInARow) {
  start_with_sayings("three");
  tap();
  tap();
  tap();
  tap();
  // With a random number of 0, each tap takes the first saying that was not just shown. After
  // "first" that is "second", and after "second" it is "first" again, so "third" is not reached.
  EXPECT_THAT(sent(),
              ElementsAre("saying first lucky", "saying second", "saying first", "saying second"));
  std::ifstream file(options.paths.state_file);
  std::stringstream text;
  text << file.rdbuf();
  auto saved = json::parse(text.str());
  ASSERT_TRUE(saved.has_value());
  // The lucky day is saved as a whole number of days since 1970: 1,780,000,000 / 86400 gives 20601
  // with the remainder dropped.
  EXPECT_EQ(saved->find("preferences")->find("luckyDay")->as_i64(), 1'780'000'000 / 86400);
  // The charm's style goes with every saying.
  EXPECT_THAT(desktop.window_calls.end()[-2],
              HasSubstr(R"("style":{"size":"large","accent":"#123456"})"));
}

TEST_F(Bubble, MidnightAndANewTimeZoneMakeTheNextTapLucky) {
  unix_time = 86400 * 20000 + 86399;  // a second before midnight UTC
  start_with_sayings("two");
  tap();
  unix_time += 1;
  tap();
  tap();
  // Five and a half hours east: already the next day there.
  utc_offset = 19800;
  // In UTC this is still day 20001, which has already had its lucky tap. Adding the offset gives
  // 70000 + 19800 = 89800 seconds, more than the 86400 in a day, so the local day is 20002.
  unix_time = 86400 * 20001 + 70000;
  tap();
  EXPECT_THAT(sent(), ElementsAre("saying left lucky", "saying right lucky", "saying left",
                                  "saying right lucky"));
}

TEST_F(Bubble, AnotherCharmClearsTheLinkAndOneSayingRepeats) {
  start_with_sayings("one");
  tap();
  tap();
  overlay.shown_charm = "two";
  tap();
  overlay.shown_charm = "three";
  // Sayings of another charm are not excluded, so all three can be chosen and 2 mod 3 selects the
  // last one.
  random_number = 2;
  tap();
  overlay.shown_charm = "two";
  random_number = 0;
  tap();  // "left" again: the tap on "three" came between
  EXPECT_THAT(sent(), ElementsAre("saying only lucky", "saying only", "saying left", "saying third",
                                  "saying left"));
}

TEST_F(Bubble, ACharmWithoutSayingsShowsTheLuckyLineOnlyOnItsLuckyTap) {
  random_number = 0xFFFFFFF4;  // line 5
  start_with_sayings("a");
  tap();
  tap();
  // The second tap has neither a lucky line nor a saying to show, so it must send nothing and
  // leave a single entry here.
  EXPECT_THAT(sent(), ElementsAre("saying ✨ Your lucky line for today / Today is a good day to "
                                  "start something. lucky"));
  EXPECT_THAT(desktop.window_calls.end()[-2], HasSubstr(R"("style":null)"));
}

TEST_F(Bubble, FallbacksWhenTheRandomSourceFails) {
  random_works = false;
  start_with_sayings("a");
  tap();  // the lucky line: line 8
  overlay.shown_charm = "three";
  // A day later the tap is lucky again, but this charm has sayings of its own, so one of them is
  // marked lucky in place of the general line.
  unix_time += 86400;
  tap();  // generation 1 × 7919 mod 3 = 2
  EXPECT_THAT(sent(), ElementsAre("saying ✨ Your lucky line for today / A short break can bring "
                                  "your best idea. lucky",
                                  "saying third lucky"));
}

TEST_F(Bubble, NoHangingCharmNoBubble) {
  start_with_sayings(std::nullopt);
  tap();
  overlay.shown_charm = "gone";
  tap();
  EXPECT_TRUE(sent().empty());
  // A tap that shows nothing must not use up the day's lucky tap, so the stored day stays at zero.
  EXPECT_EQ(app->shared().snapshot().preferences.lucky_day, 0);
}

}  // namespace
