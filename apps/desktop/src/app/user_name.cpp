/*
 * Looks up the account's full name in the password database and keeps it for other threads.
 * `started_` lets one caller do the lookup, while `name_` holding a value means it has finished,
 * even when the name is empty.
 */
#include "app/user_name.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "swaylet_core/text.hpp"

namespace swaylet_desktop::user_name {

std::string from_gecos(std::string_view gecos) {
  // "Ann Lee,Room 5" gives "Ann Lee"; without a comma find returns npos and the whole text is
  // taken.
  std::string_view name = gecos.substr(0, gecos.find(','));
  if (!swaylet_core::text::is_valid_utf8(name))
    return "";
  return std::string(swaylet_core::text::trim(name));
}

std::string account_full_name() {
  long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 4096);
  passwd entry{};
  passwd* found = nullptr;
  while (true) {
    int failed = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
    // ERANGE means the entry did not fit, so the buffer doubles, from 4,096 to 8,192 and so on,
    // until it has reached 1 MiB.
    if (failed == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (failed != 0 || found == nullptr || entry.pw_gecos == nullptr)
      return "";
    // pw_gecos points into `buffer`, so the name is copied out before the buffer goes away.
    return from_gecos(entry.pw_gecos);
  }
}

void KeptName::read(const std::function<std::string()>& lookup) {
  {
    std::lock_guard lock(mutex_);
    if (std::exchange(started_, true))
      return;
  }
  // Runs without the lock, so a slow lookup does not block get().
  std::string name = lookup();
  {
    std::lock_guard lock(mutex_);
    name_ = std::move(name);
  }
  finished_.notify_all();
}

std::string KeptName::get() const {
  std::lock_guard lock(mutex_);
  return name_.value_or(std::string());
}

bool KeptName::wait_read(std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return finished_.wait_for(lock, limit, [this] { return name_.has_value(); });
}

}  // namespace swaylet_desktop::user_name
