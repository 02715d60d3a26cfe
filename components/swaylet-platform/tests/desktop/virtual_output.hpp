#pragma once

#include <cstdint>
#include <span>

namespace swaylet_platform_test {

// The virtual display's first output, whose EDID the tests set and remove the
// way a monitor's driver publishes it. Kept apart from the tests because the
// X11 headers' macros clash with GoogleTest's names.
bool has_virtual_output();
void set_virtual_edid(std::span<const std::uint8_t> block);
void remove_virtual_edid();

}  // namespace swaylet_platform_test
