/*
 * Sends HTTPS requests through libcurl and turns each result into a response or a described error.
 * A call goes from the JSON helpers to a loop over candidate URLs, which tries the relay before
 * the backend itself, and from there to an agent that owns one easy and one multi handle. The
 * agent sets every option afresh for each request, while callbacks fill a per-request record with
 * headers and body. A stop token runs through the whole path: it ends a running transfer early,
 * and the loop then tries no further URL.
 */
#include "server.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace server {

namespace {

// Connecting may take 30 seconds at most, even when the request's own time limit is longer.
constexpr long kConnectTimeoutMs = 30'000;
// A sixth redirect makes libcurl fail the transfer, which counts as a transport error and so lets
// the next candidate URL be tried.
constexpr long kMaxRedirects = 5;

#ifndef SWAYLET_BACKEND_ORIGIN
// Used when the build defines no value; an environment variable of the same name still overrides
// either at run time.
#define SWAYLET_BACKEND_ORIGIN ""
#endif
#ifndef SWAYLET_RELAY_BASE
#define SWAYLET_RELAY_BASE ""
#endif

// The parameter is unsigned char because std::tolower is undefined for negative values, which a
// plain char above 127 can be.
std::string lowered(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Line ends are cut at the back only, since libcurl hands over each header line with its CR and LF
// still attached.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
    s.remove_prefix(1);
  }
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

// What the body and header callbacks share with HttpAgent::send, which keeps it on its stack for
// one request. The flag body_too_long lets send tell a body over the limit from other write
// errors.
struct Transfer {
  Response response;
  std::optional<std::size_t> max_body_bytes;
  bool keep_body_prefix = false;
  bool body_too_long = false;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  // The stored body never exceeds the limit, so the subtraction below cannot wrap. With a limit of
  // 10, 8 bytes stored and 5 arriving, 13 is over: the prefix mode adds 2 more and stops, the
  // other mode adds none. A body of exactly 10 bytes passes.
  if (transfer->max_body_bytes &&
      transfer->response.body.size() + bytes > *transfer->max_body_bytes) {
    transfer->body_too_long = true;
    if (transfer->keep_body_prefix) {
      transfer->response.body.append(data,
                                     *transfer->max_body_bytes - transfer->response.body.size());
    }
    return 0;  // stops the transfer with CURLE_WRITE_ERROR
  }
  transfer->response.body.append(data, bytes);
  return bytes;
}

// Called often while a transfer runs, and at least once a second while it
// waits: a stop request aborts it from inside.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A non-zero return makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK, which send
  // reports as stopped once it sees the stop request too.
  return static_cast<const std::stop_token*>(user)->stop_requested() ? 1 : 0;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // A new response (after a redirect or a 100 Continue): keep only its headers.
    transfer->response.headers.clear();
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    // Splitting at the first colon keeps later ones in the value, as in a time or a URL. Names are
    // stored in lower case, which Response::header relies on. The blank line that ends the headers
    // has no colon and is skipped.
    transfer->response.headers.emplace_back(lowered(trimmed(line.substr(0, colon))),
                                            std::string(trimmed(line.substr(colon + 1))));
  }
  // Any count other than the full one would make libcurl fail the transfer, so skipped lines
  // report it too.
  return size * count;
}

// An origin prefix counts only when it ends at a path boundary, so
// "https://api.example" does not claim "https://api.example.evil".
bool starts_with_origin(std::string_view url, std::string_view origin) {
  // Every string starts with an empty one, so without the first test an unset origin would claim
  // every URL.
  if (origin.empty() || !url.starts_with(origin)) {
    return false;
  }
  // Equal lengths must be settled first: the index below would otherwise be one past the end of
  // the URL.
  if (url.size() == origin.size()) {
    return true;
  }
  const char next = url[origin.size()];
  return next == '/' || next == '?' || next == '#';
}

// Whether the next candidate URL is worth trying after this error. Transport failures and the
// listed statuses move on, so 404, 503 or 525 does; any other status, such as 401 or 500, is taken
// as the final answer.
bool moves_on(const RequestError& error) {
  if (error.kind == RequestError::Kind::transport) {
    return true;
  }
  const long s = error.response.status;
  return s == 404 || s == 405 || s == 502 || s == 503 || s == 504 || (s >= 520 && s <= 530);
}

}  // namespace

// An override that is present wins even when it is empty, so an empty relay override turns the
// relay off.
Endpoints endpoints_from(std::optional<std::string_view> backend_override,
                         std::optional<std::string_view> relay_override) {
  Endpoints endpoints{SWAYLET_BACKEND_ORIGIN, SWAYLET_RELAY_BASE};
  if (backend_override)
    endpoints.backend_origin = std::string(*backend_override);
  if (relay_override)
    endpoints.relay_base = std::string(*relay_override);
  // Plain http only ever reaches a server on this machine (a test's).
  auto loopback = [](std::string_view origin) {
    return origin.starts_with("http://127.0.0.1:") || origin.starts_with("http://[::1]:");
  };
  // Both addresses must be loopback, as one agent setting covers both candidates; a loopback
  // backend with a remote relay stays on https alone. An empty relay is never contacted and does
  // not count against it.
  endpoints.allow_plain_http = loopback(endpoints.backend_origin) &&
                               (endpoints.relay_base.empty() || loopback(endpoints.relay_base));
  return endpoints;
}

const Endpoints& configured_endpoints() {
  // Built once, on the first call, and then kept: later changes to the environment have no effect.
  // The views from getenv are copied into strings before the initialiser returns.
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

// Matches in any letter case, because the stored names are lower case and the wanted one is
// lowered here. With a repeated header the first one received wins.
std::optional<std::string> Response::header(std::string_view name) const {
  const std::string wanted = lowered(name);
  for (const auto& [key, value] : headers) {
    if (key == wanted) {
      return value;
    }
  }
  return std::nullopt;
}

// The URLs to try, in order, and at least one. For a URL under the backend origin with a relay
// set, the part after the origin is appended to the relay base, so a rest of "/v1/x" gives the
// relay base plus "/v1/x" first and the untouched URL second.
std::vector<std::string> candidate_urls(const Endpoints& endpoints, std::string_view url) {
  if (starts_with_origin(url, endpoints.backend_origin) && !endpoints.relay_base.empty()) {
    return {endpoints.relay_base + std::string(url.substr(endpoints.backend_origin.size())),
            std::string(url)};
  }
  return {std::string(url)};
}

HttpAgent::HttpAgent(void* handle, void* multi, const Endpoints& endpoints, std::stop_token stop)
    : handle_(handle),
      multi_(multi),
      allow_plain_http_(endpoints.allow_plain_http),
      request_timeout_(endpoints.request_timeout),
      stop_(std::move(stop)) {}

// The source is left with null handles, so its destructor frees nothing and each handle keeps a
// single owner.
HttpAgent::HttpAgent(HttpAgent&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      multi_(std::exchange(other.multi_, nullptr)),
      allow_plain_http_(other.allow_plain_http_),
      request_timeout_(other.request_timeout_),
      stop_(std::move(other.stop_)) {}

HttpAgent& HttpAgent::operator=(HttpAgent&& other) noexcept {
  if (this != &other) {
    // The handles held so far must be freed before they are overwritten; the self-assignment test
    // above keeps this from freeing the very handles to be taken over.
    release();
    handle_ = std::exchange(other.handle_, nullptr);
    multi_ = std::exchange(other.multi_, nullptr);
    allow_plain_http_ = other.allow_plain_http_;
    request_timeout_ = other.request_timeout_;
    stop_ = std::move(other.stop_);
  }
  return *this;
}

HttpAgent::~HttpAgent() {
  release();
}

// Leaves both handles null, so a second call does nothing. The easy handle is no longer attached
// to the multi handle here, since perform detaches it before returning.
void HttpAgent::release() {
  if (handle_ != nullptr)
    curl_easy_cleanup(static_cast<CURL*>(handle_));
  if (multi_ != nullptr)
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
  handle_ = nullptr;
  multi_ = nullptr;
}

std::expected<HttpAgent, std::string> http_agent(const Endpoints& endpoints, std::stop_token stop) {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  // A libcurl built without TLS is refused here, before any request, instead of failing on each
  // https URL.
  if (info == nullptr || info->ssl_version == nullptr || (info->features & CURL_VERSION_SSL) == 0) {
    return std::unexpected("TLS unavailable: no TLS support in libcurl");
  }
  CURL* handle = curl_easy_init();
  CURLM* multi = curl_multi_init();
  // One of the two may have been created; both cleanup calls accept null, so no separate cases are
  // needed.
  if (handle == nullptr || multi == nullptr) {
    curl_easy_cleanup(handle);
    curl_multi_cleanup(multi);
    return std::unexpected("TLS unavailable: could not create an HTTP client");
  }
  return HttpAgent(handle, multi, endpoints, std::move(stop));
}

// The transfer of the prepared handle, run on the agent's own multi handle
// so that a stop request can wake the wait for the network at once.
int HttpAgent::perform() {
  CURL* curl = static_cast<CURL*>(handle_);
  CURLM* multi = static_cast<CURLM*>(multi_);
  // A stop that came before the start ends here without touching the network.
  if (stop_.stop_requested())
    return CURLE_ABORTED_BY_CALLBACK;
  if (curl_multi_add_handle(multi, curl) != CURLM_OK)
    return CURLE_FAILED_INIT;
  CURLcode result = CURLE_OK;
  {
    // Runs the wakeup on the stopping thread, or at once if the stop has already come. The inner
    // scope matters: the callback's destructor waits for a wakeup in progress, so none can use the
    // multi handle after the block.
    std::stop_callback wake(stop_, [multi] { curl_multi_wakeup(multi); });
    while (true) {
      int running = 0;
      if (curl_multi_perform(multi, &running) != CURLM_OK) {
        result = CURLE_FAILED_INIT;
        break;
      }
      // No running transfer means this one has ended, well or badly; its result is in the message
      // queue. It is copied now because removing the handle below invalidates the message.
      if (running == 0) {
        int left = 0;
        CURLMsg* message = curl_multi_info_read(multi, &left);
        result = message != nullptr && message->msg == CURLMSG_DONE ? message->data.result
                                                                    : CURLE_FAILED_INIT;
        break;
      }
      if (stop_.stop_requested()) {
        result = CURLE_ABORTED_BY_CALLBACK;
        break;
      }
      // Sleeps until there is network activity, a wakeup or a second has passed. A wakeup sent
      // just before the call still ends it at once, so a stop between the check above and here is
      // not missed.
      if (curl_multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK) {
        result = CURLE_FAILED_INIT;
        break;
      }
    }
  }
  // Reached on every way out of the loop, since the handle has to be detached before the next send
  // can add it again.
  curl_multi_remove_handle(multi, curl);
  return result;
}

Outcome HttpAgent::send(const std::string& url, const Request& request) {
  CURL* curl = static_cast<CURL*>(handle_);
  curl_easy_reset(curl);  // keeps the connection cache
  Transfer transfer;
  transfer.max_body_bytes = request.max_body_bytes;
  transfer.keep_body_prefix = request.keep_body_prefix;
  char error_buffer[CURL_ERROR_SIZE] = {};

  // The same list governs redirects, so an https answer cannot lead on to plain http unless the
  // endpoints allow it.
  const char* protocols = allow_plain_http_ ? "http,https" : "https";
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  // Covers the whole transfer, connecting and redirects included. Each candidate URL gets the full
  // time anew, so two candidates can take twice as long.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request_timeout_.count()));
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  // An empty string turns proxies off, including those named in the environment variables libcurl
  // would otherwise read.
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  // Keeps libcurl from using signals for its timeouts, which is needed in a program with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_MAXCONNECTS, 100L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "swaylet/" SWAYLET_VERSION);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  // Progress reporting is off by default; without this line on_progress would never be called.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &stop_);

  curl_slist* headers = nullptr;
  for (const auto& [name, value] : request.headers) {
    headers = curl_slist_append(headers, fmt::format("{}: {}", name, value).c_str());
  }
  // Without this libcurl would add "Expect: 100-continue" to larger bodies.
  headers = curl_slist_append(headers, "Expect:");
  // libcurl keeps the pointer and does not copy the list, so it is freed only after perform has
  // returned.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (request.method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // The body is not copied either: the request must stay unchanged until the transfer ends. The
    // explicit size lets it contain zero bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body.size()));
  } else if (request.method != "GET") {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  const auto code = static_cast<CURLcode>(perform());
  curl_slist_free_all(headers);
  if (code == CURLE_ABORTED_BY_CALLBACK && stop_.stop_requested()) {
    RequestError error;
    error.description = std::string(kStoppedText);
    return std::unexpected(std::move(error));
  }

  // Stopping at the limit shows up as a write error, yet it is a success when the caller asked for
  // a prefix. The status is still checked below, so a cut 404 page is an error.
  const bool cut_at_limit =
      code == CURLE_WRITE_ERROR && transfer.body_too_long && transfer.keep_body_prefix;
  if (code != CURLE_OK && !cut_at_limit) {
    RequestError error;
    error.kind = RequestError::Kind::transport;
    if (transfer.body_too_long) {
      error.description =
          fmt::format("response body longer than {} bytes", *request.max_body_bytes);
    } else {
      // The buffer holds libcurl's detailed text when there is one; the general text for the code
      // is the fallback.
      error.description = error_buffer[0] != '\0' ? std::string(error_buffer)
                                                  : std::string(curl_easy_strerror(code));
    }
    return std::unexpected(std::move(error));
  }
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &transfer.response.status);
  // The full response travels with the error: moves_on reads its status, and call_function looks
  // in its body for the server's message.
  if (transfer.response.status >= 400) {
    RequestError error;
    error.kind = RequestError::Kind::status;
    error.description = fmt::format("status code {}", transfer.response.status);
    error.response = std::move(transfer.response);
    return std::unexpected(std::move(error));
  }
  return std::move(transfer.response);
}

Outcome send_over_candidates(const Endpoints& endpoints, HttpAgent& agent, std::string_view url,
                             const Request& request) {
  const std::vector<std::string> candidates = candidate_urls(endpoints, url);
  // A placeholder that the first pass replaces, as there is always a candidate. After several
  // failures the caller gets the last one's error.
  Outcome outcome = std::unexpected(RequestError{});
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    outcome = agent.send(candidates[i], request);
    if (outcome) {
      return outcome;
    }
    // Stopped is no failure of the server: there is nothing to say or retry.
    if (agent.stopped())
      break;
    fmt::print(stderr, "[swaylet] {}: {}\n", candidates[i], outcome.error().description);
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
  const std::string url = fmt::format("{}/{}", endpoints.functions_base(), name);
  const Outcome outcome = post_json(endpoints, *agent, url, value);
  if (outcome) {
    // Only a body that parses as JSON counts as success, so an empty answer is reported as
    // unreadable.
    auto parsed = swaylet_core::json::parse(outcome->body);
    if (!parsed) {
      return std::unexpected("The server sent an unreadable answer.");
    }
    return std::move(*parsed);
  }
  // Tested before the error kind, so a stopped call is not shown to the user as a connection
  // problem.
  if (agent->stopped())
    return std::unexpected(std::string(kStoppedText));
  if (outcome.error().kind == RequestError::Kind::transport) {
    return std::unexpected(network_error_text(outcome.error()));
  }
  const auto parsed = swaylet_core::json::parse(outcome.error().response.body);
  if (parsed) {
    // The server's own message is preferred. A body that is not JSON, or whose "error" is missing
    // or no string, gets the general text below.
    if (const auto* message = parsed->find("error"); message != nullptr && message->is_string()) {
      return std::unexpected(message->as_string());
    }
  }
  return std::unexpected("The server answered with an error.");
}

// Text for the user, without libcurl's details. A 404 gives the middle text with the number in it,
// a 503 the last one.
std::string network_error_text(const RequestError& error) {
  if (error.kind == RequestError::Kind::transport) {
    return "Swaylet couldn't connect. Check your internet, or try another Wi-Fi.";
  }
  if (error.response.status < 500) {
    return fmt::format("Swaylet's server couldn't answer that ({}). Try again later.",
                       error.response.status);
  }
  return "Swaylet's server is busy. Try again in a minute.";
}

// Goes by the ending alone, in exact lower case; the file is not opened. Any other ending counts
// as WebP.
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
