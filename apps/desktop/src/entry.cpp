/*
 * Reads the debug switch and the links from what the program was launched with.
 */
#include "entry.hpp"

#include <algorithm>

#include "integration/links.hpp"

namespace swaylet_desktop::entry {

bool debug_physics_requested(std::span<const std::string> args,
                             std::optional<std::string_view> environment_value) {
  if (std::ranges::find(args, "--debug-physics") != args.end())
    return true;
  // The match is exact: "TRUE", "yes" or an unset variable gives false.
  return environment_value && (*environment_value == "1" || *environment_value == "true");
}

std::vector<std::string> launch_links(std::span<const std::string> args) {
  return links::link_arguments(args);
}

}  // namespace swaylet_desktop::entry
