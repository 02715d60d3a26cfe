// swaylet-worker: the program's helper process (see
// swaylet_platform/x11/worker_process.hpp), which draws SVG pictures (each
// within the time limit its request gives) and makes the server client's
// transfers. It reads requests on its standard
// input, answers each on its standard output, and ends when its input closes
// or after a while without a request (the first argument, in milliseconds,
// replaces the usual 25 s).

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "curl_transport.hpp"
#include "server/http_wire.hpp"
#include "swaylet_platform/svg_wire.hpp"
#include "swaylet_platform/worker_frame.hpp"
#include "swaylet_render/svg.hpp"

namespace {

namespace worker_frame = swaylet_platform::worker_frame;
namespace svg_wire = swaylet_platform::svg_wire;

// The program's pool stops using a helper idle for 20 s.
constexpr int kIdleMs = 25'000;

// A request's size: an SVG document is at most 32 MiB, and so is what the
// program uploads.
constexpr worker_frame::Limits kRequestLimits{.max_fields = 1024,
                                              .max_bytes = std::size_t{64} << 20};

enum class Read { message, ended };

// The next request, or ended when the input closes, is idle too long or
// brings something that is not a request.
Read read_request(int idle_ms, worker_frame::Message& request) {
  worker_frame::FrameReader reader(kRequestLimits);
  std::array<char, 64 * 1024> buffer;
  while (reader.state() == worker_frame::FrameReader::State::reading) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&input, 1, idle_ms);
    if (ready == 0)
      return Read::ended;
    if (ready < 0) {
      if (errno == EINTR)
        continue;
      return Read::ended;
    }
    const ssize_t n = read(STDIN_FILENO, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return Read::ended;
    reader.feed(std::span<const char>(buffer.data(), static_cast<std::size_t>(n)));
  }
  if (reader.state() != worker_frame::FrameReader::State::complete)
    return Read::ended;
  request = reader.take();
  return Read::message;
}

bool write_answer(const worker_frame::Message& answer) {
  const std::string bytes = worker_frame::encode(answer);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

// librsvg cannot be stopped once it draws: past the drawing's time limit
// this watch answers that it took too long and ends the helper (the program
// starts another for its next request).
class DrawingWatch {
 public:
  explicit DrawingWatch(std::chrono::milliseconds limit)
      : thread_([this, limit] { watch(limit); }) {}
  DrawingWatch(const DrawingWatch&) = delete;
  DrawingWatch& operator=(const DrawingWatch&) = delete;
  // The drawing ended in time: the watch ends before its answer goes.
  ~DrawingWatch() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    finished_.notify_one();
    thread_.join();
  }

 private:
  void watch(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    if (finished_.wait_for(lock, limit, [this] { return done_; }))
      return;
    // Still holding the lock: the drawing's own answer can never follow.
    write_answer(svg_wire::error_answer(svg_wire::kTooLongText));
    std::_Exit(0);
  }

  std::mutex mutex_;
  std::condition_variable finished_;
  bool done_ = false;
  std::thread thread_;
};

worker_frame::Message draw(const worker_frame::Message& message) {
  const auto request = svg_wire::read_request(message);
  if (!request)
    return svg_wire::error_answer(request.error());
  std::expected<swaylet_render::svg::Bitmap, swaylet_render::svg::SvgError> picture =
      std::unexpected(swaylet_render::svg::SvgError::bad_size());
  {
    const DrawingWatch watch(request->time_limit);
    picture = swaylet_render::svg::rasterize_svg(request->svg, request->longest_side);
  }
  if (!picture)
    return svg_wire::error_answer(picture.error().text());
  return svg_wire::picture_answer(*picture);
}

// The transports made so far, one for each setup, so a burst of transfers
// reuses their connections.
struct Transports {
  struct Made {
    bool allow_plain_http;
    std::chrono::milliseconds request_timeout;
    std::string user_agent;
    std::unique_ptr<server::HttpTransport> transport;
  };
  std::vector<Made> made;

  std::expected<server::HttpTransport*, std::string> for_setup(
      const server::TransportSetup& setup) {
    for (Made& one : made) {
      if (one.allow_plain_http == setup.allow_plain_http &&
          one.request_timeout == setup.request_timeout && one.user_agent == setup.user_agent)
        return one.transport.get();
    }
    auto transport = server::make_curl_transport(setup);
    if (!transport)
      return std::unexpected(transport.error());
    made.push_back(
        {setup.allow_plain_http, setup.request_timeout, setup.user_agent, std::move(*transport)});
    return made.back().transport.get();
  }
};

worker_frame::Message transfer(const worker_frame::Message& message, Transports& transports) {
  auto failed = [](std::string description) {
    server::RequestError error;
    error.description = std::move(description);
    return server::http_wire::outcome_message(std::unexpected(std::move(error)));
  };
  const auto request = server::http_wire::read_request(message);
  if (!request)
    return failed(request.error());
  auto transport = transports.for_setup(request->setup);
  if (!transport)
    return failed(transport.error());
  return server::http_wire::outcome_message((*transport)->send(request->url, request->request));
}

worker_frame::Message answer(const worker_frame::Message& request, Transports& transports) {
  if (!request.empty() && request[0] == svg_wire::kOperation)
    return draw(request);
  if (!request.empty() && request[0] == server::http_wire::kOperation)
    return transfer(request, transports);
  return {"error", "unknown request"};
}

int idle_time(int argc, char** argv) {
  if (argc < 2)
    return kIdleMs;
  const std::string_view text = argv[1];
  int ms = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ms);
  if (error != std::errc() || end != text.data() + text.size() || ms <= 0)
    return kIdleMs;
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  const int idle_ms = idle_time(argc, argv);
  worker_frame::Message request;
  Transports transports;
  while (read_request(idle_ms, request) == Read::message) {
    if (!write_answer(answer(request, transports)))
      return 1;
  }
  return 0;
}
