/*
 * Prints time stamps for start-up steps when the environment asks for them. The answer is cached
 * at the first call, so changing the variable later has no effect.
 */
#include "app/start_trace.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <ctime>
#include <string_view>

namespace swaylet_desktop::start_trace {

namespace {

long long microseconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  // 2 s and 5,000,999 ns give 2,005,000; what is left below a microsecond is dropped.
  return static_cast<long long>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1'000;
}

}  // namespace

bool enabled() {
  static const bool on = [] {
    const char* value = std::getenv("SWAYLET_TRACE_START");
    return value != nullptr && std::string_view(value) == "1";
  }();
  return on;
}

void mark(std::string_view step) {
  if (!enabled())
    return;
  fmt::print(stderr, "[swaylet] start: {} at {}, process CPU {}\n", step,
             microseconds(CLOCK_REALTIME), microseconds(CLOCK_PROCESS_CPUTIME_ID));
}

}  // namespace swaylet_desktop::start_trace
