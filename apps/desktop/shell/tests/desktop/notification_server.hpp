/*
 * Stands in for the desktop's notification service and keeps what it was asked to show. Calls come
 * in on the BusService thread, where Notify is turned into one line of text under the mutex, and
 * the test takes a copy of the list from its own thread. The two query methods get fixed answers.
 */
#pragma once

// A notification server of a test's own on the session bus. It records each
// notification as "app|summary|body".

#include <mutex>
#include <string>
#include <vector>

#include "desktop/bus_service.hpp"

namespace swaylet_shell_test_support {

class NotificationServer {
 public:
  std::vector<std::string> received() {
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  static constexpr const char* kXml = R"(<node><interface name="org.freedesktop.Notifications">
    <method name="Notify"><arg type="s" direction="in"/><arg type="u" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="as" direction="in"/><arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation"><arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/></method>
  </interface></node>)";

  // The last branch needs no name check: the XML declares three methods, and GDBus refuses
  // undeclared ones before they get here.
  void on_call(const std::string& name, GVariant* parameters, GDBusMethodInvocation* invocation) {
    if (name == "Notify") {
      const gchar *app = nullptr, *summary = nullptr, *body = nullptr;
      // "&s" lends pointers into parameters, so nothing is freed here and the text is copied
      // below. Arguments 0, 3 and 4 are the application, summary and body.
      g_variant_get_child(parameters, 0, "&s", &app);
      g_variant_get_child(parameters, 3, "&s", &summary);
      g_variant_get_child(parameters, 4, "&s", &body);
      {
        // The lock ends before the reply, and the entry is stored before it, so a caller that
        // waited for the reply finds it in received().
        std::lock_guard lock(mutex_);
        received_.push_back(std::string(app) + "|" + summary + "|" + body);
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 7u));
    } else if (name == "GetCapabilities") {
      // "^as" reads the array up to its null end.
      const gchar* caps[] = {"body", "body-markup", nullptr};
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
    } else {
      g_dbus_method_invocation_return_value(invocation,
                                            g_variant_new("(ssss)", "test", "swaylet", "1", "1.2"));
    }
  }

  std::mutex mutex_;
  std::vector<std::string> received_;
  // Last, so that it stops serving before what it serves with goes.
  BusService service_{
      "org.freedesktop.Notifications", "/org/freedesktop/Notifications", kXml,
      [this](const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation) {
        on_call(method, parameters, invocation);
      }};
};

}  // namespace swaylet_shell_test_support
