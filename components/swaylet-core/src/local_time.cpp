/*
 * Converts Unix seconds and a UTC offset in seconds into a local day number, a minute of that day,
 * and back to the Unix second at which a local day starts.
 */
#include "swaylet_core/local_time.hpp"

#include <algorithm>

namespace swaylet_core::local_time {

namespace {

// Times before 1970 count as 0, yet a negative offset can still make the sum negative.
std::int64_t local_seconds(std::int64_t unix_seconds, std::int64_t utc_offset) {
  return std::max<std::int64_t>(unix_seconds, 0) + utc_offset;
}

// Division in C++ rounds toward zero; this rounds down. With 86400-second days, -3600 falls in day
// -1, at minute 1380.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t quotient = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? quotient - 1 : quotient;
}

}  // namespace

std::int64_t local_day(std::int64_t unix_seconds, std::int64_t utc_offset) {
  return floor_div(local_seconds(unix_seconds, utc_offset), kSecondsPerDay);
}

int minute_of_day(std::int64_t unix_seconds, std::int64_t utc_offset) {
  std::int64_t local = local_seconds(unix_seconds, utc_offset);
  std::int64_t into_day = local - floor_div(local, kSecondsPerDay) * kSecondsPerDay;
  return static_cast<int>(into_day / 60);
}

std::int64_t day_start(std::int64_t local_day, std::int64_t utc_offset) {
  return local_day * kSecondsPerDay - utc_offset;
}

}  // namespace swaylet_core::local_time
