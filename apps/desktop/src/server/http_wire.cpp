/*
 * Turns a request and its outcome into flat lists of strings for the helper process, and back.
 * request_message and read_outcome serve the program; read_request and outcome_message serve the
 * helper, so each writer and its reader must agree on the position of every part. Fixed parts come
 * first, and the headers fill the rest as name and value pairs. Both readers check the parts
 * before they build a result.
 */
#include "server/http_wire.hpp"

#include <charconv>
#include <optional>

namespace server::http_wire {

namespace {

// Serves as the body limit when a request sets none: 256 << 20 is 268,435,456 bytes. answer_limits
// and read_outcome both fall back to it and have to agree.
constexpr std::size_t kMaxBodyBytes = std::size_t{256} << 20;
// Names and values count separately, so 1000 fields hold 500 headers.
constexpr std::size_t kMaxHeaderFields = 1000;
constexpr std::size_t kHeaderBytes = std::size_t{1} << 20;
// The request's parts before its headers, and the answer's.
constexpr std::size_t kRequestParts = 9;
// Kind, status, description and body, at positions 0 to 3. An empty part is still sent, since the
// headers are read from position 4.
constexpr std::size_t kAnswerParts = 4;
constexpr std::string_view kNotAnAnswer = "the helper's answer is not a transfer's outcome";

template <typename Number>
std::optional<Number> number(std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it can't use, so the end must be the end of the text:
  // "12" is read, "12x" is refused. A value too large for Number fails too.
  if (text.empty() || error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

std::optional<bool> flag(std::string_view text) {
  if (text == "1")
    return true;
  if (text == "0")
    return false;
  return std::nullopt;
}

void put_headers(Message& message, const Headers& headers) {
  for (const auto& [name, value] : headers) {
    message.push_back(name);
    message.push_back(value);
  }
}

std::optional<Headers> headers_from(const Message& message, std::size_t first) {
  // The size test comes first because the unsigned subtraction would wrap. An odd remainder is a
  // name without its value: with first = 4, six parts give one header and seven are refused.
  if (message.size() < first || (message.size() - first) % 2 != 0)
    return std::nullopt;
  Headers headers;
  for (std::size_t i = first; i < message.size(); i += 2)
    headers.emplace_back(message[i], message[i + 1]);
  return headers;
}

}  // namespace

Message request_message(const TransportSetup& setup, const std::string& url,
                        const Request& request) {
  // read_request indexes these parts by position, from the operation at 0 to keep_body_prefix at
  // 8. An empty limit means none, unlike "0", a limit of zero bytes. The setup's stop token and
  // priority are not sent.
  Message message{std::string(kOperation),
                  setup.allow_plain_http ? "1" : "0",
                  std::to_string(setup.request_timeout.count()),
                  setup.user_agent,
                  url,
                  request.method,
                  request.body,
                  request.max_body_bytes ? std::to_string(*request.max_body_bytes) : "",
                  request.keep_body_prefix ? "1" : "0"};
  put_headers(message, request.headers);
  return message;
}

std::expected<Transfer, std::string> read_request(const Message& message) {
  const std::string not_one = "not a transfer request";
  if (message.size() < kRequestParts || message[0] != kOperation)
    return std::unexpected(not_one);
  const auto plain = flag(message[1]);
  const auto timeout = number<std::int64_t>(message[2]);
  const auto keep_prefix = flag(message[8]);
  auto headers = headers_from(message, kRequestParts);
  // The optionals may be dereferenced only after this test. A timeout must be positive as well as
  // readable.
  if (!plain || !timeout || *timeout <= 0 || !keep_prefix || !headers)
    return std::unexpected(not_one);
  Transfer transfer;
  transfer.setup.allow_plain_http = *plain;
  transfer.setup.request_timeout = std::chrono::milliseconds(*timeout);
  transfer.setup.user_agent = message[3];
  transfer.url = message[4];
  transfer.request.method = message[5];
  transfer.request.body = message[6];
  if (!message[7].empty()) {
    const auto limit = number<std::size_t>(message[7]);
    if (!limit)
      return std::unexpected(not_one);
    transfer.request.max_body_bytes = *limit;
  }
  transfer.request.keep_body_prefix = *keep_prefix;
  transfer.request.headers = std::move(*headers);
  return transfer;
}

Message outcome_message(const Outcome& outcome) {
  // A transport error has no response to carry: four parts and no headers, the exact size
  // read_outcome demands for this kind.
  if (!outcome && outcome.error().kind == RequestError::Kind::transport)
    return {"transport", "0", outcome.error().description, ""};
  const Response& response = outcome ? *outcome : outcome.error().response;
  Message message{outcome ? "ok" : "status", std::to_string(response.status),
                  outcome ? "" : outcome.error().description, response.body};
  put_headers(message, response.headers);
  return message;
}

swaylet_platform::worker_frame::Limits answer_limits(const Request& request) {
  // The extra 1 MiB leaves room for headers beside a full body: a limit of 1000 bytes allows a
  // message of 1,049,576.
  return {.max_fields = kAnswerParts + kMaxHeaderFields,
          .max_bytes = request.max_body_bytes.value_or(kMaxBodyBytes) + kHeaderBytes};
}

Outcome read_outcome(const Message& answer, const Request& request) {
  // RequestError starts out as a transport error, so a malformed answer is one that moves_on lets
  // the next URL make up for.
  auto malformed = [] {
    RequestError error;
    error.description = std::string(kNotAnAnswer);
    return std::unexpected(std::move(error));
  };
  if (answer.size() < kAnswerParts)
    return malformed();
  const auto status = number<long>(answer[1]);
  auto headers = headers_from(answer, kAnswerParts);
  const std::string& body = answer[3];
  // The body is measured on its own because answer_limits bounds only the whole message, including
  // the room meant for headers.
  if (!status || *status < 0 || *status > 999 || !headers ||
      body.size() > request.max_body_bytes.value_or(kMaxBodyBytes))
    return malformed();
  if (answer[0] == "transport") {
    if (answer[2].empty() || answer.size() != kAnswerParts)
      return malformed();
    RequestError error;
    error.description = answer[2];
    return std::unexpected(std::move(error));
  }
  Response response{*status, body, std::move(*headers)};
  // Kind and status must agree: "ok" with 404, or "status" with 200, ends as malformed.
  if (answer[0] == "ok" && *status < 400)
    return response;
  if (answer[0] == "status" && *status >= 400 && !answer[2].empty()) {
    RequestError error;
    error.kind = RequestError::Kind::status;
    error.response = std::move(response);
    error.description = answer[2];
    return std::unexpected(std::move(error));
  }
  return malformed();
}

}  // namespace server::http_wire
