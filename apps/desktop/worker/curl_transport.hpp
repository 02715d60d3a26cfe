#pragma once

// The helper's transfers with libcurl: TLS 1.2 or newer with verified
// certificates, the setup's time limit, at most 5 redirects, no proxy, plain
// http only when the setup allows it. Connections are kept for reuse by the
// transport's later requests.

#include <expected>
#include <memory>
#include <string>

#include "server/http_transport.hpp"

namespace server {

// "TLS unavailable: …" when libcurl has no TLS or no client can be made.
std::expected<std::unique_ptr<HttpTransport>, std::string> make_curl_transport(
    const TransportSetup& setup);

}  // namespace server
