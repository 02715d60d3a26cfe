#pragma once

// The installation identifier at start: the stored one when it is well
// formed, else one derived from this computer's machine id, else a random one.

#include <filesystem>
#include <optional>
#include <string>

namespace swaylet_desktop {

inline constexpr std::string_view kPlatformWord = "linux";

// None only when the machine id is unusable and the system's random source
// fails as well; then no report is sent during this run.
std::optional<std::string> ensure_install_id(
    const std::optional<std::string>& stored,
    const std::filesystem::path& machine_id_file = "/etc/machine-id");

}  // namespace swaylet_desktop
