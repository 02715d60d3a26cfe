#pragma once

// GIO's launch context type, without GIO's headers.
struct _GAppLaunchContext;

namespace swaylet_shell {

// When the web engine makes its context it opens an EGL display in this
// process, which loads the GL driver (with Mesa, LLVM and the driver: about
// 50 MB resident) for showing accelerated content that our views never have:
// they draw without acceleration. The engine's web processes do need EGL, and
// programs we start must find their GL as usual, so the drivers are hidden
// from this process only until its first engine is made. Whoever chose the
// EGL vendors in the environment keeps that choice.

// At start, on the only thread (the environment is changed).
void hide_gl_vendors_until_engine_made();

// Once the first engine is made, on the main thread: from then on the
// engine's processes, and anything else started, find the GL drivers.
void show_gl_vendors_again();

// Keeps the hiding out of a program launched through `context` before that.
void unhide_gl_vendors_in(_GAppLaunchContext* context);

}  // namespace swaylet_shell
