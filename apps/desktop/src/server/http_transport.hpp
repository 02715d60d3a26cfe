#pragma once

// The server client's transfers are made by libcurl in the helper process
// (swaylet_platform/x11/worker_process.hpp): libcurl and its TLS and
// protocol libraries (several megabytes, which OpenSSL would pin for the
// process's life) never enter the long-running program. The helper makes
// each transfer with a transport of its own (worker/curl_transport.hpp);
// the program's transport hands it over and waits for the outcome.

#include <chrono>
#include <expected>
#include <memory>
#include <stop_token>
#include <string>

#include "server/server.hpp"

namespace server {

struct TransportSetup {
  bool allow_plain_http = false;
  std::chrono::milliseconds request_timeout{15'000};
  // Ends a request in flight at once, and every later one.
  std::stop_token stop;
  std::string user_agent;
  Priority priority = Priority::normal;
};

// One agent's connection.
class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  // Sends one request to one URL, as HttpAgent::send describes.
  virtual Outcome send(const std::string& url, const Request& request) = 0;
};

// A transport through the helper process, or "TLS unavailable: …" when
// there is no helper to run. Any thread.
std::expected<std::unique_ptr<HttpTransport>, std::string> make_transport(
    const TransportSetup& setup);

}  // namespace server
