#pragma once

// The transfers of the server client are made by libcurl in a module of their
// own (libswaylet_http.so), loaded at the first request: libcurl and its TLS
// and protocol libraries (several megabytes, and their start-up work) stay
// out of a process that makes no transfer. The module and the program are
// built together, so this interface is plain C++; the entry's name carries
// its version.

#include <chrono>
#include <expected>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "server.hpp"

namespace server {

inline constexpr std::string_view kHttpModuleName = "libswaylet_http.so";
inline constexpr const char* kHttpEntryName = "swaylet_http_transport_v1";

struct TransportSetup {
  bool allow_plain_http = false;
  std::chrono::milliseconds request_timeout{15'000};
  // Ends a request in flight at once, and every later one.
  std::stop_token stop;
  std::string user_agent;
};

// One agent's connection: its requests reuse the connections it keeps.
class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  // Sends one request to one URL, as HttpAgent::send describes.
  virtual Outcome send(const std::string& url, const Request& request) = 0;
};

// Makes a transport, or puts why not ("TLS unavailable: …") in `error`.
using HttpEntry = HttpTransport* (*)(const TransportSetup& setup, std::string* error);

// A transport from the module, loading it at the first call. Any thread.
std::expected<std::unique_ptr<HttpTransport>, std::string> make_transport(
    const TransportSetup& setup);

}  // namespace server
