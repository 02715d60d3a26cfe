#pragma once

// Local days and minutes from the wall clock and the offset of the local
// time zone, both handed in. Every feature that counts days or minutes of the
// day counts them here, so a day ends at one instant for all of them.

#include <cstdint>

namespace swaylet_core::local_time {

inline constexpr std::int64_t kSecondsPerDay = 86'400;

// Days since 1970-01-01 in local time, rounded down; a clock before 1970
// counts as 1970's first second.
std::int64_t local_day(std::int64_t unix_seconds, std::int64_t utc_offset);

// Minutes since local midnight, 0 to 1439, on the same clock as local_day.
int minute_of_day(std::int64_t unix_seconds, std::int64_t utc_offset);

// Unix seconds of the start of a local day.
std::int64_t day_start(std::int64_t local_day, std::int64_t utc_offset);

}  // namespace swaylet_core::local_time
