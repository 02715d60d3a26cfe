/*
 * Tests how a second launch finds the first and hands its arguments over, partly with real child
 * processes. The fixture points XDG_RUNTIME_DIR at a fresh folder, which spawned probes inherit,
 * so the claims of one test meet in the same place. Child starts a probe and reads its output by
 * lines; waiting for "listening" is what orders the launches. The other cases claim in this
 * process, to reach a quitting first instance and a folder open to others.
 */
#include "swaylet_shell/single_instance.hpp"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "swaylet_shell/main_loop.hpp"

extern char** environ;

namespace swaylet_shell {
namespace {

TEST(ArgumentWire, RoundTripsAndRejectsDamage) {
  std::vector<std::string> args = {"/usr/bin/swaylet", "swaylet://hide", "", "with\0nul"};
  std::string bytes = encode_arguments(args);
  EXPECT_EQ(decode_arguments(bytes), args);
  // One byte short, one byte over, nothing at all, and four 0xff bytes alone must each be refused
  // rather than give a partial list.
  EXPECT_FALSE(decode_arguments(bytes.substr(0, bytes.size() - 1)).has_value());
  EXPECT_FALSE(decode_arguments(bytes + "x").has_value());
  EXPECT_FALSE(decode_arguments("").has_value());
  EXPECT_FALSE(decode_arguments(std::string("\xff\xff\xff\xff", 4)).has_value());
}

// A child process whose standard output the test reads line by line.
struct Child {
  pid_t pid = -1;
  FILE* out = nullptr;

  static Child start(const std::vector<std::string>& argv) {
    int pipe_fds[2];
    EXPECT_EQ(pipe(pipe_fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    std::vector<char*> raw;
    for (const std::string& arg : argv)
      raw.push_back(const_cast<char*>(arg.c_str()));
    raw.push_back(nullptr);
    Child child;
    EXPECT_EQ(posix_spawn(&child.pid, raw[0], &actions, nullptr, raw.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must go, or reading would never see the end of the stream
    // after the child has exited.
    close(pipe_fds[1]);
    child.out = fdopen(pipe_fds[0], "r");
    return child;
  }

  // Blocks until the child prints a line. At the end of the stream it gives "", the same as for a
  // blank line.
  std::string line() {
    char buffer[4096];
    if (!fgets(buffer, sizeof buffer, out))
      return {};
    std::string text(buffer);
    if (!text.empty() && text.back() == '\n')
      text.pop_back();
    return text;
  }

  // Waits before closing the read end, so a child still printing does not meet a broken pipe.
  // Gives -1 when a signal ended the child.
  int wait_exit() {
    int status = 0;
    waitpid(pid, &status, 0);
    if (out)
      fclose(out);
    out = nullptr;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

class TwoInstances : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/swaylet-instance-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    runtime_ = pattern;
    old_runtime_ = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  }
  void TearDown() override {
    if (old_runtime_.empty()) {
      unsetenv("XDG_RUNTIME_DIR");
    } else {
      setenv("XDG_RUNTIME_DIR", old_runtime_.c_str(), 1);
    }
    std::filesystem::remove_all(runtime_);
  }
  std::string runtime_;
  std::string old_runtime_;
};

TEST_F(TwoInstances, SecondLaunchHandsOverItsArgumentsAndExitsZero) {
  Child first = Child::start({SWAYLET_INSTANCE_PROBE});
  ASSERT_EQ(first.line(), "listening");
  Child second = Child::start({SWAYLET_INSTANCE_PROBE, "swaylet://hide", "two words"});
  EXPECT_EQ(second.wait_exit(), 0);
  EXPECT_EQ(first.line(), "received: [swaylet://hide] [two words]");
  EXPECT_EQ(first.wait_exit(), 0);
}

TEST_F(TwoInstances, StaleSocketOfAnEndedInstanceIsReplaced) {
  std::filesystem::path folder = std::filesystem::path(runtime_) / "com.quillmarsh.swaylet-probe";
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  // Set explicitly because the umask shapes the mode at creation, and a folder open to others is
  // refused.
  chmod(folder.c_str(), 0700);
  {
    // A socket file left by a process that ended without cleaning up.
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = (folder / "instance.sock").string();
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Closing does not remove the file, so the path stays with nobody listening behind it.
    close(fd);
    ASSERT_TRUE(std::filesystem::exists(path));
  }
  Child first = Child::start({SWAYLET_INSTANCE_PROBE});
  EXPECT_EQ(first.line(), "listening");
  Child second = Child::start({SWAYLET_INSTANCE_PROBE, "again"});
  EXPECT_EQ(second.wait_exit(), 0);
  EXPECT_EQ(first.line(), "received: [again]");
  EXPECT_EQ(first.wait_exit(), 0);
}

// The user chose quit and the loop has yet to return: a launch then is not
// handed a promise of delivery the quitting instance would drop; it is
// refused and goes on by itself.
TEST_F(TwoInstances, ALaunchWhileTheFirstQuitsIsNotHandedOver) {
  MainLoop loop;
  auto first = SingleInstance::claim("com.quillmarsh.swaylet-probe", {});
  ASSERT_TRUE(first.listening());
  bool delivered = false;
  first.start(loop, [&](std::vector<std::string>) { delivered = true; });
  ASSERT_TRUE(loop.request_exit(0));
  const std::vector<std::string> args = {"swaylet", "swaylet://show"};
  // The claim has to settle while the loop is not running: get() is called before run(), which
  // then returns the 0 already requested.
  auto second = std::async(std::launch::async, [&] {
    return SingleInstance::claim("com.quillmarsh.swaylet-probe", args).handed_over();
  });
  EXPECT_FALSE(second.get());
  EXPECT_EQ(loop.run(), 0);
  EXPECT_FALSE(delivered);
}

TEST_F(TwoInstances, RefusesAFolderOpenToOtherUsers) {
  std::filesystem::path folder = std::filesystem::path(runtime_) / "com.quillmarsh.swaylet-probe";
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  chmod(folder.c_str(), 0777);
  auto guard = SingleInstance::claim("com.quillmarsh.swaylet-probe", {});
  // A third outcome besides serving and handing over: the launch reached no other instance and
  // will not receive later ones either.
  EXPECT_FALSE(guard.handed_over());
  EXPECT_FALSE(guard.listening());
}

}  // namespace
}  // namespace swaylet_shell
