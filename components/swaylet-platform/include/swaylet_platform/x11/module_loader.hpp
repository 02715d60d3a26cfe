#pragma once

// Modules of this program: parts whose libraries cost a resting process
// megabytes it may never need, loaded with dlopen at their first use.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace swaylet_platform::x11::module_loader {

// Where a file that comes with the program is looked for, in order: beside
// the program (as installed, and for the executable in the build folder),
// then in `build_dir` (for the tests' executables in other folders of the
// build; empty for none).
std::vector<std::filesystem::path> candidates(std::string_view file_name,
                                              std::string_view build_dir);

// The entry `symbol` of the module `file_name` (what: its name in error
// texts, such as "web engine"), looked for in candidates(). A module is never
// closed: the libraries it brings register types with GLib that cannot be
// taken back.
std::expected<void*, std::string> open_entry(std::string_view file_name, std::string_view build_dir,
                                             std::string_view what, const char* symbol);

}  // namespace swaylet_platform::x11::module_loader
