#pragma once

// Listening to the test desktop's sound server: what reached its null sink,
// and which playbacks it has now.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace swaylet_platform_test {

inline std::string test_sink() {
  const char* sink = std::getenv("SWAYLET_TEST_SINK");
  return sink != nullptr ? sink : "";
}

// Records the sink's monitor as 16-bit mono samples at 22050 per second from
// construction until stop().
class SinkRecorder {
 public:
  SinkRecorder() : path_(std::string(std::getenv("HOME")) + "/recording.raw") {
    const std::string device = "--device=" + test_sink() + ".monitor";
    const std::string command =
        "exec parec " + device +
        " --latency-msec=20 --format=s16le --rate=22050 --channels=1 --raw > '" + path_ + "'";
    const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
    posix_spawnp(&pid_, "sh", nullptr, nullptr, const_cast<char**>(argv), environ);
    // The recorder hears nothing until it is connected; it writes silence
    // from then on, so the first bytes tell it is listening.
    for (int i = 0; i < 250 && recorded_bytes() < 4410; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~SinkRecorder() { stop(); }

  std::size_t recorded_bytes() const {
    std::ifstream in(path_, std::ios::binary | std::ios::ate);
    return in ? static_cast<std::size_t>(in.tellg()) : 0;
  }

  std::vector<std::int16_t> stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
      pid_ = 0;
    }
    std::ifstream in(path_, std::ios::binary);
    std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples(raw.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      samples[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(raw[2 * i]) |
                                             (static_cast<std::uint8_t>(raw[2 * i + 1]) << 8));
    }
    return samples;
  }

 private:
  std::string path_;
  pid_t pid_ = 0;
};

inline int peak(const std::vector<std::int16_t>& samples) {
  int highest = 0;
  for (std::int16_t s : samples)
    highest = std::max(highest, std::abs(static_cast<int>(s)));
  return highest;
}

// How many playback streams the server has at this moment.
inline int server_playbacks() {
  FILE* pipe = popen("pactl list short sink-inputs", "r");
  if (pipe == nullptr)
    return -1;
  int lines = 0;
  for (int c; (c = std::fgetc(pipe)) != EOF;) {
    if (c == '\n')
      ++lines;
  }
  pclose(pipe);
  return lines;
}

// Waits up to a second for the server to reach `expected` playbacks, since
// streams connect and end asynchronously.
inline int settle_playbacks(int expected) {
  int now = server_playbacks();
  for (int i = 0; i < 20 && now != expected; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    now = server_playbacks();
  }
  return now;
}

// Waits up to `ms` for `done`; true when it came.
template <class Done>
bool wait_for(Done done, int ms = 5000) {
  for (int waited = 0; waited < ms; waited += 20) {
    if (done())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

inline void wait_ms(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace swaylet_platform_test
