/*
 * Starts the desktop controller against a loopback HTTP server and checks the install report it
 * posts: the body, what is stored after an answer, and the cases that send nothing. The fixture
 * prepares options over a temporary home, and start_against sets the app up and then stops its
 * threads, so requests, stored state and printed text are read after the report has ended. What
 * one app saves in that home is there for the next, which lets a test start twice. The last test
 * checks when plain http is allowed and needs no app.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "app_fakes.hpp"
#include "controller.hpp"
#include "test_http_server.hpp"

namespace {

namespace controller = swaylet_desktop::controller;
namespace json = swaylet_core::json;

constexpr std::int64_t kNow = 1'780'000'000;  // day 20601 UTC

class InstallReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home = std::filesystem::temp_directory_path() /
           ("swaylet-report-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that ended early may have left this folder behind, and a report day stored in it would
    // keep the app from sending.
    std::filesystem::remove_all(home);
    options.paths = *swaylet_desktop::app_paths(std::nullopt, home.string());
    options.version = "0.1.11";
    options.periods = {std::chrono::hours(1), std::chrono::hours(1), std::chrono::hours(1),
                       std::chrono::hours(1), std::chrono::hours(1)};
    options.unix_time = [] { return kNow; };
    // Spaces at both ends, a tab and a newline, so the report test can see the ends trimmed and
    // each inner run of blanks become one space.
    options.computer_name = [] { return std::string("  Priya's\tdesk \n top "); };
  }
  void TearDown() override {
    app.reset();
    std::filesystem::remove_all(home);
  }

  void start_against(const test_support::TestHttpServer& server) {
    options.endpoints = server::endpoints_from(server.origin(), std::string_view());
    app = std::make_unique<controller::App>(overlay, desktop, swaylet_desktop::builtin_charms(),
                                            options);
    ASSERT_TRUE(controller::setup(*app).has_value());
    app->threads.stop();  // waits for the report to end
  }

  std::filesystem::path home;
  controller::AppOptions options;
  test_support::FakeOverlay overlay;
  test_support::FakeDesktop desktop;
  std::unique_ptr<controller::App> app;
};

TEST_F(InstallReportTest, AnAcceptedReportSendsItsKeysInOrderAndStoresTheDay) {
  test_support::TestHttpServer server(
      [](const test_support::HttpRequest&) { return test_support::HttpReply(200, "{}"); });
  start_against(server);
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/functions/v1/swaylet-install");
  auto body = json::parse(requests[0].body);
  ASSERT_TRUE(body.has_value());
  std::vector<std::string> keys;
  for (const auto& member : body->as_object())
    keys.push_back(member.key);
  EXPECT_THAT(keys, ::testing::ElementsAre("appVersion", "device", "install", "locale", "os"));
  EXPECT_EQ(body->find("appVersion")->as_string(), "0.1.11");
  EXPECT_EQ(body->find("device")->as_string(), "Priya's desk top");
  EXPECT_EQ(body->find("locale")->as_string(), "en-IN");
  EXPECT_EQ(body->find("os")->as_string(), "linux");
  auto state = app->shared().snapshot();
  EXPECT_EQ(body->find("install")->as_string(), state.install_id.value());
  // 1'780'000'000 / 86'400 is 20601.85, and the whole part is the day.
  EXPECT_EQ(state.install_reported_day, 20601u);

  // A second start on the same UTC day sends nothing.
  app.reset();
  // The home and the fixed clock are unchanged, so the new app finds day 20601 stored and the
  // current day equal to it. The server kept its list, so the count covers both starts.
  start_against(server);
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(InstallReportTest, AnErrorAnswerPrintsTheFailureAndStoresNothing) {
  test_support::TestHttpServer server([](const test_support::HttpRequest&) {
    return test_support::HttpReply(400, R"({"error":"install id refused"})");
  });
  ::testing::internal::CaptureStderr();
  // start_against returns after the report has ended, so the failure line falls inside the
  // capture.
  start_against(server);
  std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(printed, ::testing::HasSubstr("[swaylet] install report failed: ")) << printed;
  EXPECT_THAT(printed, ::testing::HasSubstr("install id refused"));
  EXPECT_FALSE(app->shared().snapshot().install_reported_day.has_value());
}

TEST_F(InstallReportTest, NothingIsSentWhenTheUserSaidNoOrNoHostIsSet) {
  test_support::TestHttpServer server(
      [](const test_support::HttpRequest&) { return test_support::HttpReply(200, "{}"); });
  std::filesystem::create_directories(options.paths.folder);
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // app starts.
  std::ofstream(options.paths.state_file) << R"({"preferences": {"shareInstallInfo": false}})";
  start_against(server);
  EXPECT_TRUE(server.requests().empty());

  app.reset();
  // Without the refusal on disk, the missing host is the one reason left for sending nothing.
  std::filesystem::remove(options.paths.state_file);
  ::testing::internal::CaptureStderr();
  options.endpoints = {};
  app = std::make_unique<controller::App>(overlay, desktop, swaylet_desktop::builtin_charms(),
                                          options);
  ASSERT_TRUE(controller::setup(*app).has_value());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[swaylet] install report not sent: no server is configured in this build\n");
}

TEST(EndpointsFromEnvironment, PlainHttpOnlyForLoopback) {
  auto local = server::endpoints_from("http://127.0.0.1:8080", std::nullopt);
  EXPECT_TRUE(local.allow_plain_http);
  EXPECT_TRUE(local.configured());
  auto remote = server::endpoints_from("http://example.org", std::nullopt);
  EXPECT_FALSE(remote.allow_plain_http);
  // One remote address of the two is enough to forbid plain http.
  auto mixed = server::endpoints_from("http://127.0.0.1:8080", "http://example.org/swaylet-api");
  EXPECT_FALSE(mixed.allow_plain_http);
}

}  // namespace
