/*
 * Fills a buffer with random bytes from getrandom, asking again for whatever a short read or an
 * interrupting signal left missing; an empty buffer succeeds without a call.
 */
#include "random_source.hpp"

#include <sys/random.h>

#include <cerrno>

namespace swaylet_desktop::random_source {

bool system_fill(std::span<std::uint8_t> bytes) {
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    if (got == 0)
      return false;
    filled += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace swaylet_desktop::random_source
