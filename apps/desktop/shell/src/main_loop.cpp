#include "swaylet_shell/main_loop.hpp"

#include <gtk/gtk.h>

#include <deque>
#include <mutex>
#include <thread>

#include "swaylet_shell/gl_vendors.hpp"

namespace swaylet_shell {

std::expected<void, std::string> init_desktop(int* argc, char*** argv) {
  gdk_set_allowed_backends("x11");
  // GDK looks for GL visuals when it opens the display, which loads and sets
  // up the GL driver (tens of megabytes of software GL on most machines) in
  // a process that draws with cairo and shows web views without
  // acceleration. Its switch is read once, here; programs started later do
  // not inherit it.
  const bool gl_chosen = g_getenv("GDK_GL") != nullptr;
  if (!gl_chosen) {
    g_setenv("GDK_GL", "disable", TRUE);
  }
  const bool opened = gtk_init_check(argc, argv);
  if (!gl_chosen) {
    g_unsetenv("GDK_GL");
  }
  if (!opened) {
    return std::unexpected(std::string("cannot open the X11 display (is DISPLAY set?)"));
  }
  hide_gl_vendors_until_engine_made();
  return {};
}

struct MainLoop::State {
  std::thread::id main_thread = std::this_thread::get_id();
  GMainLoop* loop = nullptr;
  std::mutex mutex;
  std::deque<std::function<void()>> queue;
  guint drain_source = 0;
  bool ended = false;
  bool running = false;
  bool quitting = false;
  int exit_code = 0;
};

namespace {

// Runs every closure queued so far; later posts schedule another drain.
gboolean drain(gpointer data) {
  auto* state = static_cast<MainLoop::State*>(data);
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(state->mutex);
    batch.swap(state->queue);
    state->drain_source = 0;
  }
  for (auto& closure : batch) {
    // Whatever was queued behind a quit never runs: it is dropped with the loop.
    if (state->quitting)
      break;
    closure();
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

MainLoop::MainLoop() : state_(std::make_shared<State>()) {
  state_->loop = g_main_loop_new(nullptr, FALSE);
}

MainLoop::~MainLoop() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(state_->mutex);
    state_->ended = true;
    dropped.swap(state_->queue);
  }
  dropped.clear();
  // A drain scheduled but never run would point at freed state.
  if (state_->drain_source != 0)
    g_source_remove(state_->drain_source);
  g_main_loop_unref(state_->loop);
}

bool MainLoop::on_main_thread() const {
  return std::this_thread::get_id() == state_->main_thread;
}

std::expected<void, std::string> MainLoop::post(std::function<void()> closure) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->ended || state_->quitting)
      return std::unexpected(std::string(kLoopEndedText));
  }
  if (on_main_thread()) {
    closure();
    return {};
  }
  std::lock_guard lock(state_->mutex);
  state_->queue.push_back(std::move(closure));
  if (state_->drain_source == 0) {
    state_->drain_source = g_idle_add_full(G_PRIORITY_DEFAULT, drain, state_.get(), nullptr);
  }
  return {};
}

int MainLoop::run() {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->ended)
      return state_->exit_code;
    state_->running = true;
  }
  // An exit asked for before the loop ran (a start-up that failed) would
  // otherwise be lost: quitting a loop that is not running does nothing.
  if (!state_->quitting)
    g_main_loop_run(state_->loop);
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(state_->mutex);
    state_->running = false;
    state_->ended = true;
    dropped.swap(state_->queue);
  }
  // Destroying the closures closes their answer channels, so waiting tasks
  // learn at once that no answer will come.
  dropped.clear();
  return state_->exit_code;
}

bool MainLoop::request_exit(std::optional<int> code) {
  if (!code)
    return false;
  std::shared_ptr<State> state = state_;
  auto stop = [state, exit_code = *code] {
    state->exit_code = exit_code;
    {
      // Read by posts from other threads: one that a second launch's hand-over
      // waits on is refused from here on, not taken and dropped.
      std::lock_guard lock(state->mutex);
      state->quitting = true;
    }
    g_main_loop_quit(state->loop);
  };
  if (on_main_thread()) {
    stop();
    return true;
  }
  return post(stop).has_value();
}

bool MainLoop::running() const {
  std::lock_guard lock(state_->mutex);
  return state_->running;
}

}  // namespace swaylet_shell
