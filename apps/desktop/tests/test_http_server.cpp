/*
 * Runs a small blocking HTTP server on a background thread, so that tests can talk to it over a
 * real loopback socket. The constructor binds the socket, learns its port and only then starts the
 * thread. The serve loop accepts one connection, parses its request, logs it under the mutex, asks
 * the handler for a reply and writes that out, whole, cut short or byte by byte. The handler runs
 * on the server thread, so state it shares with a test needs its own synchronisation. Destruction
 * raises the stopping flag, which the poll loop and the waits check, then joins the thread.
 */
#include "test_http_server.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace test_support {

namespace {

std::string reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 304:
      return "Not Modified";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

// A send may take only part of the data, so the rest is offered again until the view is empty.
// MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end the
// test process.
void send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent <= 0) {
      return;
    }
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
}

}  // namespace

// The wait follows each byte, the last included: 3 bytes at 100 ms hold the connection for about
// 300 ms.
void TestHttpServer::trickle(int fd, std::string_view body, std::chrono::milliseconds interval) {
  for (char byte : body) {
    if (::send(fd, &byte, 1, MSG_NOSIGNAL) != 1)
      return;  // the client hung up
    const auto until = std::chrono::steady_clock::now() + interval;
    while (!stopping_ && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (stopping_)
      return;
  }
}

namespace {

bool read_request(int fd, HttpRequest& request) {
  std::string data;
  char buffer[4096];
  std::size_t header_end = std::string::npos;
  // The whole buffer is searched after each read because the blank line can be split between two
  // reads.
  while ((header_end = data.find("\r\n\r\n")) == std::string::npos) {
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) {
      return false;
    }
    data.append(buffer, static_cast<std::size_t>(got));
  }
  const std::string head = data.substr(0, header_end);
  std::size_t line_end = head.find("\r\n");
  const std::string first = head.substr(0, line_end);
  const auto space1 = first.find(' ');
  const auto space2 = first.find(' ', space1 + 1);
  request.method = first.substr(0, space1);
  request.target = first.substr(space1 + 1, space2 - space1 - 1);
  std::size_t content_length = 0;
  // The last header line has no line break of its own, as the cut at header_end removed it. There
  // find gives npos, the rest of the head is taken as the line and the loop ends.
  while (line_end != std::string::npos && line_end < head.size()) {
    const std::size_t next = head.find("\r\n", line_end + 2);
    const std::string line = head.substr(
        line_end + 2, next == std::string::npos ? std::string::npos : next - line_end - 2);
    line_end = next;
    const auto colon = line.find(':');
    if (colon == std::string::npos) {
      continue;
    }
    std::string name = line.substr(0, colon);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::string value = line.substr(colon + 1);
    // A value made only of spaces gives npos here, which erases all of it.
    value.erase(0, value.find_first_not_of(' '));
    if (name == "content-length") {
      content_length = std::stoul(value);
    }
    request.headers.emplace_back(std::move(name), std::move(value));
  }
  // The reads above may already have fetched part of the body, so it starts with what follows the
  // four separator bytes.
  request.body = data.substr(header_end + 4);
  while (request.body.size() < content_length) {
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) {
      return false;
    }
    request.body.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

}  // namespace

// Returns the first match. A missing header and an empty one both give an empty string.
std::string HttpRequest::header(const std::string& lowercase_name) const {
  for (const auto& [name, value] : headers) {
    if (name == lowercase_name) {
      return value;
    }
  }
  return {};
}

TestHttpServer::TestHttpServer(Handler handler) : handler_(std::move(handler)) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname reads back after the bind.
  address.sin_port = 0;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd_, 16) != 0) {
    throw std::runtime_error("test server: cannot listen on 127.0.0.1");
  }
  socklen_t length = sizeof address;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

TestHttpServer::~TestHttpServer() {
  // The flag must be set before the join, or the loop would not end. The socket is closed last
  // because the loop still polls it until then.
  stopping_ = true;
  thread_.join();
  ::close(listen_fd_);
}

std::string TestHttpServer::origin() const {
  return fmt::format("http://127.0.0.1:{}", port_);
}

// Hands out a copy, so the caller can inspect it while the server thread goes on logging.
std::vector<HttpRequest> TestHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void TestHttpServer::serve() {
  while (!stopping_) {
    pollfd waiting{listen_fd_, POLLIN, 0};
    // The 50 ms limit brings the loop back to check the stopping flag when no client connects.
    if (::poll(&waiting, 1, 50) <= 0) {
      continue;
    }
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      continue;
    }
    HttpRequest request;
    if (read_request(fd, request)) {
      {
        // Logged before the handler runs, so a delayed request is already visible. The lock is
        // released first, so a handler may call requests() itself.
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
      }
      const HttpReply reply = handler_(request);
      if (reply.delay.count() > 0) {
        // Sleep in small steps so the server still stops promptly.
        const auto until = std::chrono::steady_clock::now() + reply.delay;
        while (!stopping_ && std::chrono::steady_clock::now() < until) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
      }
      std::string head = fmt::format("HTTP/1.1 {} {}\r\n", reply.status, reason(reply.status));
      for (const auto& [name, value] : reply.headers) {
        head += fmt::format("{}: {}\r\n", name, value);
      }
      head += fmt::format("Content-Length: {}\r\nConnection: close\r\n\r\n", reply.body.size());
      send_all(fd, head);
      // A cut_after beyond the end is clamped by substr and sends the whole body.
      const std::string_view body = reply.cut_after
                                        ? std::string_view(reply.body).substr(0, *reply.cut_after)
                                        : std::string_view(reply.body);
      if (reply.byte_interval.count() > 0) {
        trickle(fd, body, reply.byte_interval);
      } else {
        send_all(fd, body);
      }
    }
    ::close(fd);
  }
}

}  // namespace test_support
