#pragma once

// Links of the "swaylet" scheme: the gate every link passes (a token bucket,
// full at launch, so a burst of links cannot flood the application), the
// intake that parses and runs them, and the second launch that brings them.

#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "swaylet_core/command.hpp"
#include "swaylet_core/json.hpp"

namespace swaylet_desktop::controller {
class App;
}

namespace swaylet_desktop::links {

// Seconds on the monotonic clock.
using MonotonicClock = std::function<double()>;
double steady_seconds();

class LinkGate {
 public:
  static constexpr double kCapacity = 5.0;
  static constexpr double kRefillPerSecond = 2.0;

  // The gate's own time starts at `start`, read from `clock`.
  explicit LinkGate(double start, MonotonicClock clock = steady_seconds);

  // Takes a token now; false when the bucket holds less than one.
  bool admit();
  // The same at a time counted in seconds from the gate's start.
  bool admit_at(double seconds);

 private:
  std::mutex mutex_;
  double start_;
  MonotonicClock clock_;
  std::optional<double> last_use_;
  double tokens_ = kCapacity;
};

// Whether a program argument is a link of ours: its scheme, in any case, and
// a colon. The same test routes a second launch's links and keeps that
// launch from opening the window.
bool is_link_argument(std::string_view argument);
// The link arguments after the program's name, in order.
std::vector<std::string> link_arguments(std::span<const std::string> argv);

// A text fit for one diagnostic line: control characters are dropped, whole
// characters kept; an invalid byte becomes U+FFFD.
std::string printable(std::string_view text);

// Gates, parses and posts one link; prints why a link is dropped. Any thread.
void handle_link(controller::App& app, std::string_view link);
// Performs a link's command on the main thread, then refreshes the menu.
void run_command(controller::App& app, const swaylet_core::command::LinkCommand& command);

// A report of opened links: a JSON list of URL texts. Anything else is
// ignored whole, without a message.
void on_deep_link_event(controller::App& app, const swaylet_core::json::Value& payload);
// A later launch's arguments (the program's name first): its links go to
// the intake; a launch without links opens the main window.
void on_second_instance(controller::App& app, std::span<const std::string> argv);

// Writes the handler entry of our links anew, and makes it the handler,
// when the entry in `data_dir` is missing or names another program (the
// program moved or was updated elsewhere). Answers whether it wrote.
using RegisterScheme = std::function<std::expected<void, std::string>(
    const std::filesystem::path& data_dir, std::string_view app_id, std::string_view app_name,
    const std::filesystem::path& program)>;
std::expected<bool, std::string> keep_scheme_registered(const std::filesystem::path& data_dir,
                                                        std::string_view app_id,
                                                        std::string_view app_name,
                                                        const std::filesystem::path& program,
                                                        const RegisterScheme& register_scheme);

}  // namespace swaylet_desktop::links
