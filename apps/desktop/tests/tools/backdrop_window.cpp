// A backdrop of one known colour for the desktop tests: a window over the
// whole screen below every other (no window manager frames or raises it),
// standing in for the desktop a user's windows float over. With a
// compositing manager the root window's own colour never shows, so a
// window is the backdrop. Prints its window id, then one line per press of
// a mouse button on it, "press BUTTON X Y" (screen pixels), until SIGTERM
// or SIGINT.
//
// Usage: swaylet_backdrop_window '#RRGGBB'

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
  unsigned int red = 0;
  unsigned int green = 0;
  unsigned int blue = 0;
  if (argc != 2 || std::sscanf(argv[1], "#%2x%2x%2x", &red, &green, &blue) != 3) {
    std::fprintf(stderr, "usage: %s '#RRGGBB'\n", argv[0]);
    return 2;
  }
  Display* x = XOpenDisplay(nullptr);
  if (x == nullptr) {
    std::fprintf(stderr, "[swaylet] backdrop_window: no X display\n");
    return 1;
  }
  const int screen = DefaultScreen(x);
  const Window root = RootWindow(x, screen);
  XColor colour{};
  colour.red = static_cast<unsigned short>(red * 257);
  colour.green = static_cast<unsigned short>(green * 257);
  colour.blue = static_cast<unsigned short>(blue * 257);
  colour.flags = DoRed | DoGreen | DoBlue;
  XAllocColor(x, DefaultColormap(x, screen), &colour);

  XSetWindowAttributes attributes{};
  attributes.background_pixel = colour.pixel;
  attributes.override_redirect = True;
  attributes.event_mask = ButtonPressMask;
  const Window window = XCreateWindow(
      x, root, 0, 0, static_cast<unsigned int>(DisplayWidth(x, screen)),
      static_cast<unsigned int>(DisplayHeight(x, screen)), 0, CopyFromParent, InputOutput,
      CopyFromParent, CWBackPixel | CWOverrideRedirect | CWEventMask, &attributes);
  XStoreName(x, window, "backdrop");
  XMapWindow(x, window);
  XLowerWindow(x, window);
  XSync(x, False);
  std::printf("0x%lx\n", window);
  std::fflush(stdout);

  std::signal(SIGTERM, on_signal);
  std::signal(SIGINT, on_signal);
  pollfd events{ConnectionNumber(x), POLLIN, 0};
  while (!stop) {
    while (XPending(x) > 0) {
      XEvent event;
      XNextEvent(x, &event);
      if (event.type == ButtonPress) {
        std::printf("press %u %d %d\n", event.xbutton.button, event.xbutton.x_root,
                    event.xbutton.y_root);
        std::fflush(stdout);
      }
    }
    poll(&events, 1, 200);
  }
  XDestroyWindow(x, window);
  XCloseDisplay(x);
  return 0;
}
