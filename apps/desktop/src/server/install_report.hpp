#pragma once

// The daily install report to the maker's backend.

#include <cstdint>
#include <string>

#include "swaylet_core/json.hpp"

namespace swaylet_desktop::controller {

class App;

bool start_install_report(App& app);
// Sends the report once; answers whether the backend accepted it.
bool install_report(App& app, const std::string& install_id);
swaylet_core::json::Value install_report_body(const std::string& version, const std::string& device,
                                              const std::string& install_id,
                                              const std::string& locale);

// The Unix day of `unix_seconds` (0 before 1970).
std::uint64_t utc_day(std::int64_t unix_seconds);

}  // namespace swaylet_desktop::controller
