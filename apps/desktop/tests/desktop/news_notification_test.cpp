// The day's news banner reaches the session's notification server through the
// application's notices tick and the shell's notifier, its body kept literal
// (escaped for servers that read markup). Run inside scripts/with-test-desktop.sh.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "desktop/notification_server.hpp"
#include "integration/notices.hpp"
#include "running_app.hpp"
#include "swaylet_core/banners.hpp"
#include "swaylet_shell/notifications.hpp"

namespace {

namespace json = swaylet_core::json;

// The recording desktop, but with the notifications the program sends.
class NotifyingDesktop : public test_support::FakeDesktop {
 public:
  // Replaces the recording with a real send, and hands a failure back to the application as the
  // error text.
  std::expected<void, std::string> notify(std::string_view title, std::string_view body) override {
    return notifier_.show(title, body);
  }

 private:
  // The identifier given first comes back as the leading field of the line that the server
  // records.
  swaylet_shell::Notifier notifier_{"com.quillmarsh.swaylet", "Swaylet"};
};

TEST(NewsNotification, TheBannerIsAnnouncedWithItsBodyEscaped) {
  // Stands before the application is built, so that a server is there to receive the banner.
  swaylet_shell_test_support::NotificationServer server;
  // The banners are set for the whole process, where the tick finds them. Title and text both hold
  // an ampersand, and the text has tags too, to tell apart what is escaped and what is not.
  swaylet_core::banners::set_from(
      json::Array{json::Object{{"id", {}, "fish"},
                               {"kind", {}, "charms"},
                               {"title", {}, "Fish & chips week"},
                               {"text", {}, "Five <b>new</b> charms & more"},
                               {"button", {}, "Open"},
                               {"target", {}, "none"},
                               {"targetId", {}, ""},
                               {"pictures", {}, json::Array{}},
                               {"starts", {}, "2026-05-01"},
                               {"ends", {}, "2026-06-30"},
                               {"notify", {}, true}}});

  test_support::TestHome home("news");
  swaylet_desktop::controller::AppOptions options = home.options;
  // This moment is 28 May 2026 in UTC, inside the banner's run from 1 May to 30 June.
  options.unix_time = [] { return std::int64_t{1'780'000'000}; };
  test_support::FakeOverlay overlay;
  NotifyingDesktop desktop;
  swaylet_desktop::controller::App app(overlay, desktop, test_support::fixture_charms(), options);
  ASSERT_TRUE(swaylet_desktop::controller::setup(app).has_value());

  swaylet_desktop::notices::Notices notices(swaylet_desktop::saying::app_bubble(),
                                            [] { return 0.0; });
  // Runs the tick directly, without waiting for a timer to post it.
  notices.tick(app);

  // The title keeps its bare ampersand, while the text is escaped and then followed by the hint
  // about the tray icon.
  EXPECT_EQ(server.received(),
            (std::vector<std::string>{"com.quillmarsh.swaylet|Fish & chips week|Five "
                                      "&lt;b&gt;new&lt;/b&gt; charms &amp; more Open Swaylet "
                                      "from the tray icon to see it."}));
  // Once announced, the banner's id is kept in the preferences.
  EXPECT_EQ(app.shared().snapshot().preferences.news_notified, std::vector<std::string>{"fish"});
}

}  // namespace
