// Stands in for a full-screen program on a test desktop without a window
// manager: maps a window over the whole screen, marks it full screen in its
// `_NET_WM_STATE` and names it in the root's `_NET_ACTIVE_WINDOW`, as a
// window manager would for a full-screen window the user works in. Prints
// its window id, then runs until SIGTERM or SIGINT, when it takes the active
// window back and ends.
//
// Usage: swaylet_full_screen_window [WIDTHxHEIGHT+X+Y]  (the screen when none)

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <csignal>
#include <cstdio>

namespace {

volatile std::sig_atomic_t stop = 0;

void on_signal(int) {
  stop = 1;
}

}  // namespace

int main(int argc, char** argv) {
  Display* x = XOpenDisplay(nullptr);
  if (x == nullptr) {
    std::fprintf(stderr, "[swaylet] full_screen_window: no X display\n");
    return 1;
  }
  const int screen = DefaultScreen(x);
  const Window root = RootWindow(x, screen);
  unsigned int width = DisplayWidth(x, screen);
  unsigned int height = DisplayHeight(x, screen);
  int left = 0;
  int top = 0;
  if (argc > 1 && std::sscanf(argv[1], "%ux%u+%d+%d", &width, &height, &left, &top) != 4) {
    std::fprintf(stderr, "usage: %s [WIDTHxHEIGHT+X+Y]\n", argv[0]);
    return 2;
  }

  XSetWindowAttributes attributes{};
  attributes.background_pixel = 0x202020;
  const Window window = XCreateWindow(x, root, left, top, width, height, 0, CopyFromParent,
                                      InputOutput, CopyFromParent, CWBackPixel, &attributes);
  XStoreName(x, window, "full screen stand-in");
  const Atom wm_state = XInternAtom(x, "_NET_WM_STATE", False);
  const Atom full = XInternAtom(x, "_NET_WM_STATE_FULLSCREEN", False);
  const Atom active = XInternAtom(x, "_NET_ACTIVE_WINDOW", False);
  XChangeProperty(x, window, wm_state, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&full), 1);
  XMapRaised(x, window);
  XChangeProperty(x, root, active, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&window), 1);
  XSync(x, False);
  std::printf("0x%lx\n", window);
  std::fflush(stdout);

  std::signal(SIGTERM, on_signal);
  std::signal(SIGINT, on_signal);
  pollfd connection{ConnectionNumber(x), POLLIN, 0};
  while (!stop) {
    while (XPending(x) > 0) {
      XEvent event;
      XNextEvent(x, &event);
    }
    (void)poll(&connection, 1, 200);
  }

  const Window none = None;
  XChangeProperty(x, root, active, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&none), 1);
  XDestroyWindow(x, window);
  XCloseDisplay(x);
  return 0;
}
