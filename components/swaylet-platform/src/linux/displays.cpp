/*
 * Lists the monitors GDK knows as DisplayInfo values in pixels, with an id, a name and a reading
 * order. enumerate gathers raw facts for each monitor, asking the X server through read_output for
 * the connector and EDID identity when the backend is X11. describe then turns those facts into
 * the final record without any display calls, and display_id picks the most specific id the facts
 * allow.
 */
#include "swaylet_platform/x11/displays.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <fmt/format.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>

#include <span>

namespace swaylet_platform::x11::displays {

namespace {

using swaylet_core::display::DisplayInfo;
using swaylet_core::display::DisplayRect;

// GDK measures monitors in scaled units, so a monitor at x 1920 with scale 2 starts at pixel 3840.
DisplayRect in_pixels(const PointRect& r, int scale) {
  const double s = scale;
  return {r.x * s, r.y * s, r.width * s, r.height * s};
}

struct OutputFacts {
  std::string connector;
  std::optional<edid::Identity> identity;
};

// Fields stay empty for whatever could not be read. Call it under an X error trap, because the
// output may vanish between these requests.
OutputFacts read_output(Display* xdisplay, RROutput output) {
  OutputFacts facts;
  if (output == None)
    return facts;
  if (XRRScreenResources* resources =
          XRRGetScreenResourcesCurrent(xdisplay, DefaultRootWindow(xdisplay))) {
    if (XRROutputInfo* info = XRRGetOutputInfo(xdisplay, resources, output)) {
      facts.connector.assign(info->name, info->nameLen);
      XRRFreeOutputInfo(info);
    }
    XRRFreeScreenResources(resources);
  }
  const Atom edid_atom = XInternAtom(xdisplay, "EDID", True);
  if (edid_atom == None)
    return facts;  // no output of this server has ever had one
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  // 128 longs (512 bytes): the base block and a few extensions are plenty.
  const int status = XRRGetOutputProperty(xdisplay, output, edid_atom, 0, 128, False, False,
                                          AnyPropertyType, &type, &format, &count, &left, &data);
  // Format 8 means the items are single bytes, so count is also the byte length; with 16 or 32 bit
  // items the span would have the wrong size.
  if (status == Success && data != nullptr && format == 8 && count > 0) {
    if (auto identity = edid::parse(std::span<const std::uint8_t>(data, count))) {
      facts.identity = std::move(*identity);
    }
  }
  // The buffer is freed even when the EDID was rejected; a parsed identity keeps its own copy of
  // the name.
  if (data != nullptr)
    XFree(data);
  return facts;
}

}  // namespace

bool is_builtin_connector(const std::string& connector) {
  for (const char* prefix : {"eDP", "LVDS", "DSI"}) {
    if (connector.starts_with(prefix))
      return true;
  }
  return false;
}

// Tries the EDID numbers first, because they stay with the monitor when it moves to another
// connector. An identity of three zeros tells nothing apart and is passed over. The last resort is
// the monitor's number, which can change with the order GDK lists monitors in.
std::string display_id(const MonitorFacts& monitor) {
  if (monitor.identity) {
    const edid::Identity& id = *monitor.identity;
    if (id.vendor != 0 || id.model != 0 || id.serial != 0) {
      return fmt::format("x11-{:08x}-{:08x}-{:08x}", id.vendor, id.model, id.serial);
    }
  }
  if (is_builtin_connector(monitor.connector))
    return "x11-builtin";
  return fmt::format("x11-display-{}", monitor.number);
}

DisplayInfo describe(const MonitorFacts& monitor) {
  DisplayInfo info;
  info.id = display_id(monitor);
  if (monitor.identity && !monitor.identity->name.empty()) {
    info.name = monitor.identity->name;
  } else if (!monitor.connector.empty()) {
    info.name = monitor.connector;
  } else {
    // Names count from one but ids from zero: number 2 is shown as "Display 3" and may have the id
    // "x11-display-2".
    info.name = fmt::format("Display {}", monitor.number + 1);
  }
  const int scale = monitor.scale > 0 ? monitor.scale : 1;
  info.frame = in_pixels(monitor.geometry, scale);
  info.visible_frame = in_pixels(monitor.workarea, scale);
  info.scale = scale;
  info.primary = monitor.primary;
  return info;
}

std::vector<DisplayInfo> enumerate() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr)
    return {};
  const bool on_x11 = GDK_IS_X11_DISPLAY(display);
  Display* xdisplay = on_x11 ? gdk_x11_display_get_xdisplay(display) : nullptr;

  std::vector<DisplayInfo> displays;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* gdk_monitor = gdk_display_get_monitor(display, i);
    if (gdk_monitor == nullptr)
      continue;
    MonitorFacts facts;
    facts.number = static_cast<std::uint32_t>(i);
    GdkRectangle r;
    gdk_monitor_get_geometry(gdk_monitor, &r);
    facts.geometry = {r.x, r.y, r.width, r.height};
    gdk_monitor_get_workarea(gdk_monitor, &r);
    facts.workarea = {r.x, r.y, r.width, r.height};
    facts.scale = gdk_monitor_get_scale_factor(gdk_monitor);
    facts.primary = gdk_monitor_is_primary(gdk_monitor);
    if (on_x11 && GDK_IS_X11_MONITOR(gdk_monitor)) {
      // An output can vanish between GDK's list and our question: ignore the X error.
      gdk_x11_display_error_trap_push(display);
      OutputFacts output = read_output(xdisplay, gdk_x11_monitor_get_output(gdk_monitor));
      gdk_x11_display_error_trap_pop_ignored(display);
      facts.connector = std::move(output.connector);
      facts.identity = std::move(output.identity);
    }
    // Runs before describe, since the model text stands in for the connector both as a name and in
    // the built-in prefix test.
    if (facts.connector.empty()) {
      if (const char* model = gdk_monitor_get_model(gdk_monitor))
        facts.connector = model;
    }
    displays.push_back(describe(facts));
  }
  // Sorting comes last, so the number inside a fallback id is GDK's index and not the place in the
  // returned list.
  return swaylet_core::display::in_reading_order(std::move(displays));
}

}  // namespace swaylet_platform::x11::displays
