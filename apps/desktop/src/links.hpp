#pragma once

// Links of the "swaylet" scheme: the gate every link passes (a token bucket,
// full at launch, so a burst of links cannot flood the application) and the
// intake that runs them.

#include <mutex>
#include <string_view>

namespace swaylet_desktop::controller {
class App;
}

namespace swaylet_desktop::links {

struct LinkGate {
  std::mutex mutex;
  bool started = false;
  double last = 0.0;  // seconds since the epoch below
  double capacity = 5.0;
  double refill = 2.0;  // tokens per second
  double tokens = 5.0;
  double epoch = 0.0;  // monotonic seconds at launch

  explicit LinkGate(double epoch_seconds) : epoch(epoch_seconds) {}
};

// Runs one link. Links are read and run by their own feature; until it is
// part of the program a link does nothing.
void handle_link(controller::App& app, std::string_view link);

}  // namespace swaylet_desktop::links
