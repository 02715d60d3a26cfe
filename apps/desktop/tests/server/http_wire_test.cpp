/*
 * Checks the message format that carries an HTTP request to a helper and its outcome back. Each
 * value is turned into a list of strings and read again, and the result is compared with what went
 * in. Answers that do not fit the format, or do not fit the request they belong to, must come back
 * as transport errors.
 */
#include "server/http_wire.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace http_wire = server::http_wire;
using http_wire::Message;

// Covers the request first, then the three kinds of outcome: a response, an error status with its
// response, and a failed transfer.
TEST(HttpWire, ARequestAndItsOutcomesCrossUnchanged) {
  server::TransportSetup setup;
  setup.allow_plain_http = true;
  setup.request_timeout = std::chrono::milliseconds(1234);
  setup.user_agent = "swaylet/9";
  server::Request request;
  request.method = "POST";
  // The explicit length of 7 keeps the zero byte and the brace after it; without it the string
  // would end at the zero. The body must therefore cross by length, not as a C string.
  request.body = std::string("{\"a\":\0}", 7);
  request.headers = {{"Content-Type", "application/json"}, {"X-Empty", ""}};
  request.max_body_bytes = 10;
  request.keep_body_prefix = true;
  const auto read =
      http_wire::read_request(http_wire::request_message(setup, "http://127.0.0.1:1/x", request));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->setup.allow_plain_http, true);
  EXPECT_EQ(read->setup.request_timeout, setup.request_timeout);
  EXPECT_EQ(read->setup.user_agent, setup.user_agent);
  EXPECT_EQ(read->url, "http://127.0.0.1:1/x");
  EXPECT_EQ(read->request.method, request.method);
  EXPECT_EQ(read->request.body, request.body);
  EXPECT_EQ(read->request.headers, request.headers);
  EXPECT_EQ(read->request.max_body_bytes, 10u);
  EXPECT_TRUE(read->request.keep_body_prefix);
  // A request without a limit must come back without one. A limit of 0 would be something else, as
  // it would forbid any body.
  EXPECT_FALSE(
      http_wire::read_request(http_wire::request_message(setup, "u", {}))->request.max_body_bytes);

  // A 304 travels as a response, not as an error. The header is stored as "etag" and found as
  // "ETag", so lookup ignores case.
  const server::Response answer{304, "", {{"etag", "\"v1\""}}};
  const auto ok = http_wire::read_outcome(http_wire::outcome_message(answer), request);
  ASSERT_TRUE(ok) << ok.error().description;
  EXPECT_EQ(ok->status, 304);
  EXPECT_EQ(ok->header("ETag"), "\"v1\"");

  server::RequestError refused;
  refused.kind = server::RequestError::Kind::status;
  refused.description = "status code 404";
  refused.response = {404, "gone", {}};
  const auto status =
      http_wire::read_outcome(http_wire::outcome_message(std::unexpected(refused)), request);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().status(), 404);
  EXPECT_EQ(status.error().description, "status code 404");
  EXPECT_EQ(status.error().response.body, "gone");

  // The kind is left at its default, which the check below shows to be transport.
  server::RequestError cut;
  cut.description = "Failure when receiving data from the peer";
  const auto transport =
      http_wire::read_outcome(http_wire::outcome_message(std::unexpected(cut)), request);
  ASSERT_FALSE(transport);
  EXPECT_EQ(transport.error().kind, server::RequestError::Kind::transport);
  EXPECT_EQ(transport.error().description, cut.description);
}

// An answer is read as kind, status, words, body and then header names and values in pairs.
// Anything that breaks this is refused with one fixed description, so the caller has a single
// failure to handle.
TEST(HttpWire, AnAnswerThatIsNoOutcomeOfTheRequestIsATransportError) {
  server::Request request;
  // "body" is exactly four bytes and fits, so the rows that use it fail for the reason they name;
  // "12345" is one byte over.
  request.max_body_bytes = 4;
  struct Case {
    const char* what;
    Message answer;
  };
  const Case cases[] = {
      {"too few parts", {"ok", "200", ""}},
      {"an unknown kind", {"fine", "200", "", "body"}},
      {"a status not a number", {"ok", "2OO", "", "body"}},
      {"a status out of range", {"ok", "-1", "", ""}},
      {"a body past the request's limit", {"ok", "200", "", "12345"}},
      {"a header without a value", {"ok", "200", "", "", "etag"}},
      {"success with an error status", {"ok", "500", "", ""}},
      {"an error status that is a success", {"status", "200", "status code 200", ""}},
      {"an error status without words", {"status", "500", "", ""}},
      {"a transport error without words", {"transport", "0", "", ""}},
  };
  for (const Case& c : cases) {
    const auto outcome = http_wire::read_outcome(c.answer, request);
    ASSERT_FALSE(outcome) << c.what;
    EXPECT_EQ(outcome.error().kind, server::RequestError::Kind::transport) << c.what;
    EXPECT_EQ(outcome.error().description, "the helper's answer is not a transfer's outcome")
        << c.what;
  }
}

}  // namespace
