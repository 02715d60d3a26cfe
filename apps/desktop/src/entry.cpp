#include "entry.hpp"

#include <algorithm>

namespace swaylet_desktop::entry {

bool debug_physics_requested(std::span<const std::string> args,
                             std::optional<std::string_view> environment_value) {
  if (std::ranges::find(args, "--debug-physics") != args.end())
    return true;
  return environment_value && (*environment_value == "1" || *environment_value == "true");
}

std::vector<std::string> launch_links(std::span<const std::string> args) {
  std::vector<std::string> links;
  for (const std::string& arg : args) {
    if (arg.size() > 8 && arg.starts_with("swaylet:"))
      links.push_back(arg);
  }
  return links;
}

}  // namespace swaylet_desktop::entry
