#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "swaylet_shell/rendezvous.hpp"

namespace swaylet_shell {

// The error texts of the main loop.
inline constexpr std::string_view kLoopEndedText = "the event loop is not running any more";

// Brings GTK up on the X11 backend, also under a Wayland session: the overlay's
// stacking, window positions and global keys exist only there.
std::expected<void, std::string> init_desktop(int* argc, char*** argv);

// The one event loop of the process. Created on the main thread (the thread
// that creates it becomes the main thread); the other members may be called
// from any thread.
class MainLoop {
 public:
  MainLoop();
  ~MainLoop();
  MainLoop(const MainLoop&) = delete;
  MainLoop& operator=(const MainLoop&) = delete;

  bool on_main_thread() const;

  // Runs the closure at once on the main thread, or queues it for the loop.
  // Fails once the loop has ended or an exit was asked for (whatever came in
  // from then on would never run); a queued closure that never runs is
  // destroyed when the loop ends.
  std::expected<void, std::string> post(std::function<void()> closure);

  // From a task: posts `work` and waits for its answer until the deadline,
  // counted from the post. Never call it on the main thread (it would wait
  // for itself); there it runs `work` directly.
  template <typename T>
  std::expected<T, std::string> call(std::function<T()> work) {
    if (on_main_thread())
      return work();
    auto [sender, receiver] = make_rendezvous<T>();
    auto deadline = std::chrono::steady_clock::now() + kMainThreadAnswerDeadline;
    auto shared_sender = std::make_shared<Sender<T>>(std::move(sender));
    auto posted =
        post([shared_sender, work = std::move(work)]() mutable { shared_sender->send(work()); });
    if (!posted)
      return std::unexpected(posted.error());
    shared_sender.reset();
    auto answer = receiver.receive_until(deadline);
    if (!answer)
      return std::unexpected(std::string(to_string(answer.error())));
    return std::move(*answer);
  }

  // Runs until an exit with a code is requested; answers that code.
  int run();

  // An exit request without a code (the last window closed) is refused: the
  // application lives on in the status bar. With a code the loop ends.
  // Answers whether the request was accepted.
  bool request_exit(std::optional<int> code);

  bool running() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace swaylet_shell
