#pragma once

// The system's source of random bytes. Callers get no bytes when it fails
// and fall back as their own feature says; nothing here guesses.

#include <cstdint>
#include <span>

namespace swaylet_desktop::random_source {

// Fills every byte from getrandom(2); false when the system gives fewer.
bool system_fill(std::span<std::uint8_t> bytes);

}  // namespace swaylet_desktop::random_source
