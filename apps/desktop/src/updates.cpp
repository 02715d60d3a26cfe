/*
 * Turns an update status into the JSON object the pages read, with a state name and at most one
 * further detail.
 */
#include "updates.hpp"

namespace swaylet_desktop::updates {

swaylet_core::json::Value to_json(const UpdateStatus& status) {
  using swaylet_core::json::Member;
  using swaylet_core::json::Object;
  // The switch has no default, so compilers can warn when a new state lacks a name. The return
  // after it covers a value outside the enumeration.
  auto tag = [](UpdateStatus::State state) -> const char* {
    switch (state) {
      case UpdateStatus::State::not_configured:
        return "notConfigured";
      case UpdateStatus::State::idle:
        return "idle";
      case UpdateStatus::State::checking:
        return "checking";
      case UpdateStatus::State::up_to_date:
        return "upToDate";
      case UpdateStatus::State::available:
        return "available";
      case UpdateStatus::State::installing:
        return "installing";
      case UpdateStatus::State::failed:
        return "failed";
    }
    return "notConfigured";
  };
  Object object{Member{"state", {}, tag(status.state)}};
  // A version or message left over from another state is not sent.
  if (status.state == UpdateStatus::State::available)
    object.push_back(Member{"version", {}, status.version});
  if (status.state == UpdateStatus::State::failed)
    object.push_back(Member{"message", {}, status.message});
  return object;
}

}  // namespace swaylet_desktop::updates
