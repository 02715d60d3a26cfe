// CPU use of a process whose only work is the built-in star hanging at rest
// on the X11 overlay: the frame timer, the pointer polls and the gusts that
// wake it. Run it inside a desktop with the pointer away from the charm, e.g.
//   scripts/with-test-desktop.sh -- sh -c 'xdotool mousemove 1200 700;
//     build/bench/overlay_idle_cpu 30'
// It waits for the star to settle, then reads this process's user and system
// time from /proc/self/stat before and after the given number of seconds
// (30 by default), with the default preferences and again without breeze.
#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "swaylet_platform/x11/hanging.hpp"
#include "swaylet_platform/x11/overlay.hpp"

namespace {

namespace overlay = swaylet_platform::x11::overlay;
namespace hanging = swaylet_platform::x11::hanging;

// User plus system time of this process, in seconds.
double cpu_seconds() {
  std::ifstream in("/proc/self/stat");
  std::string line;
  std::getline(in, line);
  // Fields after the command name, which is in parentheses and may hold spaces.
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  std::string field;
  unsigned long long utime = 0;
  unsigned long long stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) {
      utime = std::stoull(field);
    } else if (i == 15) {
      stime = std::stoull(field);
    }
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void run_loop(double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    g_main_context_iteration(nullptr, TRUE);
  }
}

void measure(const char* label, double seconds) {
  run_loop(5.0);  // the nudge of showing dies down
  const double before = cpu_seconds();
  const auto start = std::chrono::steady_clock::now();
  run_loop(seconds);
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double used = cpu_seconds() - before;
  std::printf("%s: %.2f s of CPU in %.1f s (%.3f%% of one core)\n", label, used, wall,
              100.0 * used / wall);
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 30.0;
  gtk_init(nullptr, nullptr);
  overlay::Placement placement;
  placement.x_fraction = 0.5f;
  if (auto installed = hanging::install(false, "lucky-star", placement, hanging::Look{});
      !installed) {
    std::fprintf(stderr, "[swaylet] %s\n", installed.error().message.c_str());
    return 1;
  }
  swaylet_core::settings::Preferences preferences;
  overlay::set_preferences(preferences);
  measure("asleep, default breeze", seconds);
  preferences.breeze = 0.0f;
  overlay::set_preferences(preferences);
  measure("asleep, no breeze", seconds);
  return 0;
}
