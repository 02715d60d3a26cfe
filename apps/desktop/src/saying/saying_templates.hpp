#pragma once

// The saying templates: catalogue charms that carry a design for a charm
// showing a short text of the user's own. They are listed for the page that
// makes such charms; making one is not part of this version.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "swaylet_core/json.hpp"

namespace swaylet_desktop::saying_templates {

// One entry of "list_saying_templates": the charm's id, English name,
// picture as a data URL and its template; none when the charm does not load
// or carries no template.
std::optional<swaylet_core::json::Value> template_entry(std::string_view id);

// "list_saying_templates": the entries of the registered template charms, in
// registry order.
swaylet_core::json::Value list_templates();

// "make_saying_charm": its picture is read first ("The picture couldn't be
// made." when it is not base64 after its data-URL prefixes); then it refuses,
// since this version makes no such charms.
std::expected<swaylet_core::json::Value, std::string> make_saying_charm(std::string_view png);

}  // namespace swaylet_desktop::saying_templates
