#pragma once

// Work whose libraries a resting program should never map (SVG drawing with
// librsvg, transfers with libcurl and TLS) is done by a short-lived helper
// process, swaylet-worker: it reads requests on its standard input and
// answers each on its standard output (worker_frame), and ends by itself
// after a while without requests or when its input closes.
//
// A pool keeps up to a few helpers, each serving one request at a time, so
// a slow transfer never holds back another thread's request, and stopping
// one request (which ends its helper) touches no other. A burst of requests
// reuses the helpers it started. Drawings have helpers of their own, so they
// never wait behind transfers; among transfers, background work waits behind
// the rest and never takes the last helper. Every request has a deadline for
// finding a helper and another for its answer.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "swaylet_platform/worker_frame.hpp"

namespace swaylet_platform::x11::worker_process {

inline constexpr std::string_view kProgramName = "swaylet-worker";

struct WorkerError {
  enum class Kind {
    not_found,
    cannot_start,
    no_answer,
    bad_answer,
    timed_out,
    stopped,
    no_helper_free
  };
  Kind kind = Kind::no_answer;
  // For not_found, where it was looked for; for bad_answer, what was wrong.
  std::string detail;

  // "no helper program (looked for …)", "the helper program does not start",
  // "the helper ended without an answer", the answer's fault, "the helper
  // did not answer in time", "stopped", "no helper was free in time".
  std::string text() const;
};

enum class Priority {
  normal,
  // Work no one waits on at once (the create page's sample pictures): it
  // goes after every normal request waiting, and leaves one helper free.
  background,
};

struct Exchange {
  worker_frame::Limits answer_limits;
  // From sending the request to the answer's last byte.
  std::chrono::milliseconds time_limit{30'000};
  // The longest wait for a free helper.
  std::chrono::milliseconds wait_limit{60'000};
  Priority priority = Priority::normal;
  // Ends the request at once (its helper is ended).
  std::stop_token stop;
};

class WorkerPool {
 public:
  // `command`: the helper and its arguments, run without a shell. Helpers
  // left idle longer than `keep_idle` are not used again (the helper's own
  // idle time must be longer).
  WorkerPool(std::vector<std::string> command, std::size_t max_workers,
             std::chrono::milliseconds keep_idle);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  // Closes the idle helpers' input: they end.
  ~WorkerPool();

  // Sends one request and waits for its answer. Any fault of the helper
  // (it crashes, hangs, answers garbage) is an error for this request only;
  // that helper is ended and the next request starts a fresh one. Any thread.
  std::expected<worker_frame::Message, WorkerError> exchange(const worker_frame::Message& request,
                                                             const Exchange& how);

  // Requests waiting for a helper now (for tests).
  std::size_t waiting() const;

 private:
  struct Worker {
    pid_t pid = -1;
    int pidfd = -1;
    int socket = -1;
    std::chrono::steady_clock::time_point idle_since;
  };
  std::expected<Worker, WorkerError> start() const;
  static void end(Worker& worker);
  std::expected<worker_frame::Message, WorkerError> ask(Worker& worker,
                                                        const worker_frame::Message& request,
                                                        const Exchange& how) const;

  // Whether the request that waits as `turn` may have a helper now.
  struct Turn {
    Priority priority;
    std::uint64_t number;
  };
  bool may_go(const Turn& turn) const;

  std::vector<std::string> command_;
  std::size_t max_workers_;
  std::chrono::milliseconds keep_idle_;
  mutable std::mutex mutex_;
  std::condition_variable_any freed_;
  std::vector<Worker> idle_;
  std::size_t busy_ = 0;
  std::size_t busy_background_ = 0;
  // Requests waiting for a helper, in the order they came.
  std::vector<Turn> waiting_;
  std::uint64_t next_turn_ = 0;
};

// Where the helper is: found as the program's modules are
// (module_loader::candidates).
std::expected<std::filesystem::path, WorkerError> locate();

// The program's helpers (found by locate()) for transfers; an error when
// there is none to run.
std::expected<worker_frame::Message, WorkerError> exchange(const worker_frame::Message& request,
                                                           const Exchange& how);
// The same for drawings, whose helpers are theirs alone.
std::expected<worker_frame::Message, WorkerError> exchange_drawing(
    const worker_frame::Message& request, const Exchange& how);

}  // namespace swaylet_platform::x11::worker_process
