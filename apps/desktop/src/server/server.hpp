#pragma once

// The client of the maker's servers: every request goes first through the
// maker's web relay and then directly to the backend, with one rule for when
// to move on. Blocking: run it off the main thread.

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "swaylet_core/json.hpp"

namespace server {

// Where the maker's servers are. Empty origins mean no host is configured.
struct Endpoints {
  std::string backend_origin;  // "https://host", no path, no trailing slash
  std::string relay_base;      // "https://site/swaylet-api"
  // Tests serve plain http on 127.0.0.1; production is https only, redirects too.
  bool allow_plain_http = false;
  // Whole-request limit, from the start until the body has been read.
  std::chrono::milliseconds request_timeout{15'000};

  bool configured() const { return !backend_origin.empty(); }
  std::string functions_base() const { return backend_origin + "/functions/v1"; }
};

// The endpoints this build was configured with (SWAYLET_BACKEND_ORIGIN and
// SWAYLET_RELAY_BASE at build time; empty by default), each replaced by the
// environment variable of the same name when that is set (tests point them
// at a server on 127.0.0.1, the only place plain http may go).
const Endpoints& configured_endpoints();
Endpoints endpoints_from(std::optional<std::string_view> backend_override,
                         std::optional<std::string_view> relay_override);

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method = "GET";
  Headers headers;
  std::string body;
  // Stop reading a body longer than this; the request then fails, unless
  // keep_body_prefix asks for the answer with the bytes read so far (a
  // caller that checks the length itself then sees the body was too long).
  std::optional<std::size_t> max_body_bytes;
  bool keep_body_prefix = false;
};

struct Response {
  long status = 0;
  std::string body;
  Headers headers;  // names lower-cased, in the order received (last response only)

  // The first header of that name (compared without case), if any.
  std::optional<std::string> header(std::string_view name) const;
};

struct RequestError {
  enum class Kind { status, transport };
  Kind kind = Kind::transport;
  Response response;        // the error answer, for a status error
  std::string description;  // what went wrong, for the diagnostic line

  long status() const { return kind == Kind::status ? response.status : 0; }
};

using Outcome = std::expected<Response, RequestError>;

// The URLs to try in order: the relay first for a URL on the backend origin.
std::vector<std::string> candidate_urls(const Endpoints& endpoints, std::string_view url);

// What a request answers once its agent's stop was requested.
inline constexpr std::string_view kStoppedText = "stopped";

class HttpTransport;

// How soon a request is wanted: background requests (the create page's
// sample pictures) wait behind every other and never take the last helper
// that transfers, so the charm, the score polls and the catalogue syncs
// always find one.
enum class Priority { normal, background };

// A blocking HTTP client for one operation: TLS 1.2 or newer with verified
// certificates, 15 s per request, at most 5 redirects, no proxy. Connections
// are kept for reuse by the requests of the same agent. A request in flight
// when the agent's stop token is stopped ends at once, as a transport error
// described as kStoppedText, and so does every later one.
class HttpAgent {
 public:
  HttpAgent(HttpAgent&& other) noexcept;
  HttpAgent& operator=(HttpAgent&& other) noexcept;
  HttpAgent(const HttpAgent&) = delete;
  HttpAgent& operator=(const HttpAgent&) = delete;
  ~HttpAgent();

  // Sends one request to one URL.
  Outcome send(const std::string& url, const Request& request);
  bool stopped() const { return stop_.stop_requested(); }

 private:
  friend std::expected<HttpAgent, std::string> http_agent(const Endpoints&, std::stop_token,
                                                          Priority);
  HttpAgent(std::unique_ptr<HttpTransport> transport, std::stop_token stop);
  std::unique_ptr<HttpTransport> transport_;
  std::stop_token stop_;
};

// "TLS unavailable: …" when no client can be built.
std::expected<HttpAgent, std::string> http_agent(const Endpoints& endpoints,
                                                 std::stop_token stop = {},
                                                 Priority priority = Priority::normal);

// Tries the candidates of `url` in order and returns the first answer, or
// the last error; each failed attempt is printed.
Outcome send_over_candidates(const Endpoints& endpoints, HttpAgent& agent, std::string_view url,
                             const Request& request);

Outcome get(const Endpoints& endpoints, std::string_view url, HttpAgent& agent);
Outcome post_json(const Endpoints& endpoints, HttpAgent& agent, std::string_view url,
                  const swaylet_core::json::Value& value);

// Calls a backend function; its JSON answer, or a text to show the user.
std::expected<swaylet_core::json::Value, std::string> call_function(
    const Endpoints& endpoints, std::string_view name, const swaylet_core::json::Value& value,
    std::stop_token stop = {});

std::string network_error_text(const RequestError& error);

// The type of a picture by its path's end: "image/png" for ".png",
// "image/jpeg" for ".jpg", "image/webp" for anything else (case counts).
std::string_view image_mime_type(std::string_view path);

}  // namespace server
