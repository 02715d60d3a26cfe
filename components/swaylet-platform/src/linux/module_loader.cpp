/*
 * Finds a shared module on disk, loads it and hands back the address of one named symbol, or a
 * message telling which step failed.
 */
#include "swaylet_platform/x11/module_loader.hpp"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace swaylet_platform::x11::module_loader {

namespace {

// Empty when the link cannot be read; candidates() then leaves this directory out.
std::filesystem::path program_dir() {
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : program.parent_path();
}

}  // namespace

// Order is priority: open_entry() settles on the first regular file, even if it then fails to
// load, so a module beside the program hides one in build_dir.
std::vector<std::filesystem::path> candidates(std::string_view file_name,
                                              std::string_view build_dir) {
  std::vector<std::filesystem::path> found;
  if (auto dir = program_dir(); !dir.empty())
    found.push_back(dir / file_name);
  if (!build_dir.empty())
    found.push_back(std::filesystem::path(build_dir) / file_name);
  return found;
}

std::expected<void*, std::string> open_entry(std::string_view file_name, std::string_view build_dir,
                                             std::string_view what, const char* symbol) {
  std::string tried;
  for (const auto& candidate : candidates(file_name, build_dir)) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(candidate, error)) {
      tried += (tried.empty() ? "" : ", ") + candidate.string();
      continue;
    }
    // RTLD_NOW makes unresolved functions fail here, not at a later call; RTLD_NODELETE keeps the
    // returned address valid without the handle.
    void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!module) {
      // Reading dlerror() clears it, so the message is fetched once.
      const char* why = dlerror();
      return std::unexpected("the " + std::string(what) + " module " + candidate.string() +
                             " does not load: " + (why ? why : "unknown error"));
    }
    void* entry = dlsym(module, symbol);
    if (!entry) {
      return std::unexpected("the " + std::string(what) + " module " + candidate.string() +
                             " has no " + symbol);
    }
    return entry;
  }
  return std::unexpected("no " + std::string(what) + " module (looked for " + tried + ")");
}

}  // namespace swaylet_platform::x11::module_loader
