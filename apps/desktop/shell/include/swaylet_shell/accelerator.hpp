#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace swaylet_shell {

// Translates an accelerator of the settings ("CommandOrControl+Alt+Right":
// modifiers and one key joined by "+", names compared without regard to case)
// into the X key form the hot-key service takes ("<Control><Alt>Right").
// nullopt-like failure for anything that is not one key with modifiers.
std::expected<std::string, std::string> to_x_accelerator(std::string_view accelerator);

}  // namespace swaylet_shell
