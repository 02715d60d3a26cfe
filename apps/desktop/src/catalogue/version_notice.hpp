#pragma once

// The one notification that this version is new on this computer.

namespace swaylet_desktop::controller {

class App;

void announce_version(App& app);

}  // namespace swaylet_desktop::controller
