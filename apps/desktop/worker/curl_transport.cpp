/*
 * Sends HTTP requests through one reused libcurl handle and turns each outcome into a response or
 * an error. The factory sets libcurl up, checks for TLS and hands the handle to the transport.
 * Each send configures the handle afresh and blocks while libcurl feeds headers and body to two
 * callbacks, which fill a Transfer on the sender's stack. Transport failures and statuses from 400
 * up come back as errors.
 */
#include "curl_transport.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace server {

namespace {

constexpr long kConnectTimeoutMs = 30'000;
constexpr long kMaxRedirects = 5;

std::string lowered(std::string_view s) {
  std::string out(s);
  // Taken as unsigned char because std::tolower is undefined for negative values other than EOF.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Returns a view into the same characters, so it must not outlive them. The line end goes too, as
// libcurl passes header lines with theirs.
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

// State of one send, reached by the callbacks through their user pointer.
struct Transfer {
  Response response;
  std::optional<std::size_t> max_body_bytes;
  bool keep_body_prefix = false;
  bool body_too_long = false;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  // A body of exactly the limit passes. With a limit of 10, 8 bytes held and 5 arriving, 13 is too
  // many: the transfer stops, and if the prefix is kept, 2 more bytes are appended to fill it to
  // 10.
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

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // A new response (after a redirect or a 100 Continue): keep only its headers.
    transfer->response.headers.clear();
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    // Names are stored in lower case, and a repeated header keeps an entry for each occurrence.
    // The blank line that ends the headers has no colon and is skipped.
    transfer->response.headers.emplace_back(lowered(trimmed(line.substr(0, colon))),
                                            std::string(trimmed(line.substr(colon + 1))));
  }
  // Any other count would make libcurl abort the transfer.
  return size * count;
}

// Owns the handle and cleans it up once, hence no copying. A libcurl easy handle must not be used
// by two threads at the same time, so neither may one transport.
class CurlTransport final : public HttpTransport {
 public:
  CurlTransport(CURL* handle, TransportSetup setup) : handle_(handle), setup_(std::move(setup)) {}
  CurlTransport(const CurlTransport&) = delete;
  CurlTransport& operator=(const CurlTransport&) = delete;
  ~CurlTransport() override { curl_easy_cleanup(handle_); }

  Outcome send(const std::string& url, const Request& request) override;

 private:
  CURL* handle_;
  TransportSetup setup_;
};

Outcome CurlTransport::send(const std::string& url, const Request& request) {
  CURL* curl = handle_;
  // Also drops the previous send's options, among them its method and the pointers to its local
  // Transfer and error buffer.
  curl_easy_reset(curl);  // keeps the connection cache
  Transfer transfer;
  transfer.max_body_bytes = request.max_body_bytes;
  transfer.keep_body_prefix = request.keep_body_prefix;
  char error_buffer[CURL_ERROR_SIZE] = {};

  const char* protocols = setup_.allow_plain_http ? "http,https" : "https";
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
  // Redirects get the same list, so an https request cannot be led to plain http unless the setup
  // allows that.
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  // Bounds the whole transfer, redirects included; the connection phase has its own limit within
  // it.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(setup_.request_timeout.count()));
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  // Keeps libcurl from using signals for its timeouts, which is needed in programs with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  // This checks the certificate's chain, the next option that the certificate names the host.
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_MAXCONNECTS, 100L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, setup_.user_agent.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);

  curl_slist* headers = nullptr;
  for (const auto& [name, value] : request.headers) {
    // libcurl copies the string, so the temporary may go at once; the list itself must last until
    // the transfer ends.
    headers = curl_slist_append(headers, fmt::format("{}: {}", name, value).c_str());
  }
  // Without this libcurl would add "Expect: 100-continue" to larger bodies.
  headers = curl_slist_append(headers, "Expect:");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (request.method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // libcurl does not copy this data: the request's body must stay unchanged until
    // curl_easy_perform returns. The explicit size lets it contain zero bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body.size()));
  } else if (request.method != "GET") {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  // A stop ends the whole helper, so the transfer needs no way out of its own.
  const CURLcode code = curl_easy_perform(curl);
  curl_slist_free_all(headers);

  // A body cut on purpose ends in a write error too, but counts as a completed response, whose
  // status is still checked below.
  const bool cut_at_limit =
      code == CURLE_WRITE_ERROR && transfer.body_too_long && transfer.keep_body_prefix;
  if (code != CURLE_OK && !cut_at_limit) {
    RequestError error;
    error.kind = RequestError::Kind::transport;
    // Tested first, as libcurl's own message would only tell of a failed write. The flag is set
    // only when there is a limit, so reading the limit is valid.
    if (transfer.body_too_long) {
      error.description =
          fmt::format("response body longer than {} bytes", *request.max_body_bytes);
    } else {
      error.description = error_buffer[0] != '\0' ? std::string(error_buffer)
                                                  : std::string(curl_easy_strerror(code));
    }
    return std::unexpected(std::move(error));
  }
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &transfer.response.status);
  if (transfer.response.status >= 400) {
    RequestError error;
    error.kind = RequestError::Kind::status;
    error.description = fmt::format("status code {}", transfer.response.status);
    // The response travels with the error, so the caller can still read the status, headers and
    // body.
    error.response = std::move(transfer.response);
    return std::unexpected(std::move(error));
  }
  return std::move(transfer.response);
}

}  // namespace

std::expected<std::unique_ptr<HttpTransport>, std::string> make_curl_transport(
    const TransportSetup& setup) {
  // Once for the process, before any other call into libcurl.
  static std::once_flag initialised;
  std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  // Support depends on how libcurl was built, so it is checked here and not left to fail at the
  // first request.
  if (info == nullptr || info->ssl_version == nullptr || (info->features & CURL_VERSION_SSL) == 0)
    return std::unexpected("TLS unavailable: no TLS support in libcurl");
  CURL* handle = curl_easy_init();
  if (handle == nullptr)
    return std::unexpected("TLS unavailable: could not create an HTTP client");
  // The transport takes over the handle and keeps its own copy of the setup.
  return std::make_unique<CurlTransport>(handle, setup);
}

}  // namespace server
