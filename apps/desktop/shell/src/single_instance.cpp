/*
 * Lets a second launch of the application pass its command line to the one already running, over a
 * Unix socket in the user's runtime directory. claim takes a file lock, tries to connect, and
 * either hands the arguments over or binds the socket itself; start then runs a thread that reads
 * launches and posts them to the main loop. The message is a count followed by length-prefixed
 * strings, and one byte comes back once the loop has accepted the post. Call claim first, then
 * start, and stop before the loop goes away. When setup fails, claim returns a guard without a
 * listener.
 */
#include "swaylet_shell/single_instance.hpp"

#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

#include "swaylet_shell/main_loop.hpp"

namespace swaylet_shell {
namespace {

constexpr std::size_t kMaxMessageBytes = 1 << 20;
// decode_arguments refuses a count above this before it reads an argument, so a wild header ends
// at once.
constexpr std::size_t kMaxArguments = 4096;
constexpr char kAcknowledge = 'K';

void log_line(const std::string& text) {
  std::fprintf(stderr, "[swaylet] %s\n", text.c_str());
}

// Closes a descriptor on scope exit.
struct Fd {
  // Move-only owner: a moved-from Fd holds -1, so a descriptor is closed once. A negative value
  // counts as empty, which lets a failed system call's -1 be wrapped directly and tested with
  // bool.
  int fd = -1;
  explicit Fd(int value = -1) : fd(value) {}
  Fd(Fd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd = std::exchange(other.fd, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0)
      ::close(fd);
    fd = -1;
  }
  explicit operator bool() const { return fd >= 0; }
};

// Lowest byte first, whatever the machine's own order: 258 becomes 02 01 00 00.
void put_u32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

std::optional<std::uint32_t> take_u32(std::string_view& in) {
  if (in.size() < 4)
    return std::nullopt;
  std::uint32_t value = 0;
  // Through unsigned char, since a plain char holding 0x80 may be negative and would spread ones
  // over the higher bytes.
  for (int i = 0; i < 4; ++i)
    value |= std::uint32_t(static_cast<unsigned char>(in[i])) << (8 * i);
  in.remove_prefix(4);
  return value;
}

// The kernel records these credentials, so the peer does not get to state its own uid. A failed
// query counts as a different user.
bool peer_is_same_user(int fd) {
  struct ucred cred {};
  socklen_t length = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0)
    return false;
  return cred.uid == getuid();
}

// send may take just part of the bytes, so the view shrinks until it is empty. MSG_NOSIGNAL turns
// a closed peer into an error where SIGPIPE could end the process.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads one whole message; the sender shuts its writing side down after it.
std::optional<std::string> read_message(int fd) {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR)
      continue;
    // A receive timeout also lands here, so a silent peer yields nullopt.
    if (n < 0)
      return std::nullopt;
    if (n == 0)
      return bytes;
    if (bytes.size() + static_cast<std::size_t>(n) > kMaxMessageBytes)
      return std::nullopt;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

void set_timeouts(int fd, int seconds) {
  struct timeval timeout {
    seconds, 0
  };
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

std::optional<sockaddr_un> socket_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  // The terminating zero must fit too: with the 108 bytes Linux gives sun_path, 107 characters is
  // the longest path that passes.
  if (text.size() >= sizeof address.sun_path)
    return std::nullopt;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

// The folder must be ours and closed to everyone else, or another user could
// plant a socket that receives our arguments.
std::expected<void, std::string> prepare_folder(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected("cannot create " + folder.string() + ": " + std::strerror(errno));
  }
  // lstat looks at the entry itself, so a symbolic link fails the directory test even when it
  // points to a proper folder.
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) {
    return std::unexpected("cannot read " + folder.string() + ": " + std::strerror(errno));
  }
  // 077 masks the group and other bits: 0700 passes, 0750 leaves 050 and is refused.
  if (!S_ISDIR(info.st_mode) || info.st_uid != getuid() || (info.st_mode & 077) != 0) {
    return std::unexpected(folder.string() + " is not a private folder of this user");
  }
  return {};
}

// nobody_listening tells claim to become the listener; after failed, claim neither listens nor
// touches the socket file.
enum class Connect { handed_over, nobody_listening, failed };

Connect hand_over(const sockaddr_un& address, std::span<const std::string> args,
                  std::string& error) {
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) {
    error = std::string("cannot create a socket: ") + std::strerror(errno);
    return Connect::failed;
  }
  if (::connect(fd.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // ECONNREFUSED comes from a socket file with no listener behind it, ENOENT from no file at
    // all.
    if (errno == ECONNREFUSED || errno == ENOENT)
      return Connect::nobody_listening;
    error = std::string("cannot reach the running instance: ") + std::strerror(errno);
    return Connect::failed;
  }
  if (!peer_is_same_user(fd.fd)) {
    error = "the instance socket belongs to another user";
    return Connect::failed;
  }
  set_timeouts(fd.fd, 5);
  // Shutting down the writing side gives read_message its end of message, while the reading side
  // stays open for the acknowledgement.
  if (!write_all(fd.fd, encode_arguments(args)) || ::shutdown(fd.fd, SHUT_WR) != 0) {
    error = std::string("cannot hand over the arguments: ") + std::strerror(errno);
    return Connect::failed;
  }
  char reply = 0;
  // End of stream, a timeout and a wrong byte all count as a refusal.
  if (::recv(fd.fd, &reply, 1, 0) != 1 || reply != kAcknowledge) {
    error = "the running instance did not take the arguments";
    return Connect::failed;
  }
  return Connect::handed_over;
}

}  // namespace

// The arguments "a" and "bc" become 15 bytes: four for the count 2, then 4 + 1 and 4 + 2. Lengths
// are explicit, so empty arguments and embedded zeros survive.
std::string encode_arguments(std::span<const std::string> args) {
  std::string out;
  put_u32(out, static_cast<std::uint32_t>(args.size()));
  for (const std::string& arg : args) {
    put_u32(out, static_cast<std::uint32_t>(arg.size()));
    out += arg;
  }
  return out;
}

std::expected<std::vector<std::string>, std::string> decode_arguments(std::string_view bytes) {
  auto count = take_u32(bytes);
  if (!count || *count > kMaxArguments)
    return std::unexpected(std::string("bad argument count"));
  std::vector<std::string> args;
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto length = take_u32(bytes);
    // Compared with what is left of the view, so no sum can overflow.
    if (!length || *length > bytes.size()) {
      return std::unexpected(std::string("truncated argument"));
    }
    args.emplace_back(bytes.substr(0, *length));
    bytes.remove_prefix(*length);
  }
  if (!bytes.empty())
    return std::unexpected(std::string("trailing bytes after the arguments"));
  return args;
}

InstancePaths instance_paths(std::string_view app_id) {
  std::filesystem::path folder = std::filesystem::path(g_get_user_runtime_dir()) / app_id;
  return {folder, folder / "instance.sock", folder / "instance.lock"};
}

struct SingleInstance::Listener {
  Fd socket;
  std::filesystem::path path;
  Fd wake_read;
  Fd wake_write;
  std::jthread thread;

  // The byte in the pipe wakes poll, and the join ensures that serve is done with the descriptors
  // before they close. A listener that was never started has no thread to join.
  ~Listener() {
    if (wake_write) {
      char stop = 0;
      [[maybe_unused]] auto n = ::write(wake_write.fd, &stop, 1);
    }
    if (thread.joinable())
      thread.join();
    if (socket) {
      ::unlink(path.c_str());
      // Closed now, not with the process: a launch that connects from here
      // on is refused and starts afresh.
      socket.reset();
    }
  }

  void serve(MainLoop& loop, std::function<void(std::vector<std::string>)> deliver) {
    pollfd fds[2] = {{socket.fd, POLLIN, 0}, {wake_read.fd, POLLIN, 0}};
    for (;;) {
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR)
          continue;
        log_line(std::string("instance listener stopped: ") + std::strerror(errno));
        return;
      }
      // Tested before the socket, so a stop wins over a launch waiting at the same moment.
      if (fds[1].revents != 0)
        return;
      if ((fds[0].revents & POLLIN) == 0)
        continue;
      Fd client(::accept4(socket.fd, nullptr, nullptr, SOCK_CLOEXEC));
      if (!client)
        continue;
      if (!peer_is_same_user(client.fd)) {
        log_line("ignoring a launch of another user");
        continue;
      }
      set_timeouts(client.fd, 2);
      auto message = read_message(client.fd);
      auto args = message ? decode_arguments(*message)
                          : std::expected<std::vector<std::string>, std::string>(
                                std::unexpected(std::string("unreadable message")));
      if (!args) {
        log_line("ignoring a second launch: " + args.error());
        continue;
      }
      // Acknowledged only once the loop has taken it: a launch that a
      // quitting instance would drop is not told it was handed over.
      auto posted =
          loop.post([deliver, args = std::move(*args)]() mutable { deliver(std::move(args)); });
      // A refused post ends the listener, and the client's connection closes without an
      // acknowledgement.
      if (!posted)
        return;
      write_all(client.fd, std::string_view(&kAcknowledge, 1));
    }
  }
};

SingleInstance SingleInstance::claim(std::string_view app_id, std::span<const std::string> args) {
  SingleInstance guard;
  InstancePaths paths = instance_paths(app_id);
  auto address = socket_address(paths.socket);
  auto fail = [&](const std::string& why) {
    log_line("single instance: " + why + "; running without the hand-over");
    return std::move(guard);
  };
  if (!address)
    return fail("the socket path is too long");
  if (auto ready = prepare_folder(paths.folder); !ready)
    return fail(ready.error());

  Fd lock(::open(paths.lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock)
    return fail("cannot open " + paths.lock.string() + ": " + std::strerror(errno));
  // Held until claim returns and the descriptor closes. Of two launches at the same moment, the
  // second waits here and can then connect to the socket the first has bound.
  while (::flock(lock.fd, LOCK_EX) != 0) {
    if (errno != EINTR)
      return fail(std::string("cannot lock: ") + std::strerror(errno));
  }

  std::string error;
  switch (hand_over(*address, args, error)) {
    case Connect::handed_over:
      guard.handed_over_ = true;
      return guard;
    case Connect::failed:
      return fail(error);
    case Connect::nobody_listening:
      break;
  }

  // Nobody answers: whatever socket file is left is stale.
  ::unlink(paths.socket.c_str());
  auto listener = std::make_unique<Listener>();
  listener->path = paths.socket;
  listener->socket = Fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener->socket)
    return fail(std::string("cannot create a socket: ") + std::strerror(errno));
  // From listen on, connections queue in the kernel though no thread accepts yet. A client waits
  // up to five seconds for its answer, so start should follow soon.
  if (::bind(listener->socket.fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) !=
          0 ||
      ::listen(listener->socket.fd, 8) != 0) {
    // Emptied first, so that ~Listener skips its unlink.
    listener->socket.reset();
    return fail(std::string("cannot listen: ") + std::strerror(errno));
  }
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    return fail(std::string("cannot create a pipe: ") + std::strerror(errno));
  }
  listener->wake_read = Fd(pipe_fds[0]);
  listener->wake_write = Fd(pipe_fds[1]);
  guard.listener_ = std::move(listener);
  return guard;
}

SingleInstance::SingleInstance(SingleInstance&&) noexcept = default;
SingleInstance& SingleInstance::operator=(SingleInstance&&) noexcept = default;
SingleInstance::~SingleInstance() = default;

// Blocks until the listener thread has ended; without a listener it does nothing.
void SingleInstance::stop() {
  listener_.reset();
}

bool SingleInstance::listening() const {
  return listener_ != nullptr;
}

void SingleInstance::start(MainLoop& loop,
                           std::function<void(std::vector<std::string>)> on_second_launch) {
  // A thread stays joinable after serve returns, so a listener that ended by itself is not started
  // again.
  if (!listener_ || listener_->thread.joinable())
    return;
  // The listener is on the heap, so this pointer still holds after the guard is moved. The loop is
  // captured by reference and must outlive the thread.
  Listener* listener = listener_.get();
  listener->thread = std::jthread(
      [listener, &loop, deliver = std::move(on_second_launch)] { listener->serve(loop, deliver); });
}

}  // namespace swaylet_shell
