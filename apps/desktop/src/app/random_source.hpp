#pragma once

// The system's source of random bytes. Callers get no bytes when it fails
// and fall back as their own feature says; nothing here guesses.

#include <cstdint>
#include <optional>
#include <span>

namespace swaylet_desktop::random_source {

// Fills every byte from getrandom(2); false when the system gives fewer.
bool system_fill(std::span<std::uint8_t> bytes);

}  // namespace swaylet_desktop::random_source

namespace swaylet_desktop::controller {

class App;

// Four bytes of the application's random source (AppOptions::random_fill) as
// a number; none when it fails.
std::optional<std::uint32_t> random_u32(App& app);

}  // namespace swaylet_desktop::controller
