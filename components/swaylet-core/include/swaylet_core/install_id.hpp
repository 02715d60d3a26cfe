#pragma once

// The installation identifier: a version-4 UUID text, derived from the
// computer's own identifier when it has a usable one, so that the same
// computer keeps its identifier even when the state file is lost.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace swaylet_core::install_id {

// The 16 bytes with the version (4) and variant bits set, as 32 lower-case
// hexadecimal digits grouped 8-4-4-4-12.
std::string from_device_value(std::span<const std::uint8_t, 16> bytes);

// An identifier derived from the platform word and the device's identifier,
// or none when that identifier is unusable: shorter than 8 bytes once
// trimmed, only zeros and hyphens, or a placeholder many devices share.
// ASCII case does not matter.
std::optional<std::string> for_device(std::string_view platform, std::string_view device_id);

inline constexpr std::size_t kLength = 36;

// Whether a stored identifier can be kept: 36 characters, hyphens at 8, 13,
// 18 and 23, lower-case hexadecimal digits everywhere else.
bool is_valid(std::string_view id);

}  // namespace swaylet_core::install_id
