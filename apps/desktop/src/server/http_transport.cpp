/*
 * Carries out HTTP requests in a helper process instead of in this one. Each send packs the setup,
 * URL and request into a message, exchanges it with the helper under time and size limits, and
 * turns the answer back into an outcome. A transport is handed out only when the helper program
 * can be found.
 */
#include "server/http_transport.hpp"

#include "server/http_wire.hpp"
#include "swaylet_platform/x11/worker_process.hpp"

namespace server {

namespace {

namespace worker_process = swaylet_platform::x11::worker_process;

// Beyond the transfer's own time limit, for the helper's start; a helper
// still silent after it is ended.
constexpr std::chrono::seconds kHelperGrace{10};
// A transfer waits this long at most for a helper that the others hold.
constexpr std::chrono::seconds kWaitLimit{60};

// Sets the text only; the kind stays at RequestError's default.
RequestError transport_error(std::string description) {
  RequestError error;
  error.description = std::move(description);
  return error;
}

class WorkerTransport final : public HttpTransport {
 public:
  explicit WorkerTransport(TransportSetup setup) : setup_(std::move(setup)) {}

  Outcome send(const std::string& url, const Request& request) override {
    // The helper gets the request's own limit plus the grace, so 20 seconds become 30 and a
    // timeout inside the helper can still be reported by it.
    auto answer = worker_process::exchange(
        http_wire::request_message(setup_, url, request),
        {.answer_limits = http_wire::answer_limits(request),
         .time_limit = setup_.request_timeout + kHelperGrace,
         .wait_limit = kWaitLimit,
         .priority = setup_.priority == Priority::background ? worker_process::Priority::background
                                                             : worker_process::Priority::normal,
         .stop = setup_.stop});
    if (!answer) {
      if (answer.error().kind == worker_process::WorkerError::Kind::stopped)
        return std::unexpected(transport_error(std::string(kStoppedText)));
      return std::unexpected(transport_error(answer.error().text()));
    }
    return http_wire::read_outcome(*answer, request);
  }

 private:
  TransportSetup setup_;
};

}  // namespace

std::expected<std::unique_ptr<HttpTransport>, std::string> make_transport(
    const TransportSetup& setup) {
  // Looked up once per process; a failure is remembered as well, so later calls fail the same way
  // without searching again.
  static const auto helper = worker_process::locate();
  if (!helper)
    return std::unexpected("TLS unavailable: " + helper.error().text());
  return std::make_unique<WorkerTransport>(setup);
}

}  // namespace server
