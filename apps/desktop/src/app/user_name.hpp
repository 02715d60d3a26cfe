#pragma once

// The user's full name as the computer account gives it, for greetings and
// the pages that address the user. Read once, off the main thread, and kept
// in memory; never stored or sent.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace swaylet_desktop::user_name {

// The full name in a password-database comment field: the text before its
// first comma, trimmed; empty when nothing is left.
std::string from_gecos(std::string_view gecos);

// The full name of the account this process runs as; empty when the
// password database has none. It may wait on a network directory.
std::string account_full_name();

// The name once read. Asking never waits for the lookup: until it has
// finished the name is empty.
class KeptName {
 public:
  // Runs `lookup` and keeps its answer; only the first call looks up.
  void read(const std::function<std::string()>& lookup);
  std::string get() const;
  // Whether the lookup has finished within `limit`; for tests, which must
  // know the name before they ask.
  bool wait_read(std::chrono::milliseconds limit) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable finished_;
  bool started_ = false;
  std::optional<std::string> name_;
};

}  // namespace swaylet_desktop::user_name
