#pragma once

// The installation identifier at start: the stored one when it is well
// formed, else one derived from this computer's machine id, else a random one.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace swaylet_desktop {

inline constexpr std::string_view kPlatformWord = "linux";

// None only when the machine id is unusable and the system's random source
// fails as well; then no report is sent during this run.
std::optional<std::string> ensure_install_id(
    const std::optional<std::string>& stored,
    const std::filesystem::path& machine_id_file = "/etc/machine-id");

// The computer's name for the install report: COMPUTERNAME when set (a blank
// one goes straight to the host name), else HOSTNAME when set and not blank,
// else the host name without its ".local" endings and with spaces for
// hyphens; then tidied. May be empty.
std::string computer_name(std::optional<std::string_view> computername_variable,
                          std::optional<std::string_view> hostname_variable,
                          std::string_view host_name);

// One line of single spaces without control characters, at most 60
// characters, trimmed.
std::string clean_device_name(std::string_view name);

}  // namespace swaylet_desktop
