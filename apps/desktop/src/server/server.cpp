/*
 * Carries requests to the backend, by way of the relay where one is set. get and post_json build a
 * Request, and send_over_candidates sends it to each URL from candidate_urls until one answers or
 * moves_on says that another route wouldn't help. call_function sits on top: it makes an agent for
 * the one call, posts JSON and turns each failure into a text. The agent's stop token cuts through
 * all of this, so it is checked before a failure is printed or explained.
 */
#include "server/server.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "server/http_transport.hpp"

namespace server {

namespace {

#ifndef SWAYLET_BACKEND_ORIGIN
#define SWAYLET_BACKEND_ORIGIN ""
#endif
#ifndef SWAYLET_RELAY_BASE
#define SWAYLET_RELAY_BASE ""
#endif

// An origin prefix counts only when it ends at a path boundary, so
// "https://api.example" does not claim "https://api.example.evil".
bool starts_with_origin(std::string_view url, std::string_view origin) {
  // Every URL starts with an empty origin, so an unconfigured one has to be refused here.
  if (origin.empty() || !url.starts_with(origin)) {
    return false;
  }
  if (url.size() == origin.size()) {
    return true;
  }
  const char next = url[origin.size()];
  return next == '/' || next == '?' || next == '#';
}

// Tells whether the next URL is worth trying: after a transport error, or a status that may come
// from the route and not from the backend's own handling. Others, such as 401 or 500, are taken as
// the final answer.
bool moves_on(const RequestError& error) {
  if (error.kind == RequestError::Kind::transport) {
    return true;
  }
  const long s = error.response.status;
  return s == 404 || s == 405 || s == 502 || s == 503 || s == 504 || (s >= 520 && s <= 530);
}

}  // namespace

Endpoints endpoints_from(std::optional<std::string_view> backend_override,
                         std::optional<std::string_view> relay_override) {
  // An override replaces the built-in value whenever it is present, even if it is empty; only
  // nullopt keeps the build's value.
  Endpoints endpoints{SWAYLET_BACKEND_ORIGIN, SWAYLET_RELAY_BASE};
  if (backend_override)
    endpoints.backend_origin = std::string(*backend_override);
  if (relay_override)
    endpoints.relay_base = std::string(*relay_override);
  // Plain http only ever reaches a server on this machine (a test's).
  auto loopback = [](std::string_view origin) {
    return origin.starts_with("http://127.0.0.1:") || origin.starts_with("http://[::1]:");
  };
  endpoints.allow_plain_http = loopback(endpoints.backend_origin) &&
                               (endpoints.relay_base.empty() || loopback(endpoints.relay_base));
  return endpoints;
}

const Endpoints& configured_endpoints() {
  // Built once, at the first call, and shared from then on; later changes to the environment have
  // no effect. endpoints_from copies the viewed text into strings, so nothing keeps pointing into
  // the environment.
  static const Endpoints endpoints = [] {
    auto variable = [](const char* name) -> std::optional<std::string_view> {
      const char* value = std::getenv(name);
      if (!value)
        return std::nullopt;
      return std::string_view(value);
    };
    return endpoints_from(variable("SWAYLET_BACKEND_ORIGIN"), variable("SWAYLET_RELAY_BASE"));
  }();
  return endpoints;
}

std::optional<std::string> Response::header(std::string_view name) const {
  const auto same = [](char a, char b) {
    // tolower is undefined for negative values other than EOF, which a plain char above 0x7F can
    // be, hence the casts.
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  };
  for (const auto& [key, value] : headers) {
    if (std::ranges::equal(key, name, same)) {
      return value;
    }
  }
  return std::nullopt;
}

HttpAgent::HttpAgent(std::unique_ptr<HttpTransport> transport, std::stop_token stop)
    : transport_(std::move(transport)), stop_(std::move(stop)) {}

// These are defaulted here and not in the header, where HttpTransport is only declared: unique_ptr
// needs the complete type to delete it.
HttpAgent::HttpAgent(HttpAgent&& other) noexcept = default;
HttpAgent& HttpAgent::operator=(HttpAgent&& other) noexcept = default;
HttpAgent::~HttpAgent() = default;

std::expected<HttpAgent, std::string> http_agent(const Endpoints& endpoints, std::stop_token stop,
                                                 Priority priority) {
  // The transport gets a copy of the token, and the agent takes the original below. Both watch the
  // same stop source, so stopped() agrees with what ends the transfer.
  auto transport = make_transport({.allow_plain_http = endpoints.allow_plain_http,
                                   .request_timeout = endpoints.request_timeout,
                                   .stop = stop,
                                   .user_agent = "swaylet/" SWAYLET_VERSION,
                                   .priority = priority});
  if (!transport)
    return std::unexpected(transport.error());
  return HttpAgent(std::move(*transport), std::move(stop));
}

Outcome HttpAgent::send(const std::string& url, const Request& request) {
  return transport_->send(url, request);
}

std::vector<std::string> candidate_urls(const Endpoints& endpoints, std::string_view url) {
  if (starts_with_origin(url, endpoints.backend_origin) && !endpoints.relay_base.empty()) {
    return {endpoints.relay_base + std::string(url.substr(endpoints.backend_origin.size())),
            std::string(url)};
  }
  return {std::string(url)};
}

Outcome send_over_candidates(const Endpoints& endpoints, HttpAgent& agent, std::string_view url,
                             const Request& request) {
  const std::vector<std::string> candidates = candidate_urls(endpoints, url);
  // Only a starting value: candidate_urls returns at least one URL, so the loop replaces it.
  Outcome outcome = std::unexpected(RequestError{});
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    // Each candidate gets the same request, body included, so a POST may go out twice when the
    // relay fails.
    outcome = agent.send(candidates[i], request);
    if (outcome) {
      return outcome;
    }
    // Stopped is no failure of the server: there is nothing to say or retry.
    if (agent.stopped())
      break;
    fmt::print(stderr, "[swaylet] {}: {}\n", candidates[i], outcome.error().description);
    // A final error from the relay is returned as it is, without asking the backend directly.
    if (!moves_on(outcome.error())) {
      break;
    }
  }
  return outcome;
}

Outcome get(const Endpoints& endpoints, std::string_view url, HttpAgent& agent) {
  return send_over_candidates(endpoints, agent, url, Request{});
}

Outcome post_json(const Endpoints& endpoints, HttpAgent& agent, std::string_view url,
                  const swaylet_core::json::Value& value) {
  Request request;
  request.method = "POST";
  request.headers = {{"Content-Type", "application/json"}};
  request.body = swaylet_core::json::write_compact(value);
  return send_over_candidates(endpoints, agent, url, request);
}

std::expected<swaylet_core::json::Value, std::string> call_function(
    const Endpoints& endpoints, std::string_view name, const swaylet_core::json::Value& value,
    std::stop_token stop) {
  auto agent = http_agent(endpoints, std::move(stop));
  if (!agent) {
    return std::unexpected(agent.error());
  }
  // The address starts with the backend origin, which is what makes candidate_urls put the relay
  // first.
  const std::string url = fmt::format("{}/{}", endpoints.functions_base(), name);
  const Outcome outcome = post_json(endpoints, *agent, url, value);
  if (outcome) {
    auto parsed = swaylet_core::json::parse(outcome->body);
    if (!parsed) {
      return std::unexpected("The server sent an unreadable answer.");
    }
    return std::move(*parsed);
  }
  // Must come before the transport test: a stopped request is itself a transport error and would
  // otherwise tell the user to check the internet. An answer that arrived in full is still
  // returned above, even if a stop came meanwhile.
  if (agent->stopped())
    return std::unexpected(std::string(kStoppedText));
  if (outcome.error().kind == RequestError::Kind::transport) {
    return std::unexpected(network_error_text(outcome.error()));
  }
  // An error answer may explain itself: {"error": "Too long"} yields "Too long". A body that isn't
  // JSON, or whose "error" is absent or no string, gets the general text below.
  const auto parsed = swaylet_core::json::parse(outcome.error().response.body);
  if (parsed) {
    if (const auto* message = parsed->find("error"); message != nullptr && message->is_string()) {
      return std::unexpected(message->as_string());
    }
  }
  return std::unexpected("The server answered with an error.");
}

std::string network_error_text(const RequestError& error) {
  if (error.kind == RequestError::Kind::transport) {
    return "Swaylet couldn't connect. Check your internet, or try another Wi-Fi.";
  }
  // Statuses under 500 show their number, as in "(404)"; those from 500 up are put down to a busy
  // server.
  if (error.response.status < 500) {
    return fmt::format("Swaylet's server couldn't answer that ({}). Try again later.",
                       error.response.status);
  }
  return "Swaylet's server is busy. Try again in a minute.";
}

std::string_view image_mime_type(std::string_view path) {
  if (path.ends_with(".png")) {
    return "image/png";
  }
  if (path.ends_with(".jpg")) {
    return "image/jpeg";
  }
  return "image/webp";
}

}  // namespace server
