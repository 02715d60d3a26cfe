#pragma once

// Pictures and sounds cross the command bridge as data URLs: "data:", the
// media type, ";base64," and the bytes in standard Base64 with its "=" ends.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace swaylet_desktop {

std::string data_url(std::string_view media_type, std::span<const std::uint8_t> bytes);

}  // namespace swaylet_desktop
