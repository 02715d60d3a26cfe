// CPU use of a process whose only work is the built-in star hanging at rest
// on the X11 overlay: the frame timer, the pointer polls and the gusts that
// wake it. Run it inside a desktop with the pointer away from the charm, e.g.
//   scripts/with-test-desktop.sh -- sh -c 'xdotool mousemove 1200 700;
//     build/bench/overlay_idle_cpu 30'
// It waits for the star to settle, then reads this process's user and system
// time from /proc/self/stat before and after the given number of seconds
// (30 by default), with the default preferences and again without breeze;
// and its resident memory, the main thread's wake-ups, every thread's
// context switches and the read and write system calls a second (all system
// calls, beside oneko's: bench/idle_side_by_side.sh). Then the star swinging:
// nudged sideways as a change of display nudges it, every 3 s, the CPU, the
// frames painted and the main thread's wake-ups counted from just after each
// nudge to the next, so each painted frame's cost all in (the tick, the
// painting, GTK and X11, the timer and the kernel's share) shows on its own.
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// A number from a "Name:  value" line of a /proc status file.
unsigned long long status_value(const std::string& path, const std::string& name) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(name + ":", 0) == 0) {
      return std::stoull(line.substr(name.size() + 1));
    }
  }
  return 0;
}

struct Counters {
  double cpu = 0.0;
  unsigned long long wakeups = 0;   // the main thread blocked and was woken
  unsigned long long switches = 0;  // context switches of every thread
  unsigned long long syscalls = 0;  // read and write system calls
};

Counters counters() {
  Counters c;
  c.cpu = cpu_seconds();
  const std::string main_task = "/proc/self/task/" + std::to_string(getpid()) + "/status";
  c.wakeups = status_value(main_task, "voluntary_ctxt_switches");
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    const std::string status = task.path().string() + "/status";
    c.switches += status_value(status, "voluntary_ctxt_switches") +
                  status_value(status, "nonvoluntary_ctxt_switches");
  }
  c.syscalls = status_value("/proc/self/io", "syscr") + status_value("/proc/self/io", "syscw");
  return c;
}

void run_loop(double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // A charm asleep with nothing to wake it leaves the loop nothing to do: this
  // ends the last wait.
  bool done = false;
  const guint ending = g_timeout_add(
      static_cast<guint>(seconds * 1000.0),
      +[](gpointer data) -> gboolean {
        *static_cast<bool*>(data) = true;
        return G_SOURCE_REMOVE;
      },
      &done);
  while (!done && std::chrono::steady_clock::now() < end) {
    g_main_context_iteration(nullptr, TRUE);
  }
  if (!done) {
    g_source_remove(ending);
  }
}

void measure(const char* label, double seconds) {
  run_loop(5.0);  // the nudge of showing dies down
  const Counters before = counters();
  const auto start = std::chrono::steady_clock::now();
  run_loop(seconds);
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const Counters after = counters();
  const double used = after.cpu - before.cpu;
  std::printf(
      "%s: %.2f s of CPU in %.1f s (%.3f%% of one core), RSS %.1f MB, main-thread wake-ups "
      "%.1f/s, context switches %.1f/s, read and write system calls %.1f/s\n",
      label, used, wall, 100.0 * used / wall,
      static_cast<double>(status_value("/proc/self/status", "VmRSS")) / 1024.0,
      static_cast<double>(after.wakeups - before.wakeups) / wall,
      static_cast<double>(after.switches - before.switches) / wall,
      static_cast<double>(after.syscalls - before.syscalls) / wall);
}

void measure_swinging(double seconds) {
  run_loop(5.0);
  Counters used;
  unsigned long long frames = 0;
  double wall = 0.0;
  const int nudges = std::max(1, static_cast<int>(seconds / 3.0));
  for (int i = 0; i < nudges; ++i) {
    overlay::set_display(overlay::current_display());
    const Counters before = counters();
    const std::uint64_t frames_before = overlay::frames_painted();
    const auto start = std::chrono::steady_clock::now();
    run_loop(3.0);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const Counters after = counters();
    used.cpu += after.cpu - before.cpu;
    used.wakeups += after.wakeups - before.wakeups;
    frames += overlay::frames_painted() - frames_before;
  }
  std::printf(
      "swinging (nudged every 3 s): %.2f s of CPU in %.1f s (%.3f%% of one core), %.1f frames/s, "
      "%.3f ms of CPU a frame, main-thread wake-ups %.1f/s (%.2f a frame)\n",
      used.cpu, wall, 100.0 * used.cpu / wall, static_cast<double>(frames) / wall,
      frames > 0 ? 1000.0 * used.cpu / static_cast<double>(frames) : 0.0,
      static_cast<double>(used.wakeups) / wall,
      frames > 0 ? static_cast<double>(used.wakeups) / static_cast<double>(frames) : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 30.0;
  // As the application opens the display: without GDK's GL set-up.
  g_setenv("GDK_GL", "disable", FALSE);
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
  measure_swinging(seconds);
  return 0;
}
