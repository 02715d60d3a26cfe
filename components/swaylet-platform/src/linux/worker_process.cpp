#include "swaylet_platform/x11/worker_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>
#include <thread>

#include "swaylet_platform/x11/module_loader.hpp"

#ifndef SWAYLET_WORKER_BUILD_DIR
#define SWAYLET_WORKER_BUILD_DIR ""
#endif

extern char** environ;

namespace swaylet_platform::x11::worker_process {

namespace {

using Clock = std::chrono::steady_clock;

// A burst of requests (a catalogue sync with its pictures, a score poll
// beside it) needs no more; the helpers end themselves after 25 s idle.
constexpr std::size_t kMaxWorkers = 3;
// The charm's picture, and one more should another thread draw meanwhile.
constexpr std::size_t kMaxDrawingWorkers = 2;
constexpr std::chrono::milliseconds kKeepIdle{20'000};

// Through the system calls: this C library's header lacks C linkage for C++.
int open_pidfd(pid_t pid) {
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}
void kill_by_pidfd(int pidfd) {
  syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
}

int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 60'000));
}

// Waits until `fd` is ready for `events`; false at the deadline.
bool wait_for(int fd, short events, Clock::time_point deadline) {
  while (true) {
    pollfd watched{fd, events, 0};
    const int ready = poll(&watched, 1, remaining_ms(deadline));
    if (ready > 0)
      return true;
    if (ready == 0) {
      if (Clock::now() >= deadline)
        return false;
      continue;
    }
    if (errno != EINTR)
      return true;  // the read or write that follows reports it
  }
}

WorkerError failure(WorkerError::Kind kind, std::string detail = {}) {
  return WorkerError{kind, std::move(detail)};
}

}  // namespace

std::string WorkerError::text() const {
  switch (kind) {
    case Kind::not_found:
      return "no helper program (looked for " + detail + ")";
    case Kind::cannot_start:
      return "the helper program does not start";
    case Kind::no_answer:
      return "the helper ended without an answer";
    case Kind::bad_answer:
      return detail;
    case Kind::timed_out:
      return "the helper did not answer in time";
    case Kind::stopped:
      return "stopped";
    case Kind::no_helper_free:
      return "no helper was free in time";
  }
  return "the helper ended without an answer";
}

WorkerPool::WorkerPool(std::vector<std::string> command, std::size_t max_workers,
                       std::chrono::milliseconds keep_idle)
    : command_(std::move(command)), max_workers_(max_workers), keep_idle_(keep_idle) {}

WorkerPool::~WorkerPool() {
  for (Worker& worker : idle_) {
    close(worker.socket);
    close(worker.pidfd);
  }
}

std::expected<WorkerPool::Worker, WorkerError> WorkerPool::start() const {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
    return std::unexpected(failure(WorkerError::Kind::cannot_start));
  // The helper's end is its standard input and output; nothing else of this
  // process reaches it (its standard error stays this program's).
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> argv;
  for (const std::string& part : command_)
    argv.push_back(const_cast<char*>(part.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(ends[1]);
  if (spawned != 0) {
    close(ends[0]);
    return std::unexpected(failure(WorkerError::Kind::cannot_start));
  }
  // Signals go through the process's descriptor, so they can never reach
  // another process that took its number after it was reaped.
  const int pidfd = open_pidfd(pid);
  if (pidfd < 0) {
    // Not reaped yet, so the number is still the helper's.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(ends[0]);
    return std::unexpected(failure(WorkerError::Kind::cannot_start));
  }
  // Reaped as soon as it ends, whoever ends it. Without a thread to wait for
  // it (a program short of threads), it is ended and reaped now: left to
  // end by itself, it would stay a defunct process.
  try {
    std::thread([pid] {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    kill_by_pidfd(pidfd);
    waitpid(pid, nullptr, 0);
    close(pidfd);
    close(ends[0]);
    return std::unexpected(failure(WorkerError::Kind::cannot_start));
  }
  fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
  return Worker{pid, pidfd, ends[0], Clock::now()};
}

void WorkerPool::end(Worker& worker) {
  if (worker.pidfd >= 0) {
    kill_by_pidfd(worker.pidfd);
    close(worker.pidfd);
  }
  if (worker.socket >= 0)
    close(worker.socket);
  worker = Worker{};
}

std::expected<worker_frame::Message, WorkerError> WorkerPool::ask(
    Worker& worker, const worker_frame::Message& request, const Exchange& how) const {
  const Clock::time_point deadline = Clock::now() + how.time_limit;
  // Ends the helper, and this side's wait at once, even if something the
  // helper started still holds its end.
  std::stop_callback on_stop(how.stop, [&worker] {
    kill_by_pidfd(worker.pidfd);
    shutdown(worker.socket, SHUT_RDWR);
  });
  // What failed once the helper was ended by a stop is the stop.
  auto fault = [&how](WorkerError error) {
    return std::unexpected(how.stop.stop_requested() ? failure(WorkerError::Kind::stopped)
                                                     : std::move(error));
  };

  const std::string bytes = worker_frame::encode(request);
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    if (!wait_for(worker.socket, POLLOUT, deadline))
      return fault(failure(WorkerError::Kind::timed_out));
    const ssize_t n = send(worker.socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN)
        continue;
      return fault(failure(WorkerError::Kind::no_answer));
    }
    sent += static_cast<std::size_t>(n);
  }

  worker_frame::FrameReader reader(how.answer_limits);
  bool heard = false;
  std::array<char, 64 * 1024> buffer;
  while (reader.state() == worker_frame::FrameReader::State::reading) {
    if (!wait_for(worker.socket, POLLIN, deadline))
      return fault(failure(WorkerError::Kind::timed_out));
    const ssize_t n = recv(worker.socket, buffer.data(), buffer.size(), 0);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN)
        continue;
      return fault(failure(WorkerError::Kind::no_answer));
    }
    if (n == 0) {
      if (!heard)
        return fault(failure(WorkerError::Kind::no_answer));
      reader.end_of_input();
      break;
    }
    heard = true;
    reader.feed(std::span<const char>(buffer.data(), static_cast<std::size_t>(n)));
  }
  if (reader.state() != worker_frame::FrameReader::State::complete) {
    return fault(failure(WorkerError::Kind::bad_answer,
                         std::string(worker_frame::error_text(reader.error()))));
  }
  if (how.stop.stop_requested())
    return std::unexpected(failure(WorkerError::Kind::stopped));
  return reader.take();
}

std::size_t WorkerPool::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_.size();
}

bool WorkerPool::may_go(const Turn& turn) const {
  const bool background = turn.priority == Priority::background;
  for (const Turn& other : waiting_) {
    // Normal requests go first; among equals, the earlier.
    const bool ahead = background
                           ? (other.priority == Priority::normal || other.number < turn.number)
                           : (other.priority == Priority::normal && other.number < turn.number);
    if (ahead)
      return false;
  }
  if (background && busy_background_ >= std::max<std::size_t>(max_workers_, 2) - 1)
    return false;
  return !idle_.empty() || busy_ < max_workers_;
}

std::expected<worker_frame::Message, WorkerError> WorkerPool::exchange(
    const worker_frame::Message& request, const Exchange& how) {
  if (how.stop.stop_requested())
    return std::unexpected(failure(WorkerError::Kind::stopped));
  Worker worker;
  bool reuse = false;
  const bool background = how.priority == Priority::background;
  {
    std::unique_lock lock(mutex_);
    // An idle helper kept too long may be ending by itself; one that has
    // ended or says something unasked is no use either.
    std::erase_if(idle_, [this](Worker& idle) {
      pollfd watched{idle.socket, POLLIN, 0};
      if (Clock::now() - idle.idle_since < keep_idle_ && poll(&watched, 1, 0) == 0)
        return false;
      end(idle);
      return true;
    });
    const Turn turn{how.priority, next_turn_++};
    waiting_.push_back(turn);
    const bool go = freed_.wait_until(lock, how.stop, Clock::now() + how.wait_limit,
                                      [this, &turn] { return may_go(turn); });
    std::erase_if(waiting_, [&turn](const Turn& other) { return other.number == turn.number; });
    if (!go) {
      lock.unlock();
      // The requests behind this one may go now.
      freed_.notify_all();
      return std::unexpected(failure(how.stop.stop_requested()
                                         ? WorkerError::Kind::stopped
                                         : WorkerError::Kind::no_helper_free));
    }
    if (!idle_.empty()) {
      worker = idle_.back();
      idle_.pop_back();
      reuse = true;
    }
    ++busy_;
    busy_background_ += background ? 1 : 0;
  }
  const auto release = [this, background] {
    --busy_;
    busy_background_ -= background ? 1 : 0;
  };
  if (!reuse) {
    auto started = start();
    if (!started) {
      {
        std::lock_guard lock(mutex_);
        release();
      }
      freed_.notify_all();
      return std::unexpected(started.error());
    }
    worker = *started;
  }
  auto answer = ask(worker, request, how);
  {
    std::lock_guard lock(mutex_);
    release();
    if (answer) {
      worker.idle_since = Clock::now();
      idle_.push_back(worker);
    } else {
      end(worker);
    }
  }
  freed_.notify_all();
  return answer;
}

std::expected<std::filesystem::path, WorkerError> locate() {
  std::string tried;
  for (const auto& candidate : module_loader::candidates(kProgramName, SWAYLET_WORKER_BUILD_DIR)) {
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
    tried += (tried.empty() ? "" : ", ") + candidate.string();
  }
  return std::unexpected(failure(WorkerError::Kind::not_found, tried));
}

namespace {

const std::expected<std::filesystem::path, WorkerError>& program() {
  static const std::expected<std::filesystem::path, WorkerError> found = locate();
  return found;
}

}  // namespace

std::expected<worker_frame::Message, WorkerError> exchange(const worker_frame::Message& request,
                                                           const Exchange& how) {
  if (!program())
    return std::unexpected(program().error());
  // Never destroyed: a thread may still ask while the program ends.
  static WorkerPool& pool = *new WorkerPool({program()->string()}, kMaxWorkers, kKeepIdle);
  return pool.exchange(request, how);
}

std::expected<worker_frame::Message, WorkerError> exchange_drawing(
    const worker_frame::Message& request, const Exchange& how) {
  if (!program())
    return std::unexpected(program().error());
  static WorkerPool& pool = *new WorkerPool({program()->string()}, kMaxDrawingWorkers, kKeepIdle);
  return pool.exchange(request, how);
}

}  // namespace swaylet_platform::x11::worker_process
