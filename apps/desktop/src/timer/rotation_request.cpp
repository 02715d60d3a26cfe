/*
 * Turns the JSON argument of a timer start into a RotationRequest, field by field, and stops at
 * the first error.
 */
#include "timer/rotation_request.hpp"

#include "swaylet_core/json_read.hpp"

namespace swaylet_desktop::controller {

namespace json = swaylet_core::json;
namespace rotation = swaylet_core::rotation;

std::expected<RotationRequest, json::Error> read_rotation_request(const json::Value& value) {
  // Starts with the defaults of the struct, so an optional key that is absent simply leaves its
  // field untouched.
  RotationRequest request;
  json::ObjectFields fields("struct RotationRequest",
                            {"source", "pack", "every", "shuffle", "times"},
                            json::UnknownKeys::skip);
  auto walked = fields.read(
      value, [&](std::string_view key, const json::Value& v) -> std::expected<void, json::Error> {
        if (key == "source")
          return json::assign(request.source, rotation::read_source(v));
        if (key == "pack")
          return json::assign(request.pack, json::read_string(v));
        if (key == "every")
          return json::assign(request.every, rotation::read_every(v));
        if (key == "shuffle")
          return json::assign(request.shuffle, json::read_bool(v));
        // Unknown keys are skipped before this closure is called, so "times" is the one name left.
        // A key added to the list above needs its own branch before this line.
        return json::assign(request.times, rotation::read_times(v));  // "times"
      });
  if (!walked)
    return std::unexpected(walked.error());
  // Can be tested only after the walk, when the keys that were present are known.
  if (auto required = fields.require({"every"}); !required)
    return std::unexpected(required.error());
  return request;
}

}  // namespace swaylet_desktop::controller
