/*
 * Loads the HTTP module on demand and has its entry function build the transports.
 */
#include "http_transport.hpp"

#include "swaylet_platform/x11/module_loader.hpp"

#ifndef SWAYLET_HTTP_MODULE_BUILD_DIR
#define SWAYLET_HTTP_MODULE_BUILD_DIR ""
#endif

namespace server {

std::expected<std::unique_ptr<HttpTransport>, std::string> make_transport(
    const TransportSetup& setup) {
  // Being static, the load is tried once and its result kept, a failure included, so later calls
  // repeat that error without another try.
  static const std::expected<void*, std::string> entry =
      swaylet_platform::x11::module_loader::open_entry(
          kHttpModuleName, SWAYLET_HTTP_MODULE_BUILD_DIR, "HTTP", kHttpEntryName);
  if (!entry)
    return std::unexpected("TLS unavailable: " + entry.error());
  std::string error;
  HttpTransport* transport = reinterpret_cast<HttpEntry>(*entry)(setup, &error);
  if (transport == nullptr)
    return std::unexpected(std::move(error));
  return std::unique_ptr<HttpTransport>(transport);
}

}  // namespace server
