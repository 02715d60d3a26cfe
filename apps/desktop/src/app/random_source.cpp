/*
 * Fills buffers from the kernel's random source and builds a number from four such bytes, passing
 * failure up to the caller at each step.
 */
#include "app/random_source.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>

#include "controller.hpp"

namespace swaylet_desktop::random_source {

bool system_fill(std::span<std::uint8_t> bytes) {
  std::size_t filled = 0;
  // getrandom may give fewer bytes than asked or be interrupted by a signal, so the loop goes on
  // from `filled`. An empty span succeeds without a call.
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

namespace swaylet_desktop::controller {

std::optional<std::uint32_t> random_u32(App& app) {
  std::array<std::uint8_t, 4> bytes{};
  if (!app.options.random_fill(bytes))
    return std::nullopt;
  // The first byte is the highest: 1, 2, 3, 4 give 0x01020304. The casts keep the shifts in
  // unsigned arithmetic.
  return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
         static_cast<std::uint32_t>(bytes[2]) << 8 | static_cast<std::uint32_t>(bytes[3]);
}

}  // namespace swaylet_desktop::controller
