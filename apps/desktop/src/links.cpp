/*
 * Takes a link and drops it, reading neither argument.
 */
#include "links.hpp"

namespace swaylet_desktop::links {

void handle_link(controller::App&, std::string_view) {}

}  // namespace swaylet_desktop::links
