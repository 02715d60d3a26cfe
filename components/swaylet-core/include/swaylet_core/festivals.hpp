#pragma once

// The festival calendar's shared date reader.

#include <cstdint>
#include <optional>
#include <string_view>

namespace swaylet_core::festivals {

// The days since 1970-01-01 of a "YYYY-MM-DD" text that names a real calendar
// date (surrounding white space ignored); none for anything else.
std::optional<std::int64_t> day_of(std::string_view text);

}  // namespace swaylet_core::festivals
