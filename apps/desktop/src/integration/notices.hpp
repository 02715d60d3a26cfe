#pragma once

// The notices tick on the main thread: the one-time tip shown the first time
// the charm fades aside from the cursor, the day's news banner as a desktop
// notification, then the clock charm's step. It comes every notices period
// while a clock charm hangs, otherwise once a minute for the news, and at
// once when the charm fades aside or the state changes.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "controller.hpp"
#include "saying/saying.hpp"

namespace swaylet_desktop::notices {

inline constexpr std::size_t kNewsKept = swaylet_core::settings::kMaxNewsNotified;
inline constexpr double kNewsCheckSeconds = 60.0;

class Notices {
 public:
  // `monotonic` gives seconds on a clock that never goes back.
  Notices(saying::Bubble bubble, std::function<double()> monotonic);

  // Answers how long until the next tick is needed.
  std::chrono::milliseconds tick(controller::App& app);

 private:
  void step_aside_tip(controller::App& app);
  void news(controller::App& app);

  saying::Bubble bubble_;
  std::function<double()> monotonic_;
  std::mutex news_mutex_;
  std::optional<double> last_news_check_;
};

// What the notices thread posts: the application's own notices; answers how
// long until the next tick is needed.
std::chrono::milliseconds tick(controller::App& app);

}  // namespace swaylet_desktop::notices
