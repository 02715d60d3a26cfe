/*
 * Publishes and deletes the EDID property on the first RandR output through GDK's own X
 * connection, so a default GDK display must be open first. Both changes wait for the server before
 * returning.
 */
#include "virtual_output.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <gdk/gdkx.h>

namespace swaylet_platform_test {

namespace {

Display* xdisplay() {
  return gdk_x11_display_get_xdisplay(gdk_display_get_default());
}

// None when there are no resources or outputs. The id is copied out before the resources are
// freed.
RROutput first_output() {
  RROutput output = None;
  XRRScreenResources* resources =
      XRRGetScreenResourcesCurrent(xdisplay(), DefaultRootWindow(xdisplay()));
  if (resources != nullptr && resources->noutput > 0)
    output = resources->outputs[0];
  if (resources != nullptr)
    XRRFreeScreenResources(resources);
  return output;
}

Atom edid_atom() {
  return XInternAtom(xdisplay(), "EDID", False);
}

}  // namespace

bool has_virtual_output() {
  return first_output() != None;
}

void set_virtual_edid(std::span<const std::uint8_t> block) {
  // Format 8 makes the element count equal the block's size in bytes.
  XRRChangeOutputProperty(xdisplay(), first_output(), edid_atom(), XA_INTEGER, 8, PropModeReplace,
                          block.data(), static_cast<int>(block.size()));
  XSync(xdisplay(), False);
}

void remove_virtual_edid() {
  // Deleting a property that is not there is an X error: nothing to remove.
  gdk_x11_display_error_trap_push(gdk_display_get_default());
  XRRDeleteOutputProperty(xdisplay(), first_output(), edid_atom());
  // Makes the server answer the deletion while the error trap is still in place.
  XSync(xdisplay(), False);
  gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
}

}  // namespace swaylet_platform_test
