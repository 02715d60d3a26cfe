/*
 * Puts a small D-Bus object on the session bus and passes its method calls to a handler the test
 * supplies. The constructor starts a thread that opens its own connection, registers the object,
 * asks for the name, then signals that it is ready and runs a main loop until the destructor stops
 * it. The handler runs on that thread, so state it shares with the test needs a lock, and it must
 * finish each invocation it receives.
 */
#pragma once

// A D-Bus service of a test's own on the session bus, on its own thread and
// connection, so that a caller's blocking call is answered while the test's
// thread waits. The handler answers each method call on that thread.

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace swaylet_shell_test_support {

class BusService {
 public:
  using Handler = std::function<void(const std::string& method, GVariant* parameters,
                                     GDBusMethodInvocation* invocation)>;

  BusService(std::string name, std::string path, std::string xml, Handler handler)
      : name_(std::move(name)),
        path_(std::move(path)),
        xml_(std::move(xml)),
        handler_(std::move(handler)) {
    // Started in the body, not the initialiser list: serve() uses members declared after thread_,
    // which must exist first.
    thread_ = std::thread([this] { serve(); });
    std::unique_lock lock(mutex_);
    ready_cv_.wait_for(lock, std::chrono::seconds(5), [this] { return ready_; });
  }
  ~BusService() {
    if (loop_)
      g_main_loop_quit(loop_);
    // serve() uses this object's members until it returns, so they may go only after the join.
    thread_.join();
  }
  BusService(const BusService&) = delete;
  BusService& operator=(const BusService&) = delete;

 private:
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                      const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                      gpointer data) {
    static_cast<BusService*>(data)->handler_(method, parameters, invocation);
  }

  void serve() {
    GMainContext* context = g_main_context_new();
    // GDBus delivers an object's calls to the context that was the thread's default at
    // registration, so this must come first.
    g_main_context_push_thread_default(context);
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml_.c_str(), nullptr);
    static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
    // Registered before the name is requested, so whoever finds the name finds the object too.
    // Only the first interface in the XML is served.
    g_dbus_connection_register_object(bus, path_.c_str(), node->interfaces[0], &vtable, this,
                                      nullptr, nullptr);
    GVariant* owned = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", name_.c_str(), 4u), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        nullptr);
    if (owned)
      g_variant_unref(owned);
    loop_ = g_main_loop_new(context, FALSE);
    {
      std::lock_guard lock(mutex_);
      ready_ = true;
    }
    ready_cv_.notify_all();
    g_main_loop_run(loop_);
    g_main_loop_unref(loop_);
    g_dbus_node_info_unref(node);
    g_object_unref(bus);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  std::string name_;
  std::string path_;
  std::string xml_;
  Handler handler_;
  std::thread thread_;
  GMainLoop* loop_ = nullptr;
  std::mutex mutex_;
  std::condition_variable ready_cv_;
  bool ready_ = false;
};

}  // namespace swaylet_shell_test_support
