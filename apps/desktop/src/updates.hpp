#pragma once

// The self-updater's state. No update feed is configured in this build, so
// the status is never set and the settings reply says "notConfigured".

#include <mutex>
#include <optional>
#include <string>

#include "swaylet_core/json.hpp"

namespace swaylet_desktop::updates {

struct UpdateStatus {
  enum class State { not_configured, idle, checking, up_to_date, available, installing, failed };
  State state = State::not_configured;
  std::string version;  // with available
  std::string message;  // with failed
};

// {"state": ...} with "version" or "message" where the state has one.
swaylet_core::json::Value to_json(const UpdateStatus& status);

struct FoundUpdate {
  std::string version;
};

struct UpdateState {
  std::mutex status_mutex;
  std::optional<UpdateStatus> status;
  std::mutex pending_mutex;
  std::optional<FoundUpdate> pending;
};

}  // namespace swaylet_desktop::updates
