// Another X client for the tests, kept apart from the test files because
// Xlib's macros clash with GoogleTest's names.
#include "other_client.hpp"

#include <X11/Xlib.h>

namespace swaylet_shell_test_support {

OtherClient::OtherClient() : display_(XOpenDisplay(nullptr)) {}

OtherClient::~OtherClient() {
  if (display_)
    XCloseDisplay(static_cast<Display*>(display_));
}

bool OtherClient::grab_control_alt(const char* key_name) {
  auto* display = static_cast<Display*>(display_);
  if (!display)
    return false;
  KeyCode code = XKeysymToKeycode(display, XStringToKeysym(key_name));
  if (code == 0)
    return false;
  XGrabKey(display, code, ControlMask | Mod1Mask, DefaultRootWindow(display), True, GrabModeAsync,
           GrabModeAsync);
  XSync(display, False);
  return true;
}

}  // namespace swaylet_shell_test_support
