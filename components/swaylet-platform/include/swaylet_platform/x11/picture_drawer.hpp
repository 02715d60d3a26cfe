#pragma once

// The charm's pictures made off the main thread, one at a time: the overlay
// asks for a picture and shows it when it comes, so its main thread never
// waits on a drawing. A new request replaces one still waiting and stops one
// in progress, whose answer is dropped; the drawing thread ends as soon as
// nothing is left to draw.

#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>

namespace swaylet_platform::x11::picture_drawer {

// Runs `then` on the main loop (GLib's default context); any thread.
void post_to_main_loop(std::function<void()> then);

class PictureDrawer {
 public:
  // Work for the drawing thread; it returns what `Done` gets on the main loop.
  using Job = std::function<std::function<void()>(std::stop_token stop)>;

  PictureDrawer() = default;
  PictureDrawer(const PictureDrawer&) = delete;
  PictureDrawer& operator=(const PictureDrawer&) = delete;
  // Stops the drawing in progress and waits for its thread.
  ~PictureDrawer();

  // Runs `job` on the drawing thread, then what it returns on the main loop;
  // false when no thread can be had for it.
  bool request(Job job);
  // Drops what waits and stops what is being drawn: nothing is wanted now.
  void cancel();

 private:
  void run();

  std::mutex mutex_;
  std::optional<Job> next_;
  std::stop_source current_;
  bool running_ = false;
  bool closing_ = false;
  std::thread thread_;
};

}  // namespace swaylet_platform::x11::picture_drawer
