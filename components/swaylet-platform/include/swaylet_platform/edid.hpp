#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace swaylet_platform::edid {

// What a monitor's EDID block says about which monitor it is.
struct Identity {
  std::uint32_t vendor = 0;  // the three-letter manufacturer code as its 16-bit number
  std::uint32_t model = 0;   // the manufacturer's product code
  std::uint32_t serial = 0;  // the numeric serial, 0 when the maker left it out
  std::string name;          // the monitor-name descriptor, empty when there is none
};

enum class EdidError { TooShort, BadHeader, BadChecksum };

std::string_view message(EdidError error);

// Reads the base block (the first 128 bytes); extension blocks are ignored.
std::expected<Identity, EdidError> parse(std::span<const std::uint8_t> bytes);

}  // namespace swaylet_platform::edid
