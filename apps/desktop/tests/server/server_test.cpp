/*
 * Runs the HTTP client against loopback servers that record what they receive, so a test can check
 * both the result and which address was contacted. A backend URL becomes a list of candidates,
 * relay before direct address; get sends to them in turn through an agent and returns a response
 * or a RequestError, which network_error_text turns into words for the user. call_function posts
 * JSON by the same relay path and returns parsed JSON or an error text. A stop token ends both
 * kinds of call. Endpoints that point at these servers must set the third member, since plain http
 * is refused without it.
 */
#include "server/server.hpp"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>

#include "test_http_server.hpp"

namespace {

using test_support::HttpReply;
using test_support::HttpRequest;
using test_support::TestHttpServer;
namespace json = swaylet_core::json;

TEST(CandidateUrls, RelayFirstOnlyForTheBackendOrigin) {
  const server::Endpoints endpoints{"https://api.example", "https://example.org/swaylet-api"};
  struct Case {
    const char* url;
    std::vector<std::string> expected;
  };
  // For the backend, the origin is replaced by the relay base and the path and query stay as they
  // are; the unchanged URL follows as the second candidate. Other hosts get themselves alone. The
  // match is by exact text, so API.example in capitals isn't taken for the backend.
  const Case cases[] = {
      {"https://api.example/storage/v1/object/public/swaylet-packs/catalog.json?x=1",
       {"https://example.org/swaylet-api/storage/v1/object/public/swaylet-packs/catalog.json?x=1",
        "https://api.example/storage/v1/object/public/swaylet-packs/catalog.json?x=1"}},
      {"https://example.org/page", {"https://example.org/page"}},
      // A longer host that merely starts with the origin is not the backend.
      {"https://api.example.evil/x", {"https://api.example.evil/x"}},
      {"https://API.example/x", {"https://API.example/x"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(server::candidate_urls(endpoints, c.url), c.expected) << c.url;
  }
}

// A relay and a backend of our own; the relay answers with `relay_status`.
struct Servers {
  // The bodies differ, so a test can tell from the answer which server gave it. The handler copies
  // its values because it runs after the constructor's arguments are gone.
  explicit Servers(int relay_status, std::string relay_body = "relay")
      : relay([=](const HttpRequest&) { return HttpReply(relay_status, relay_body); }),
        backend([](const HttpRequest&) { return HttpReply(200, "backend"); }) {}

  server::Endpoints endpoints() const {
    return {backend.origin(), relay.origin() + "/swaylet-api", true};
  }

  TestHttpServer relay;
  TestHttpServer backend;
};

TEST(CandidateLoop, MovesOnOnlyForTheRetryableStatuses) {
  struct Case {
    int relay_status;
    bool backend_tried;
  };
  // 520 and 530 move on and 531 does not, which marks the upper edge. A plain 500 is final, unlike
  // 502 to 504.
  const Case cases[] = {{200, false}, {304, false}, {404, true},  {405, true},  {502, true},
                        {503, true},  {504, true},  {520, true},  {530, true},  {400, false},
                        {401, false}, {403, false}, {429, false}, {500, false}, {531, false}};
  for (const Case& c : cases) {
    Servers servers(c.relay_status);
    auto agent = server::http_agent(servers.endpoints());
    ASSERT_TRUE(agent);
    const auto outcome =
        server::get(servers.endpoints(), servers.backend.origin() + "/storage/a.json?v=2", *agent);
    EXPECT_EQ(servers.backend.requests().size(), c.backend_tried ? 1u : 0u) << c.relay_status;
    ASSERT_EQ(servers.relay.requests().size(), 1u);
    EXPECT_EQ(servers.relay.requests()[0].target, "/swaylet-api/storage/a.json?v=2");
    // A 304 from the relay counts as a success and is handed back as it is; a final status of 400
    // or more comes back as an error with the relay's own status.
    if (c.backend_tried) {
      ASSERT_TRUE(outcome) << c.relay_status;
      EXPECT_EQ(outcome->body, "backend");
    } else if (c.relay_status < 400) {
      ASSERT_TRUE(outcome);
      EXPECT_EQ(outcome->status, c.relay_status);
    } else {
      ASSERT_FALSE(outcome);
      EXPECT_EQ(outcome.error().status(), c.relay_status);
    }
  }
}

// A 503 would move on from the relay, but the backend is the last candidate, so its status and
// body are returned and the relay's 404 is dropped.
TEST(CandidateLoop, BackendErrorAfterRelayIsTheResult) {
  TestHttpServer relay([](const HttpRequest&) { return HttpReply(404); });
  TestHttpServer backend([](const HttpRequest&) { return HttpReply(503, "busy"); });
  const server::Endpoints endpoints{backend.origin(), relay.origin() + "/swaylet-api", true};
  auto agent = server::http_agent(endpoints);
  const auto outcome = server::get(endpoints, backend.origin() + "/f", *agent);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().status(), 503);
  EXPECT_EQ(outcome.error().response.body, "busy");
  EXPECT_EQ(server::network_error_text(outcome.error()),
            "Swaylet's server is busy. Try again in a minute.");
}

TEST(CandidateLoop, TransportFailuresOnBothCandidates) {
  // Ports nobody listens on: take one from a server that is already gone.
  std::string dead;
  {
    TestHttpServer gone([](const HttpRequest&) { return HttpReply(); });
    dead = gone.origin();
  }
  // Relay and backend share the dead port, so both candidates fail to connect and each prints one
  // line.
  const server::Endpoints endpoints{dead, dead + "/swaylet-api", true};
  auto agent = server::http_agent(endpoints);
  testing::internal::CaptureStderr();
  const auto outcome = server::get(endpoints, dead + "/x", *agent);
  const std::string printed = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().kind, server::RequestError::Kind::transport);
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 2);
  EXPECT_NE(printed.find("[swaylet] " + dead + "/swaylet-api/x: "), std::string::npos);
  EXPECT_EQ(server::network_error_text(outcome.error()),
            "Swaylet couldn't connect. Check your internet, or try another Wi-Fi.");
}

TEST(CandidateLoop, ASlowRelayTimesOutAndTheBackendAnswers) {
  TestHttpServer relay([](const HttpRequest&) {
    HttpReply reply(200, "late");
    reply.delay = std::chrono::milliseconds(1500);
    return reply;
  });
  TestHttpServer backend([](const HttpRequest&) { return HttpReply(200, "on time"); });
  server::Endpoints endpoints{backend.origin(), relay.origin() + "/swaylet-api", true};
  // The relay's 1500 ms delay is well past this 300 ms limit. The limit must count per candidate:
  // spread over both, it would be used up before the backend was asked.
  endpoints.request_timeout = std::chrono::milliseconds(300);
  auto agent = server::http_agent(endpoints);
  testing::internal::CaptureStderr();
  const auto outcome = server::get(endpoints, backend.origin() + "/x", *agent);
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->body, "on time");
}

TEST(HttpAgent, RefusesPlainHttpAndOverlongBodiesAndEndlessRedirects) {
  TestHttpServer origin([](const HttpRequest& request) {
    if (request.target == "/big") {
      return HttpReply(200, std::string(100, 'x'));
    }
    if (request.target.starts_with("/hop")) {
      // Each hop redirects to the next number until 6 answers 200: /hop1 goes on to 2, 3, 4, 5 and
      // 6, which is five redirects, and /hop0 needs one more.
      const int n = std::stoi(request.target.substr(4));
      if (n >= 6) {
        return HttpReply(200, "arrived");
      }
      return HttpReply(302, "", {{"Location", "/hop" + std::to_string(n + 1)}});
    }
    if (request.target == "/cut") {
      HttpReply reply(200, std::string(1000, 'y'));
      // The status 200 arrives but the body stops after 10 of its 1000 bytes, so success must
      // depend on the whole body.
      reply.cut_after = 10;
      return reply;
    }
    return HttpReply(200, "fine", {{"ETag", "\"v1\""}});
  });

  // Production settings: https only.
  const server::Endpoints https_only{"https://api.example", "https://example.org/swaylet-api"};
  auto strict = server::http_agent(https_only);
  // The refusal comes before any connection, as the empty request list shows.
  EXPECT_FALSE(strict->send(origin.origin() + "/ok", {}));
  EXPECT_TRUE(origin.requests().empty());

  const server::Endpoints loopback{"", "", true};
  auto agent = server::http_agent(loopback);
  const auto ok = agent->send(origin.origin() + "/ok", {});
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->header("etag"), "\"v1\"");

  server::Request capped;
  // The limit is inclusive: 100 bytes fail at 99 and pass at 100. Going over counts as a transport
  // failure although the status was 200.
  capped.max_body_bytes = 99;
  const auto big = agent->send(origin.origin() + "/big", capped);
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().kind, server::RequestError::Kind::transport);
  capped.max_body_bytes = 100;
  EXPECT_TRUE(agent->send(origin.origin() + "/big", capped));

  EXPECT_TRUE(agent->send(origin.origin() + "/hop1", {}));   // five redirects
  EXPECT_FALSE(agent->send(origin.origin() + "/hop0", {}));  // six
  EXPECT_FALSE(agent->send(origin.origin() + "/cut", {}));   // connection cut mid-body
}

TEST(HttpAgent, AStopEndsATransferThatTricklesAndEveryLaterOne) {
  // One byte a second: the whole answer would take a minute and a half.
  TestHttpServer slow([](const HttpRequest&) {
    HttpReply reply(200, std::string(90, 'x'));
    reply.byte_interval = std::chrono::seconds(1);
    return reply;
  });
  const server::Endpoints endpoints{slow.origin(), slow.origin() + "/swaylet-api", true};
  std::stop_source quit;
  auto agent = server::http_agent(endpoints, quit.get_token());
  ASSERT_TRUE(agent);
  std::promise<server::Outcome> result;
  auto outcome = result.get_future();
  testing::internal::CaptureStderr();
  // Declared after the promise and the agent it uses, so it is joined before they are destroyed.
  std::jthread transfer(
      [&] { result.set_value(server::get(endpoints, slow.origin() + "/catalog.json", *agent)); });
  // Stop once the answer has begun to trickle in.
  while (slow.requests().empty())
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // At one byte a second, 1500 ms lets the body begin, so the stop lands in the middle of it and
  // not before the answer.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  quit.request_stop();
  // Far sooner than the trickle would end, or than a request's time limit.
  ASSERT_EQ(outcome.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  const server::Outcome stopped = outcome.get();
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().description, server::kStoppedText);
  // The relay was stopped, so the direct address was never tried, and
  // nothing blamed the server.
  EXPECT_EQ(slow.requests().size(), 1u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  const auto later = agent->send(slow.origin() + "/x", {});
  ASSERT_FALSE(later);
  EXPECT_EQ(later.error().description, server::kStoppedText);
  EXPECT_EQ(slow.requests().size(), 1u);
}

TEST(CallFunction, AStoppedCallSaysSoAndNotThatTheNetworkFailed) {
  TestHttpServer slow([](const HttpRequest&) {
    HttpReply reply(200, "{}");
    reply.byte_interval = std::chrono::seconds(1);
    return reply;
  });
  const server::Endpoints endpoints{slow.origin(), "", true};
  std::stop_source quit;
  // call_function blocks this thread, so the stop has to come from another. The two-byte body
  // takes long enough at one byte a second for the stop to arrive first.
  std::jthread stopper([&] {
    while (slow.requests().empty())
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    quit.request_stop();
  });
  const auto answer =
      server::call_function(endpoints, "swaylet-install", json::Object{}, quit.get_token());
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), server::kStoppedText);
}

TEST(CallFunction, AnswersAndTexts) {
  struct Case {
    int status;
    std::string body;
    std::string expected;  // compact JSON of the answer, or "text: ..." for an error
  };
  // An empty 200 body isn't JSON and is an error. For a failing status, the server's "error"
  // member is used when it is a string; the number 7 and an HTML body both fall back to the
  // general text.
  const Case cases[] = {
      {200, R"({"ok": true})", R"({"ok":true})"},
      {200, "", "text: The server sent an unreadable answer."},
      {400, R"({"error": "Bad install id"})", "text: Bad install id"},
      {400, R"({"error": 7})", "text: The server answered with an error."},
      {500, "<html>", "text: The server answered with an error."},
  };
  for (const Case& c : cases) {
    TestHttpServer relay([&](const HttpRequest&) { return HttpReply(c.status, c.body); });
    // The backend address is not a test server. The statuses in the table, 200, 400 and 500, are
    // final at the relay, so it isn't tried; a 404 row would reach out to it.
    const server::Endpoints endpoints{"https://api.example", relay.origin() + "/swaylet-api", true};
    const auto result = server::call_function(endpoints, "swaylet-install",
                                              json::Value(json::Object{{"a", {}, 1}}));
    const std::string got = result ? json::write_compact(*result) : "text: " + result.error();
    EXPECT_EQ(got, c.expected) << c.status << " " << c.body;
    const std::vector<HttpRequest> requests = relay.requests();
    ASSERT_EQ(requests.size(), 1u);
    const HttpRequest& sent = requests[0];
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, "/swaylet-api/functions/v1/swaylet-install");
    EXPECT_EQ(sent.header("content-type"), "application/json");
    EXPECT_EQ(sent.header("authorization"), "");
    EXPECT_EQ(sent.body, R"({"a":1})");
  }
}

TEST(NetworkErrorText, ByStatus) {
  server::RequestError error;
  error.kind = server::RequestError::Kind::status;
  error.response.status = 429;
  // 429 puts its number in the text; 500 and the 503 above share the busy text.
  EXPECT_EQ(server::network_error_text(error),
            "Swaylet's server couldn't answer that (429). Try again later.");
  error.response.status = 500;
  EXPECT_EQ(server::network_error_text(error), "Swaylet's server is busy. Try again in a minute.");
}

}  // namespace
