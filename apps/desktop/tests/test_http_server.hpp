#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for tests: every request is logged
// and answered by a scripted handler. One connection at a time, closed after
// each answer.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace test_support {

struct HttpRequest {
  std::string method;
  std::string target;                                        // path and query as sent
  std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
  std::string body;

  std::string header(const std::string& lowercase_name) const;
};

struct HttpReply {
  explicit HttpReply(int status = 200, std::string body = {},
                     std::vector<std::pair<std::string, std::string>> headers = {})
      : status(status), headers(std::move(headers)), body(std::move(body)) {}

  int status;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Wait this long before answering (a slow server).
  std::chrono::milliseconds delay{0};
  // Announce the whole body but send only this many bytes, then hang up.
  std::optional<std::size_t> cut_after;
  // Send the body one byte at a time, this long apart (a server that
  // trickles), until it is sent, the client hangs up or the server stops.
  std::chrono::milliseconds byte_interval{0};
};

class TestHttpServer {
 public:
  using Handler = std::function<HttpReply(const HttpRequest&)>;

  explicit TestHttpServer(Handler handler);
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  // "http://127.0.0.1:PORT"
  std::string origin() const;
  std::vector<HttpRequest> requests() const;

 private:
  void serve();
  void trickle(int fd, std::string_view body, std::chrono::milliseconds interval);

  Handler handler_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<HttpRequest> requests_;
  std::thread thread_;
};

}  // namespace test_support
