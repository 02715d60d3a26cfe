#pragma once

// Stamps of the start-up's steps on standard error, while the environment
// asks for them (SWAYLET_TRACE_START=1): where the time from launch to the
// first painted frame goes, for bench/start_to_first_frame.sh.

#include <string_view>

namespace swaylet_desktop::start_trace {

// Whether SWAYLET_TRACE_START is "1", read once.
bool enabled();

// When enabled, one line: "[swaylet] start: <step> at <unix µs>, process CPU
// <µs>". The wall clock lets a script count from before the launch.
void mark(std::string_view step);

}  // namespace swaylet_desktop::start_trace
