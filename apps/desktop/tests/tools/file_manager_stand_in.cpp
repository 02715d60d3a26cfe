// Stands in for the desktop's file manager on the session bus: owns
// org.freedesktop.FileManager1 and prints "shown " and the URI of every item
// a ShowItems call names, one line each, as the calls come. Prints "ready"
// once it owns the name, then runs until SIGTERM or SIGINT.
//
// Usage: swaylet_file_manager_stand_in

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "desktop/file_manager_server.hpp"

namespace {

volatile std::sig_atomic_t stop = 0;

void on_signal(int) {
  stop = 1;
}

}  // namespace

int main() {
  std::signal(SIGTERM, on_signal);
  std::signal(SIGINT, on_signal);
  swaylet_shell_test_support::FileManagerServer server;
  std::printf("ready\n");
  std::fflush(stdout);
  std::size_t printed = 0;
  while (stop == 0) {
    const auto shown = server.shown();
    for (; printed < shown.size(); ++printed)
      std::printf("shown %s\n", shown[printed].c_str());
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return 0;
}
