#pragma once

// The server client's transfers as messages to the helper process
// (swaylet_platform/worker_frame.hpp): a request with its transport's
// settings, and the outcome that answers it.

#include <expected>
#include <string>
#include <string_view>

#include "server/http_transport.hpp"
#include "server/server.hpp"
#include "swaylet_platform/worker_frame.hpp"

namespace server::http_wire {

using Message = swaylet_platform::worker_frame::Message;

inline constexpr std::string_view kOperation = "http";

Message request_message(const TransportSetup& setup, const std::string& url,
                        const Request& request);

struct Transfer {
  TransportSetup setup;  // with no stop: the program ends the helper instead
  std::string url;
  Request request;
};
// The transfer a message asks for, or why it asks for none.
std::expected<Transfer, std::string> read_request(const Message& message);

Message outcome_message(const Outcome& outcome);

// The bounds of an answer to `request`: its body within max_body_bytes (or,
// without one, far beyond any answer of the maker's servers), and headers.
swaylet_platform::worker_frame::Limits answer_limits(const Request& request);

// The outcome the answer carries; a transport error when it is not an answer
// to `request` (a body past its limit, a malformed part).
Outcome read_outcome(const Message& answer, const Request& request);

}  // namespace server::http_wire
