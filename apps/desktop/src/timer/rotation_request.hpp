#pragma once

// The request with which the pages start a charm timer: the argument
// "request" of the command "rotation_start".

#include <expected>
#include <string>
#include <vector>

#include "swaylet_core/json.hpp"
#include "swaylet_core/rotation.hpp"

namespace swaylet_desktop::controller {

struct RotationRequest {
  swaylet_core::rotation::RotationSource source = swaylet_core::rotation::RotationSource::pack;
  std::string pack;
  swaylet_core::rotation::RotationEvery every = swaylet_core::rotation::RotationEvery::hour_1;
  bool shuffle = false;
  std::vector<swaylet_core::rotation::PackTime> times;

  friend bool operator==(const RotationRequest&, const RotationRequest&) = default;
};

// "every" is required; "source" defaults to "pack", "pack" to the empty text,
// "shuffle" to false and "times" to none. Unknown keys are skipped; a key
// given twice, a wrong type (a null "pack" too) or an unknown name is an
// error naming "struct RotationRequest" or "struct PackTime".
std::expected<RotationRequest, swaylet_core::json::Error> read_rotation_request(
    const swaylet_core::json::Value& value);

}  // namespace swaylet_desktop::controller
