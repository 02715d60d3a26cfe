/*
 * Answers the file manager's D-Bus calls and keeps the URIs from ShowItems in a list the test can
 * copy. Calls arrive on the BusService thread and the test reads from its own, so both sides take
 * the mutex.
 */
#pragma once

// A file manager of a test's own on the session bus.

#include <mutex>
#include <string>
#include <vector>

#include "desktop/bus_service.hpp"

namespace swaylet_shell_test_support {

// A file manager of a test's own: records the URIs each ShowItems call names.
class FileManagerServer {
 public:
  std::vector<std::string> shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  static constexpr const char* kXml = R"(<node><interface name="org.freedesktop.FileManager1">
    <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
    <method name="ShowFolders"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
  </interface></node>)";

  // ShowFolders gets the same empty reply but records nothing. The URIs are stored before the
  // reply goes out, so a caller that waited for it finds them in shown().
  void on_call(const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation) {
    if (method == "ShowItems") {
      GVariantIter* uris = nullptr;
      g_variant_get_child(parameters, 0, "as", &uris);
      const gchar* uri = nullptr;
      std::lock_guard lock(mutex_);
      while (g_variant_iter_next(uris, "&s", &uri))
        shown_.emplace_back(uri);
      g_variant_iter_free(uris);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  std::mutex mutex_;
  std::vector<std::string> shown_;
  // Declared last so that it is destroyed first: its thread is joined while the mutex and list
  // still exist.
  BusService service_{
      "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", kXml,
      [this](const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation) {
        on_call(method, parameters, invocation);
      }};
};

}  // namespace swaylet_shell_test_support
