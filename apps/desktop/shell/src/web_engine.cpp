/*
 * Opens the web engine module once and makes engines through its entry function; the caller owns
 * the engine it gets.
 */
#include "swaylet_shell/web_engine.hpp"

#include "swaylet_platform/x11/module_loader.hpp"

#ifndef SWAYLET_WEB_ENGINE_BUILD_DIR
#define SWAYLET_WEB_ENGINE_BUILD_DIR ""
#endif

namespace swaylet_shell {

std::expected<std::unique_ptr<WebEngine>, std::string> load_web_engine(
    const WebEngineSetup& setup) {
  // Main thread only, like every web view.
  static const std::expected<void*, std::string> entry =
      swaylet_platform::x11::module_loader::open_entry(
          kWebEngineModuleName, SWAYLET_WEB_ENGINE_BUILD_DIR, "web engine", kWebEngineEntry);
  // The result is static, so a failure to open is kept and returned on later calls without another
  // attempt.
  if (!entry)
    return std::unexpected(entry.error());
  WebEngine* engine = reinterpret_cast<WebEngineEntry>(*entry)(setup);
  if (!engine)
    return std::unexpected(std::string("the web engine could not be made"));
  return std::unique_ptr<WebEngine>(engine);
}

}  // namespace swaylet_shell
