#include "swaylet_shell/web_engine.hpp"

#include <dlfcn.h>

#include <system_error>

namespace swaylet_shell {

namespace {

std::filesystem::path program_dir() {
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : program.parent_path();
}

// Beside the program (as installed, and for the executable in the build
// folder), then where the build put it (for the tests' executables in other
// folders of the build).
std::vector<std::filesystem::path> module_candidates() {
  std::vector<std::filesystem::path> candidates;
  if (auto dir = program_dir(); !dir.empty())
    candidates.push_back(dir / kWebEngineModuleName);
#ifdef SWAYLET_WEB_ENGINE_BUILD_DIR
  candidates.push_back(std::filesystem::path(SWAYLET_WEB_ENGINE_BUILD_DIR) / kWebEngineModuleName);
#endif
  return candidates;
}

std::expected<WebEngineEntry, std::string> open_module() {
  std::string tried;
  for (const auto& candidate : module_candidates()) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(candidate, error)) {
      tried += (tried.empty() ? "" : ", ") + candidate.string();
      continue;
    }
    // Never closed: the engine registers types with GLib that cannot be
    // taken back.
    void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!module) {
      const char* why = dlerror();
      return std::unexpected("the web engine module " + candidate.string() +
                             " does not load: " + (why ? why : "unknown error"));
    }
    void* entry = dlsym(module, kWebEngineEntry);
    if (!entry) {
      return std::unexpected("the web engine module " + candidate.string() + " has no " +
                             std::string(kWebEngineEntry));
    }
    return reinterpret_cast<WebEngineEntry>(entry);
  }
  return std::unexpected("no web engine module (looked for " + tried + ")");
}

}  // namespace

std::expected<std::unique_ptr<WebEngine>, std::string> load_web_engine(
    const WebEngineSetup& setup) {
  // Main thread only, like every web view.
  static std::expected<WebEngineEntry, std::string> entry = open_module();
  if (!entry)
    return std::unexpected(entry.error());
  WebEngine* engine = (*entry)(setup);
  if (!engine)
    return std::unexpected(std::string("the web engine could not be made"));
  return std::unique_ptr<WebEngine>(engine);
}

}  // namespace swaylet_shell
