/*
 * Draws on a background thread, one job at a time, and keeps only the newest request. A request
 * stores its job in next_ and asks the current one to stop; run takes jobs until none is left,
 * then ends, and a later request starts a new thread. Results are posted to the GLib main loop.
 * mutex_ guards the shared state but is not held while a job draws.
 */
#include "swaylet_platform/x11/picture_drawer.hpp"

#include <glib.h>

#include <system_error>

namespace swaylet_platform::x11::picture_drawer {

void post_to_main_loop(std::function<void()> then) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(then)),
      +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

PictureDrawer::~PictureDrawer() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    next_.reset();
    current_.request_stop();
  }
  // Joined without the lock, which run needs to take once more before it can end.
  if (thread_.joinable())
    thread_.join();
}

bool PictureDrawer::request(Job job) {
  std::lock_guard lock(mutex_);
  if (closing_)
    return false;
  next_ = std::move(job);
  // What is being drawn is no longer wanted.
  current_.request_stop();
  if (running_)
    return true;
  // A thread that has ended (or is about to: it found nothing more to do).
  if (thread_.joinable())
    thread_.join();
  try {
    // The mutex is still held here, so run cannot get past its first line before running_ is set.
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    next_.reset();
    return false;
  }
  running_ = true;
  return true;
}

void PictureDrawer::cancel() {
  std::lock_guard lock(mutex_);
  next_.reset();
  current_.request_stop();
}

void PictureDrawer::run() {
  std::unique_lock lock(mutex_);
  while (next_ && !closing_) {
    Job job = std::move(*next_);
    next_.reset();
    // A stop request is permanent for its source, so each job gets a fresh one.
    current_ = std::stop_source();
    const std::stop_token stop = current_.get_token();
    lock.unlock();
    auto then = job(stop);
    if (then && !stop.stop_requested())
      post_to_main_loop(std::move(then));
    lock.lock();
  }
  // Set under the same lock that found no more work, so a request either reaches this loop or
  // starts a new thread.
  running_ = false;
}

}  // namespace swaylet_platform::x11::picture_drawer
