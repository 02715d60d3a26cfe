/*
 * Reads and writes the saved placement on a display, and finds the connected display that a
 * placement refers to. A placement holds an optional display id, a name and pixel size that serve
 * as a second way to recognise the display, and a horizontal fraction. Resolving goes from the
 * most exact match to the loosest, so any non-empty list of displays gives a result. Sizes are
 * compared in whole pixels, the form in which they are saved.
 */
#include "swaylet_core/display.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "swaylet_core/json_read.hpp"

namespace swaylet_core::display {

namespace {

using Size = std::pair<std::uint32_t, std::uint32_t>;

std::expected<Size, json::Error> read_size(const json::Value& v) {
  if (!v.is_array())
    return std::unexpected(json::invalid_type(v, "a tuple of size 2"));
  const json::Array& items = v.as_array();
  // The length is checked before items[0] and items[1] are touched; extra items are an error, not
  // ignored.
  if (items.size() != 2) {
    return std::unexpected(
        json::invalid_length(items.size(), "a tuple of size 2", json::error_position(v)));
  }
  auto width = json::read_u32(items[0]);
  if (!width)
    return std::unexpected(width.error());
  auto height = json::read_u32(items[1]);
  if (!height)
    return std::unexpected(height.error());
  return Size{*width, *height};
}

std::expected<std::optional<std::string>, json::Error> read_text(const json::Value& v) {
  return json::read_optional<std::string>(v, json::read_string);
}

}  // namespace

std::expected<Placement, json::Error> read_placement(const json::Value& value) {
  Placement placement;
  json::ObjectFields fields("struct Placement",
                            {"display", "displayName", "displaySize", "xFraction"},
                            json::UnknownKeys::skip);
  auto walked = fields.read(
      value, [&](std::string_view key, const json::Value& v) -> std::expected<void, json::Error> {
        if (key == "display") {
          auto text = read_text(v);
          if (!text)
            return std::unexpected(text.error());
          placement.display = std::move(*text);
        } else if (key == "displayName") {
          auto text = read_text(v);
          if (!text)
            return std::unexpected(text.error());
          placement.display_name = std::move(*text);
        } else if (key == "displaySize") {
          auto size = json::read_optional<Size>(v, read_size);
          if (!size)
            return std::unexpected(size.error());
          placement.display_size = *size;
        } else {
          // Unknown keys are skipped before this callback, so what is left is "xFraction", the one
          // key that require insists on below.
          auto fraction = json::read_f32(v);
          if (!fraction)
            return std::unexpected(fraction.error());
          placement.x_fraction = *fraction;
        }
        return {};
      });
  if (!walked)
    return std::unexpected(walked.error());
  if (auto required = fields.require({"xFraction"}); !required) {
    return std::unexpected(required.error());
  }
  return placement;
}

json::Value write_placement(const Placement& placement) {
  // Keeps its default value when the placement has no size, so the key is written either way.
  json::Value size;
  if (placement.display_size) {
    size = json::Array{json::Value(placement.display_size->first),
                       json::Value(placement.display_size->second)};
  }
  return json::Object{
      {"display", {}, json::Value::optional(placement.display)},
      {"displayName", {}, json::Value::optional(placement.display_name)},
      {"displaySize", {}, std::move(size)},
      {"xFraction", {}, json::Value(placement.x_fraction)},
  };
}

std::vector<DisplayInfo> in_reading_order(std::vector<DisplayInfo> displays) {
  // A NaN x makes both "less" tests false, so such displays tie without looking
  // at y, as the ordering promises.
  std::stable_sort(displays.begin(), displays.end(),
                   [](const DisplayInfo& a, const DisplayInfo& b) {
                     // Left to right first, then top to bottom: a display at (0, 500) comes before
                     // one at (1920, 0). The stable sort keeps the incoming order of displays at
                     // the same position.
                     if (a.frame.x < b.frame.x)
                       return true;
                     if (b.frame.x < a.frame.x)
                       return false;
                     if (std::isnan(a.frame.x) || std::isnan(b.frame.x))
                       return false;
                     return a.frame.y < b.frame.y;
                   });
  return displays;
}

std::uint32_t whole_pixels(double length) {
  if (std::isnan(length))
    return 0;
  // Rounds halves away from zero, so 1919.5 becomes 1920.
  const double rounded = std::round(length);
  if (rounded <= 0.0)
    return 0;
  constexpr double kMax = std::numeric_limits<std::uint32_t>::max();
  // Converting a double outside the target's range is undefined behaviour, so zero, negative, huge
  // and infinite lengths are settled before the cast.
  if (rounded >= kMax)
    return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(rounded);
}

const DisplayInfo* resolve(const std::vector<DisplayInfo>& displays, const Placement& placement) {
  // An empty list is the one case that gives nullptr. Otherwise the result points into the
  // caller's vector and holds just as long as that vector is left unchanged.
  if (displays.empty())
    return nullptr;
  if (placement.display) {
    for (const DisplayInfo& d : displays) {
      if (d.id == *placement.display)
        return &d;
    }
    // The id may no longer match, so the same name with the same size is accepted instead. Both
    // must have been saved, since a name alone could fit several displays of one model.
    if (placement.display_name && placement.display_size) {
      for (const DisplayInfo& d : displays) {
        if (d.name == *placement.display_name &&
            whole_pixels(d.frame.width) == placement.display_size->first &&
            whole_pixels(d.frame.height) == placement.display_size->second) {
          return &d;
        }
      }
    }
  }
  // Reached when no display was saved or none matched: the first one marked primary, else the
  // first in the list.
  for (const DisplayInfo& d : displays) {
    if (d.primary)
      return &d;
  }
  return &displays.front();
}

}  // namespace swaylet_core::display
