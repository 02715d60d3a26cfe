/*
 * Reads a window property made of 32-bit items into a vector with a single request to the X
 * server; a property that is absent, or of another type or format, gives an empty list.
 */
#include "swaylet_platform/x11/window_property.hpp"

namespace swaylet_platform::x11::window_property {

std::vector<unsigned long> read_list(Display* display, Window window, Atom property, Atom type,
                                     long max_items) {
  std::vector<unsigned long> items;
  Atom actual = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // The length is counted in 32-bit units, so max_items is passed unchanged; items beyond it are
  // left out.
  if (XGetWindowProperty(display, window, property, 0, max_items, False, type, &actual, &format,
                         &count, &after, &data) == Success &&
      data != nullptr && format == 32 && actual == type) {
    // Xlib hands 32-bit items as longs.
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    items.assign(values, values + count);
  }
  if (data != nullptr) {
    XFree(data);
  }
  return items;
}

}  // namespace swaylet_platform::x11::window_property
