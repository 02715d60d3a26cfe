#pragma once

#include <span>

#include "swaylet_core/embedded.hpp"

namespace swaylet_web {

// The built web interface: "index.html", "icon.svg", "assets/index.js" and
// "assets/index.css", by their paths below the served root.
std::span<const swaylet_core::EmbeddedFile> assets();

}  // namespace swaylet_web
