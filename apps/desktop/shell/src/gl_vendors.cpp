#include "swaylet_shell/gl_vendors.hpp"

#include <gio/gio.h>

#include <atomic>
#include <cstdlib>

namespace swaylet_shell {
namespace {

// The GL dispatch library reads its EGL vendor list from here once, at the
// process's first EGL call; a list naming no vendor file leaves EGL without
// a driver.
constexpr const char* kEglVendorFiles = "__EGL_VENDOR_LIBRARY_FILENAMES";

// Read by launches from any thread.
std::atomic<bool> hidden = false;

}  // namespace

void hide_gl_vendors_until_engine_made() {
  if (hidden || std::getenv(kEglVendorFiles) != nullptr)
    return;
  hidden = setenv(kEglVendorFiles, "/dev/null", 1) == 0;
}

void show_gl_vendors_again() {
  if (!hidden)
    return;
  // Removing a variable moves no memory that another thread could be
  // reading, unlike adding one.
  unsetenv(kEglVendorFiles);
  hidden = false;
}

void unhide_gl_vendors_in(GAppLaunchContext* context) {
  if (hidden)
    g_app_launch_context_unsetenv(context, kEglVendorFiles);
}

}  // namespace swaylet_shell
